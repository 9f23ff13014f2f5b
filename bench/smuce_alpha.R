# False-alarm rate of smuce() with q from alpha (its default, alpha = 0.05), with every
# sub-interval and with the dyadic ones, against the former fixed q = 1 and stepR's smuceR
# (alpha = 0.05, its own noise estimate) on the same change-free series. Not a test: it prints
# the share of standard Gaussian series without change that each splits, with its binomial
# standard error, and the CPU seconds a fit.
#
#   Rscript bench/smuce_alpha.R [series per cell, default 500] [lengths, default
#                               100,1000,10000,100000] [series at 100000, default 100] [alpha]
#                               [cores, default 4]
#
# stepR is installed from CRAN when missing. Seeded per length; the series of a cell are shared
# out over `cores` processes (parallel::mclapply), each fit timed in CPU seconds of its own
# process, so the figures do not depend on the number of cores.
source("bench/common.R")
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1L]) else 500L
lengths <- int_list_arg(args, 2L, c(100L, 1000L, 10000L, 100000L))
long_reps <- if (length(args) >= 3L) as.integer(args[3L]) else 100L
alpha <- if (length(args) >= 4L) as.numeric(args[4L]) else 0.05
cores <- if (length(args) >= 5L) as.integer(args[5L]) else 4L

split_by <- function(ends) length(ends) > 1L
methods <- list(
  `smuce alpha` = function(x) split_by(segment_ends(smuce(x, alpha = alpha))),
  `smuce dyadic alpha` = function(x) {
    split_by(segment_ends(smuce(x, dyadic = TRUE, alpha = alpha)))
  },
  `smuce q = 1 (former default)` = function(x) split_by(segment_ends(smuce(x, q = 1))))
if (have_peer("stepR")) {
  methods$`stepR smuceR alpha` <- function(x) {
    length(stepR::smuceR(x, alpha = alpha)$rightEnd) > 1L
  }
}

cat(sprintf("false-alarm rate at alpha = %g on change-free N(0, 1) series\n", alpha))
cat(sprintf("%-30s %8s %6s %16s %10s\n", "method", "n", "series", "rate (se)", "CPU s/fit"))
for (n in lengths) {
  r <- if (n >= 100000L) long_reps else reps
  set.seed(20270103L + n)
  series <- lapply(seq_len(r), function(i) rnorm(n))
  for (name in names(methods)) {
    run <- methods[[name]]
    fits <- parallel::mclapply(series, function(x) {
      cpu <- cpu_time(s <- suppressWarnings(run(x)))
      c(split = s, cpu = cpu)
    }, mc.cores = cores)
    fits <- do.call(rbind, fits)
    split <- fits[, "split"] == 1
    cpu <- sum(fits[, "cpu"])
    rate <- mean(split)
    cat(sprintf("%-30s %8d %6d %8.3f (%.3f) %10.3f\n", name, n, r, rate,
                sqrt(rate * (1 - rate) / r), cpu / r))
  }
}
