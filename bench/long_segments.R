# Long segments: qtm() with its default test and rule on change-free series and on series with
# ten changes, n = 1e4, 1e5, 1e6. For each case: CPU time of qtm() and of one FOCuS pass over the
# same series (focus_valid), taken in alternating rounds, their ratio (min and median over the
# rounds), the fitted exponent of time against n, and the peak memory a qtm() call adds per
# observation (measured in a fresh R process from the kernel's high-water mark).
# Then every other test family and the scan procedures at n = 1e4 and 1e5 (those that keep the
# literal candidate schedule are quadratic on change-free series; see the report).
# Run from the repository root after `make test`: Rscript bench/long_segments.R [rounds]
source("bench/common.R")

args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[1]) else 5L

cat("## qtm() default (\"gaussian_mean\", \"both\") on long segments\n\n")
cat(sprintf("%d alternating rounds; CPU seconds (user + system)\n\n", rounds))
cat("| series | n | qtm() min | qtm() median | focus_valid min | ratio (min) | ratio (median of rounds) | segments | bytes added / obs |\n")
cat("|---|---|---|---|---|---|---|---|---|\n")
fits <- list()
for (shape in c("change-free", "ten changes")) {
  times <- c()
  for (n in c(1e4, 1e5, 1e6)) {
    x <- shape_series(n, shape)
    qt <- ft <- numeric(rounds)
    for (r in seq_len(rounds)) {
      ft[r] <- cpu_time(focus_valid(x, 4 * log(n)))
      qt[r] <- cpu_time(fit <- qtm(x))
    }
    ft <- pmax(ft, 1e-3)
    mem <- added_bytes(n, shape, "qtm(x)")
    cat(sprintf("| %s | %g | %.3f | %.3f | %.4f | %.1f | %.1f | %d | %.0f |\n", shape, n, min(qt),
                median(qt), min(ft), min(qt) / min(ft), median(qt / ft),
                length(changepoints(fit)) + 1L, mem / n))
    times <- c(times, min(qt))
  }
  fits[[shape]] <- coef(lm(log(times) ~ log(c(1e4, 1e5, 1e6))))[[2]]
}
cat("\nFitted exponent of qtm() time against n (1e4 to 1e6): ",
    paste(sprintf("%s %.2f", names(fits), unlist(fits)), collapse = "; "), "\n\n")

# Short segments: the per-step figure where changes are dense (a change every 200).
x <- 3 * (blocks(1e6, 200) %% 2) + rnorm(1e6)
short <- numeric(rounds)
for (r in seq_len(rounds)) short[r] <- cpu_time(qtm(x, sigma2 = 1))
cat(sprintf("Short segments (a change every 200, n = 1e6): qtm() min %.3f s, %.2f us per observation\n\n",
            min(short), 1e6 * min(short) / 1e6))

cat("## Other families and procedures, change-free and ten changes\n\n")
cat("CPU seconds of one call (segments found in brackets)\n\n")
cat("| call | n | change-free | ten changes |\n|---|---|---|---|\n")
families <- list(
  "gaussian_mean right" = function(x) qtm(x, subtests = "right"),
  "gaussian_mean none" = function(x) qtm(x, subtests = "none"),
  "both_msl" = function(x) qtm(x, gamma = 1, subtests = "both_msl", sigma2 = 1),
  "both_calibrated" = function(x) qtm(x, gamma = 0, subtests = "both_calibrated", sigma2 = 1),
  "both_lengthonly" = function(x) qtm(x, gamma = 1, subtests = "both_lengthonly", sigma2 = 1),
  "verzelen" = function(x) qtm(x, gamma = 0, subtests = "verzelen", sigma2 = 1),
  "both_correction" = function(x) qtm(x, gamma = 0, subtests = "both_correction", sigma2 = 1),
  "gaussian_variance" = function(x) qtm(x, test = "gaussian_variance", gamma = 4 * log(length(x))),
  "WilcoxonCost" = function(x) qtm(x, test = "WilcoxonCost", gamma = 4 * log(length(x))),
  "AR1Focus" = function(x) qtm(x, test = "AR1Focus", gamma = 4 * log(length(x)), sigma2 = 1, rho = 0)
)
budget <- 60  # seconds: a case that would take longer at 1e5 is reported from 1e4 only
for (name in names(families)) {
  for (n in c(1e4, 1e5)) {
    res <- segs <- c(NA_real_, NA_real_)
    for (i in 1:2) {
      x <- shape_series(n, c("change-free", "ten changes")[i])
      fit <- NULL
      res[i] <- tryCatch(cpu_time(fit <- families[[name]](x)), error = function(e) NA_real_)
      if (!is.null(fit)) segs[i] <- length(fit$changepoints) + 1
    }
    cat(sprintf("| %s | %g | %.3f s (%g) | %.3f s (%g) |\n", name, n, res[1], segs[1], res[2],
                segs[2]))
    if (n == 1e4 && max(res, na.rm = TRUE) * 100 > budget) {
      cat(sprintf("| %s | 1e5 | skipped: about %.0f s by quadratic extrapolation | |\n", name,
                  max(res, na.rm = TRUE) * 100))
      break
    }
  }
}
