# The AR(1) mean-change tests on long segments: CPU time of qtm() with "AR1Focus", "AR1"
# (variance given, the default) and "AR1Profile" (variance profiled out) at their default
# thresholds, under the rules "both" and "right" (`subtests`), on change-free AR(1) series
# (rho = 0.5, unit innovations) and on series with ten changes of mean, n = 1e4 and 1e5, with the
# ratio to one FOCuS pass over the same series (focus_valid) taken in alternating rounds, and the
# peak memory one qtm() call adds per observation (a fresh R process, the kernel's high-water
# mark).
# Run from the repository root after `make test`: Rscript bench/ar1_segments.R [rounds [tests]]
# [n=sizes] [rules=rules], e.g. `Rscript bench/ar1_segments.R 3 AR1Profile` for one test, or
# `Rscript bench/ar1_segments.R 1 AR1Focus n=1e6 rules=right` for one size and rule.
args <- commandArgs(trailingOnly = TRUE)

ar1_series <- function(n, changes, rho = 0.5) {
  set.seed(1)
  noise <- as.numeric(stats::filter(rnorm(n), rho, method = "recursive"))
  level <- rep(c(0, 2, -1, 1.5, -0.5, 2.5, 0, 1, -1.5, 0.5, 2), length.out = changes + 1)
  noise + level[pmin(changes + 1, ceiling(seq_len(n) / (n / (changes + 1))))]
}

# Child mode: `Rscript bench/ar1_segments.R child n changes test rule` prints the bytes one call
# adds to the peak resident memory.
if (length(args) >= 1 && args[1] == "child") {
  if (dir.exists(".rlib")) .libPaths(c(normalizePath(".rlib"), .libPaths()))
  suppressPackageStartupMessages(library(morvane))
  hwm <- function() {
    line <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
    1024 * as.numeric(gsub("[^0-9]", "", line))
  }
  x <- ar1_series(as.numeric(args[2]), as.integer(args[3]))
  invisible(gc())
  before <- hwm()
  fit <- qtm(x, test = args[4], subtests = args[5])
  cat(hwm() - before, "\n")
  quit(save = "no")
}

source(file.path("bench", "common.R"))
rounds <- if (length(args) >= 1) as.integer(args[1]) else 5L
option <- function(name, default) {
  hit <- grep(paste0("^", name, "="), args, value = TRUE)
  if (length(hit)) strsplit(sub(paste0("^", name, "="), "", hit[1]), ",")[[1]] else default
}
sizes <- as.numeric(option("n", c(1e4, 1e5)))
rules <- option("rules", c("both", "right"))
tests <- args[-1][!grepl("=", args[-1])]
if (!length(tests)) tests <- c("AR1Focus", "AR1", "AR1Profile")

added_bytes <- function(n, changes, test, rule) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("bench/ar1_segments.R", "child", format(n, scientific = FALSE), changes, test,
                   rule),
                 stdout = TRUE)
  as.numeric(tail(out, 1))
}

cat(sprintf("%d alternating rounds; CPU seconds (user + system)\n\n", rounds))
cat("| test | rule | series | n | qtm() min | qtm() median | focus_valid min | ratio (min) | ratio (median) | segments | bytes added / obs |\n")
cat("|---|---|---|---|---|---|---|---|---|---|---|\n")
cases <- expand.grid(test = tests, rule = rules, stringsAsFactors = FALSE)
for (case in seq_len(nrow(cases))) {
  test <- cases$test[case]
  rule <- cases$rule[case]
  for (changes in c(0, 10)) {
    for (n in sizes) {
      x <- ar1_series(n, changes)
      z <- x - mean(x)
      fit <- NULL
      # one FOCuS pass is too short to time alone: the mean of `passes` in each round
      passes <- ceiling(1e6 / n)
      times <- alternate_rounds(function() fit <<- qtm(x, test = test, subtests = rule),
                                function() for (i in seq_len(passes)) focus_valid(z, 4 * log(n)),
                                rounds = rounds)
      times$b <- times$b / passes
      focus <- pmax(times$b, 1e-6)
      cat(sprintf("| %s | %s | %s | %g | %.3f | %.3f | %.5f | %.0f | %.0f | %d | %.0f |\n", test,
                  rule, if (changes) "ten changes" else "change-free", n, min(times$a),
                  median(times$a), min(times$b), min(times$a) / min(focus),
                  median(times$a / focus), length(changepoints(fit)) + 1L,
                  added_bytes(n, changes, test, rule) / n))
    }
  }
}
