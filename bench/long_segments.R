# Long segments: qtm() with its default test and rule on change-free series and on series with
# ten changes, n = 1e4, 1e5, 1e6. For each case: CPU time of qtm() and of one FOCuS pass over the
# same series (focus_valid), taken in alternating rounds, their ratio (min and median over the
# rounds), the fitted exponent of time against n, and the peak memory a qtm() call adds per
# observation (measured in a fresh R process from the kernel's high-water mark).
# Then the default on ten small changes, where detection is slow, and every other test family,
# rule and multiscale procedure at its default threshold at n = 3e3, 1e4 and 1e5 (those that keep
# the literal candidate schedule are quadratic on change-free series and stop early).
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
      # one FOCuS pass takes well under the clock's millisecond at 1e4: timed over enough calls
      ft[r] <- cpu_per_call(function() focus_valid(x, 4 * log(n)), max(1L, 2e6 / n))
      qt[r] <- cpu_time(fit <- qtm(x))
    }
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

# Ten small changes (0.15 sigma apart): the candidates near a change stay close to the threshold
# for thousands of steps before it is detected, so many are judged exactly.
cat("## Ten changes of 0.15 sigma\n\n| n | qtm() min | segments |\n|---|---|---|\n")
for (n in c(1e5, 1e6)) {
  set.seed(2)
  x <- rnorm(n) + 0.15 * (ceiling(seq_len(n) / (n / 11)) %% 2)
  qt <- numeric(rounds)
  for (r in seq_len(rounds)) qt[r] <- cpu_time(fit <- qtm(x))
  cat(sprintf("| %g | %.2f | %d |\n", n, min(qt), length(changepoints(fit)) + 1L))
}
cat("\n")

cat("## Other families and procedures, change-free and ten changes\n\n")
cat("CPU seconds of one call at the default threshold (alpha = 0.05; segments found in brackets).\n")
cat("A family is taken to the next length only when quadratic growth from the last one stays\n")
cat("under a minute; the literal candidate schedule is quadratic on long change-free stretches.\n\n")
cat("| call | n | change-free | ten changes |\n|---|---|---|---|\n")
multiscale <- c("verzelen", "both_msl", "both_ms_refined", "both_focus_lil", "both_rmin",
                "both_calibrated", "both_correction", "both_empirical", "both_lengthonly",
                "both_mosum_sqrt", "both_mosum", "both_mosum_adaptive")
families <- c(
  list("gaussian_mean right" = function(x) qtm(x, subtests = "right"),
       "gaussian_mean none" = function(x) qtm(x, subtests = "none")),
  setNames(lapply(multiscale, function(s) function(x) qtm(x, subtests = s, sigma2 = 1)),
           multiscale),
  # the rate test reads positive data: the exponential of the series
  list("gamma_rate" = function(x) qtm(exp(x / 2), test = "gamma_rate")),
  setNames(lapply(c("gaussian_variance", "quantile", "quantileExact", "varCost", "WilcoxonCost",
                    "MedianMoodCost", "AR1", "AR1Profile", "AR1Focus"),
                  function(test) function(x) qtm(x, test = test)),
           c("gaussian_variance", "quantile", "quantileExact", "varCost", "WilcoxonCost",
             "MedianMoodCost", "AR1", "AR1Profile", "AR1Focus")),
  list("AR1 right" = function(x) qtm(x, test = "AR1", subtests = "right"),
       "AR1Focus right" = function(x) qtm(x, test = "AR1Focus", subtests = "right")))
budget <- 60
for (name in names(families)) {
  for (n in c(3e3, 1e4, 1e5)) {
    res <- segs <- c(NA_real_, NA_real_)
    for (i in 1:2) {
      x <- shape_series(n, c("change-free", "ten changes")[i])
      fit <- NULL
      res[i] <- tryCatch(suppressWarnings(cpu_time(fit <- families[[name]](x))),
                         error = function(e) NA_real_)
      if (!is.null(fit)) segs[i] <- length(changepoints(fit)) + 1L
    }
    cat(sprintf("| %s | %g | %.3f s (%g) | %.3f s (%g) |\n", name, n, res[1], segs[1], res[2],
                segs[2]))
    grow <- if (n == 3e3) (1e4 / 3e3)^2 else 100
    if (n < 1e5 && max(res, na.rm = TRUE) * grow > budget) {
      cat(sprintf("| %s | %g | skipped: about %.0f s by quadratic extrapolation | |\n", name,
                  if (n == 3e3) 1e4 else 1e5, max(res, na.rm = TRUE) * grow))
      break
    }
  }
}
