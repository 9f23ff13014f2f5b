# Long segments: qtm() with its default test and rule on change-free series and on series with
# ten changes, n = 1e4, 1e5, 1e6. For each case: CPU time of qtm() and of one FOCuS pass over the
# same series (focus_valid), taken in alternating rounds, their ratio (min and median over the
# rounds), the fitted exponent of time against n, and the peak memory a qtm() call adds per
# observation (measured in a fresh R process from the kernel's high-water mark).
# Then the default on ten small changes, where detection is slow, and every other test family,
# rule and multiscale procedure at its default threshold at n = 3e3, 1e4 and 1e5 (those that keep
# the literal candidate schedule are quadratic on change-free series and stop early).
# Then the multiscale Gaussian-mean subtests on the pruned engine ("both_msl", "both_ms_refined",
# "both_rmin", "both_mosum", "both_mosum_adaptive") at their default thresholds, n = 1e4 to 1e6,
# with the same figures, and the literal candidate program against them at 1e4.
# Run from the repository root after `make test`: Rscript bench/long_segments.R [rounds] [part]
# [subtests...] (part "multiscale" runs that section alone, "multiscale-literal" its literal
# comparison alone, for the subtests named after it or all five).
source("bench/common.R")

args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[1]) else 5L
part <- if (length(args) >= 2) args[2] else "all"

# The multiscale subtests: time, ratio to one FOCuS pass and memory per observation at each
# length (a length is skipped once a call at the previous one took over `budget` / 10 seconds),
# then the literal candidate program against the pruned one at n = 1e4 in alternating rounds.
# The literal program is reached through the same call on the series scaled by 2^-340 with
# sigma2 scaled by 2^-680: every decision is the same bit for bit, but that noise variance lies
# below the pruned engine's range.
multiscale_section <- function(rounds, budget = 60,
                               subtests = c("both_msl", "both_ms_refined", "both_rmin",
                                            "both_mosum", "both_mosum_adaptive")) {
  cat("## Multiscale subtests on the pruned engine\n\n")
  cat(sprintf("%d alternating rounds; CPU seconds; default thresholds (alpha = 0.05), sigma2 = 1\n\n",
              rounds))
  cat("| subtests | series | n | qtm() min | qtm() median | focus_valid min | ratio (min) | ratio (median of rounds) | segments | bytes added / obs |\n")
  cat("|---|---|---|---|---|---|---|---|---|---|\n")
  exponents <- character()
  for (st in subtests) {
    for (shape in c("change-free", "ten changes")) {
      lengths <- times <- numeric()
      for (n in c(1e4, 1e5, 1e6)) {
        x <- shape_series(n, shape)
        first <- cpu_time(fit <- qtm(x, subtests = st, sigma2 = 1))
        qt <- ft <- numeric(rounds)
        for (r in seq_len(rounds)) {
          ft[r] <- cpu_per_call(function() focus_valid(x, 4 * log(n)), max(1L, 2e6 / n))
          qt[r] <- cpu_time(qtm(x, subtests = st, sigma2 = 1))
        }
        mem <- added_bytes(n, shape, sprintf("qtm(x, subtests = '%s', sigma2 = 1)", st))
        cat(sprintf("| %s | %s | %g | %.3f | %.3f | %.4f | %.1f | %.1f | %d | %.0f |\n", st, shape,
                    n, min(qt), median(qt), min(ft), min(qt) / min(ft), median(qt / ft),
                    length(changepoints(fit)) + 1L, mem / n))
        lengths <- c(lengths, n)
        times <- c(times, min(qt))
        if (first > budget / 10) break
      }
      # the slope of log time against log n over the lengths measured
      if (length(lengths) >= 2) {
        exponents <- c(exponents, sprintf("%s, %s: %.2f (%g to %g)", st, shape,
                                          coef(lm(log(times) ~ log(lengths)))[[2]],
                                          min(lengths), max(lengths)))
      }
    }
  }
  cat("\nFitted exponent of qtm() time against n:\n", paste0("  ", exponents, "\n"), sep = "")
  multiscale_literal(subtests)
}

multiscale_literal <- function(subtests = c("both_msl", "both_ms_refined", "both_rmin",
                                            "both_mosum", "both_mosum_adaptive")) {
  cat("\nThe literal candidate program against qtm() at n = 1e4 (same threshold, 2 rounds)\n\n")
  k <- 2^-340
  for (st in subtests) {
    for (shape in c("change-free", "ten changes")) {
      x <- shape_series(1e4, shape)
      gamma <- qtm(x, subtests = st, sigma2 = 1)$gamma
      literal <- function() qtm(x * k, gamma = gamma, subtests = st, sigma2 = k^2)
      pruned <- function() qtm(x, gamma = gamma, subtests = st, sigma2 = 1)
      times <- alternate_rounds(literal, pruned, rounds = 2L)
      report_rounds(sprintf("%s, %s", st, shape), times, unit = 1, unit_name = "s",
                    names = c("literal", "qtm()"))
    }
  }
}

# further arguments name the subtests of the part
picked <- if (length(args) >= 3) args[-(1:2)] else NULL
if (part == "multiscale") {
  if (is.null(picked)) multiscale_section(rounds) else multiscale_section(rounds, subtests = picked)
  quit(save = "no")
}
if (part == "multiscale-literal") {
  if (is.null(picked)) multiscale_literal() else multiscale_literal(picked)
  quit(save = "no")
}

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

multiscale_section(rounds)
