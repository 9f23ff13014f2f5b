# The rank tests on long segments: qtm() with test "WilcoxonCost" under the rules "both" and
# "right" at its default threshold (alpha = 0.05), on change-free series, ten changes and a change
# every 200 (bench/common.R's shape_series), n = 1e4, 1e5, 1e6. For each case: CPU time of qtm()
# and of one FOCuS pass over the same series (focus_valid(x, 1e300), repeated where one pass is
# too short to time), taken in alternating rounds, their ratio (min and median over the rounds),
# the fitted exponent of the least time against n, and the peak memory one call adds per
# observation (in a fresh R process, from the kernel's high-water mark). A length is skipped when
# quadratic growth from the previous one would take a call over `budget` CPU seconds. The literal
# candidate program is timed beside the pruned one at n = 3e3.
# Run from the repository root after installing into ./.rlib:
#   Rscript bench/rank_long_segments.R [rounds] [budget seconds]
source("bench/common.R")

args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[1]) else 3L
budget <- if (length(args) >= 2) as.numeric(args[2]) else 60

cat(sprintf("load average at start: %s\n\n", paste(readLines("/proc/loadavg"), collapse = " ")))

calls <- list(
  "WilcoxonCost both" = function(x) suppressWarnings(qtm(x, test = "WilcoxonCost")),
  "WilcoxonCost right" = function(x) suppressWarnings(qtm(x, test = "WilcoxonCost",
                                                          subtests = "right")))
shapes <- c("change-free", "ten changes", "a change every 200")
lengths <- c(1e4, 1e5, 1e6)

# Peak resident bytes that one call adds, in a fresh R process.
peak_added <- function(name, n, shape) {
  code <- sprintf(paste(
    "source('bench/common.R')",
    paste0("hwm <- function() 1024 * as.numeric(gsub('[^0-9]', '', grep('^VmHWM', ",
           "readLines('/proc/self/status'), value = TRUE)))"),
    "x <- shape_series(%d, '%s'); invisible(gc()); before <- hwm()",
    "fit <- suppressWarnings(qtm(x, test = 'WilcoxonCost', subtests = '%s'))",
    "cat(hwm() - before, '\\n')", sep = "; "), as.integer(n), shape, sub(".* ", "", name))
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE)
  as.numeric(tail(out, 1))
}

cat("## Pruned program against one FOCuS pass\n\n")
cat("| call | series | n | qtm() min / median s | FOCuS min / median s | ratio min / median |",
    "segments | bytes / obs |\n|---|---|---|---|---|---|---|---|\n")
for (name in names(calls)) {
  for (shape in shapes) {
    fitted <- c()
    for (n in lengths) {
      x <- shape_series(n, shape)
      fit <- NULL
      once <- cpu_time(fit <- calls[[name]](x))
      # one FOCuS pass at 1e4 is near the timer's resolution: its time is that of `passes`
      # passes divided by their number
      passes <- max(1L, as.integer(1e6 / n))
      times <- alternate_rounds(function() calls[[name]](x),
                                function() for (i in seq_len(passes)) focus_valid(x, 1e300),
                                rounds = rounds)
      times$b <- times$b / passes
      bytes <- peak_added(name, n, shape) / n
      cat(sprintf("| %s | %s | %g | %.3f / %.3f | %.4f / %.4f | %.0f / %.0f | %d | %.0f |\n",
                  name, shape, n, min(times$a), stats::median(times$a), min(times$b),
                  stats::median(times$b), min(times$a) / min(times$b),
                  stats::median(times$a) / stats::median(times$b),
                  length(changepoints(fit)) + 1L, bytes))
      fitted[as.character(n)] <- min(times$a)
      if (max(once, min(times$a)) * 100 > budget) {
        if (n < max(lengths)) {
          cat(sprintf("| %s | %s | %g skipped: about %.0f s by quadratic growth | | | | | |\n",
                      name, shape, 10 * n, 100 * max(once, min(times$a))))
        }
        break
      }
    }
    if (length(fitted) >= 2) {
      slope <- stats::coef(stats::lm(log(fitted) ~ log(as.numeric(names(fitted)))))[[2]]
      cat(sprintf("| %s | %s | exponent %.2f (n = %s) | | | | | |\n", name, shape, slope,
                  paste(names(fitted), collapse = ", ")))
    }
  }
}

cat("\n## Literal candidate program against the pruned one, n = 3e3\n\n")
cat("| call | series | literal min / median s | pruned min / median s | ratio min / median |\n")
cat("|---|---|---|---|---|\n")
qtm_entry <- function(x, gamma, rule, literal) {
  .Call(if (literal) "_morvane_QTM_literal" else "_morvane_QTM", x, gamma, "WilcoxonCost",
        rule, 1, NA_real_, FALSE, 0.5, "auto", 1L, 0, NA_real_, NA_real_, NA_real_)
}
for (name in names(calls)) {
  rule <- sub(".* ", "", name)
  for (shape in shapes) {
    x <- shape_series(3e3, shape)
    gamma <- calls[[name]](x)$gamma
    times <- alternate_rounds(function() qtm_entry(x, gamma, rule, TRUE),
                              function() qtm_entry(x, gamma, rule, FALSE), rounds = rounds)
    cat(sprintf("| %s | %s | %.3f / %.3f | %.4f / %.4f | %.2f / %.2f |\n", name, shape,
                min(times$a), stats::median(times$a), min(times$b), stats::median(times$b),
                min(times$a) / min(times$b), stats::median(times$a) / stats::median(times$b)))
  }
}
cat(sprintf("\nload average at end: %s\n", paste(readLines("/proc/loadavg"), collapse = " ")))
