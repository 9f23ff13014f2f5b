# Speed of the penalised CUSUM scans and of the queue procedures built on them.
# - verzelen_statistic_cpp on n = 2000 with a few mean changes: time with and without the FOCuS
#   bound and their ratio (target: the bound at least 10 times faster), and the time per
#   (start, end, split) triple of the unbounded scan; the same for the consistency-sharp scan.
# - QTM with subtests "verzelen" and "both_correction" on n = 10^4, and "both_empirical" on its
#   calibrated length 1000, each beside the plain "both" rule on the same series as a baseline.
# Times are the least CPU time of several runs (one for the unbounded scans).
# Run from the repository root after `make test`: Rscript bench/scans.R
source("bench/common.R")

changes <- function(n, levels) rnorm(n) + rep(levels, each = n / length(levels))

set.seed(1)
n <- 2000
x <- changes(n, c(0, 1.5, -0.5, 2))
triples <- choose(n + 1, 3)  # sum over segments of length m >= 2 of their m - 1 splits
for (kind in c("verzelen", "consistency_sharp")) {
  routine <- paste0("_morvane_", kind, "_statistic_cpp")
  t_free <- best_time(.Call(routine, x, 1, 0L, FALSE), 1)
  t_bound <- best_time(.Call(routine, x, 1, 0L, TRUE), 3)
  cat(sprintf("%s statistic, n = %d: unbounded %.3f s, bounded %.4f s, ratio %.1f (target >= 10)\n",
              kind, n, t_free, t_bound, t_free / t_bound))
  cat(sprintf("  unbounded: %.2f ns per (start, end, split) triple (%.3g triples)\n",
              1e9 * t_free / triples, triples))
}

qtm <- function(x, gamma, subtests) {
  .Call("_morvane_QTM", x, gamma, "gaussian_mean", subtests, 1, NA_real_, FALSE, 0.5, "auto",
        1L, 0, NA_real_, NA_real_, NA_real_)
}
runs <- list(list(n = 1e4, subtests = "verzelen", gamma = 0),
             list(n = 1e4, subtests = "both_correction", gamma = 0),
             list(n = 1000, subtests = "both_empirical", gamma = 0))
for (r in runs) {
  y <- changes(r$n, c(0, 1, -1, 2, 0))
  t_proc <- best_time(qtm(y, r$gamma, r$subtests), 3)
  t_both <- best_time(qtm(y, 9, "both"), 3)
  segs <- length(qtm(y, r$gamma, r$subtests)$changepoints)
  cat(sprintf("QTM '%s', n = %d, gamma = %g: %.3f s (%d segments); 'both' with GaussianMean: %.3f s; ratio %.1f\n",
              r$subtests, r$n, r$gamma, t_proc, segs, t_both, t_proc / t_both))
}
