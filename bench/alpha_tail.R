# False-alarm rates at the levels below 0.01, whose thresholds come from an exponential tail
# fitted to the largest simulated ones: the share of change-free series that each default splits
# at alpha = 0.001 and 0.005, with its binomial standard error. Not a test.
#
#   Rscript bench/alpha_tail.R [series per cell, default 4000] [lengths, default 100,1000]
#                              [cores, default 4]
#
# Null series as the table's: standard Gaussian, exponential for "gamma_rate". Seeded per cell;
# the series are shared out over `cores` processes.
source("bench/common.R")
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1L]) else 4000L
lengths <- int_list_arg(args, 2L, c(100L, 1000L))
cores <- if (length(args) >= 3L) as.integer(args[3L]) else 4L

splits <- function(fit) length(segment_ends(fit)) > 1L
methods <- list(
  `qtm gaussian_mean both` = function(n, a) splits(qtm(rnorm(n), alpha = a)),
  `qtm gamma_rate both` = function(n, a) splits(qtm(rexp(n), test = "gamma_rate", alpha = a)),
  `qtm gaussian_variance both` = function(n, a) {
    splits(qtm(rnorm(n), test = "gaussian_variance", alpha = a))
  },
  `qtm_dyadic` = function(n, a) splits(qtm_dyadic(rnorm(n), alpha = a)),
  `smuce` = function(n, a) splits(smuce(rnorm(n), alpha = a)),
  `smuce dyadic` = function(n, a) splits(smuce(rnorm(n), dyadic = TRUE, alpha = a)))

cat(sprintf("%-28s %6s %6s %6s %16s\n", "method", "n", "alpha", "series", "rate (se)"))
for (name in names(methods)) {
  for (n in lengths) {
    for (a in c(0.001, 0.005)) {
      set.seed(20270104L + n + round(1e4 * a))
      seeds <- sample.int(.Machine$integer.max, reps)
      split <- unlist(parallel::mclapply(seeds, function(s) {
        set.seed(s)
        suppressWarnings(methods[[name]](n, a))
      }, mc.cores = cores))
      rate <- mean(split)
      cat(sprintf("%-28s %6d %6g %6d %8.4f (%.4f)\n", name, n, a, reps, rate,
                  sqrt(rate * (1 - rate) / reps)))
    }
  }
}
