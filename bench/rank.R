# Time of QTM (rule "both") for the quantile, variance-cost, rank-sum and median tests on
# n = 1e4 observations with a change every 200, as ratios to "gaussian_mean" on the same data in
# the same run; and the peak memory that one call of "quantileExact" and "MedianMoodCost" adds to
# the R process (in a fresh process: the kernel's high-water mark is reset to the resident size
# just before the call through /proc/self/clear_refs, and read again after it).
# Times are the least CPU time of three runs.
# Run from the repository root after `make test`: Rscript bench/rank.R
source("bench/common.R")
lib <- if (dir.exists(".rlib")) normalizePath(".rlib") else NULL

make_data <- "set.seed(1); n <- 1e4; seg <- 200
x <- rnorm(n) + rep(c(0, 3), length.out = n / seg)[rep(seq_len(n / seg), each = seg)]"
eval(parse(text = make_data))

qtm <- function(test, gamma, rule = "both") {
  .Call("_morvane_QTM", x, gamma, test, rule, 1, NA_real_, FALSE, 0.25, "auto", 1L, 0,
        NA_real_, NA_real_, NA_real_)
}

# thresholds that recover roughly the 50 true segments with each statistic
cases <- list(gaussian_mean = 20, quantile = 4.1, quantileExact = 3.8, varCost = 4.3,
              WilcoxonCost = 2000, MedianMoodCost = 20)
reps <- 3
cat(sprintf("n = %d, a change every %d observations, rule \"both\", best of %d runs\n",
            length(x), 200, reps))
times <- numeric(0)
for (test in names(cases)) {
  res <- qtm(test, cases[[test]])
  times[test] <- best_time(qtm(test, cases[[test]]), reps)
  cat(sprintf("%-15s gamma %-6g segments %3d  mean live candidates %6.1f  %8.3f s  ratio %6.2f\n",
              test, cases[[test]], length(res$changepoints), mean(res$nb), times[test],
              times[test] / times[["gaussian_mean"]]))
}
cat(sprintf("target: quantile and varCost within 3x of gaussian_mean: quantile %.2f, varCost %.2f\n",
            times[["quantile"]] / times[["gaussian_mean"]],
            times[["varCost"]] / times[["gaussian_mean"]]))

# Peak resident memory added by one call, in a fresh R process so earlier calls do not count.
peak_mb <- function(test, gamma) {
  code <- sprintf(
    ".libPaths(c(%s, .libPaths())); suppressPackageStartupMessages(library(morvane)); %s
     status_mb <- function(field) as.numeric(gsub('[^0-9]', '',
       grep(field, readLines('/proc/self/status'), value = TRUE))) / 1024
     invisible(gc())
     writeLines('5', '/proc/self/clear_refs')
     before <- status_mb('^VmRSS')
     invisible(.Call('_morvane_QTM', x, %g, '%s', 'both', 1, NA_real_, FALSE, 0.25, 'auto', 1L, 0,
                     NA_real_, NA_real_, NA_real_))
     cat(status_mb('^VmHWM') - before)",
    deparse(if (is.null(lib)) character(0) else lib), make_data, gamma, test)
  as.numeric(system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE))
}
for (test in c("gaussian_mean", "quantileExact", "MedianMoodCost")) {
  cat(sprintf("peak memory added by one call, %-15s %7.1f MB\n", test,
              peak_mb(test, cases[[test]])))
}
