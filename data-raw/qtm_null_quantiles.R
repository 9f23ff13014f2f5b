# Null quantiles behind the `alpha` argument of qtm() and qtm_dyadic(): for every test, every
# rule and multiscale subtest, and a grid of series lengths, the 1 - alpha quantiles of the
# least threshold that keeps a series without change in one segment, on the scale of the
# statistic divided by the noise scale qtm() uses (see R/qtm_alpha.R). The noise is estimated
# in each simulated series exactly as qtm() estimates it by default.
#
# Rerun from the repository root, after installing the package, to regenerate R/sysdata.rda:
#   Rscript data-raw/qtm_null_quantiles.R [library]
# Every cell has its own seed, so any one cell can be recomputed alone
# (morvane:::simulate_null_critical(family, n, reps, seed)).
#
# Lengths: the families whose runs are near-linear are simulated up to n = 1000 (the default
# mean test, "both_focus_lil", "both_calibrated", "both_lengthonly"); the mean, variance and
# quantile tests under "right" and "none" up to 500; the rest, which still run a quadratic
# candidate schedule (or worse) on a series split at a threshold below its critical one, up to
# 100 or 50, so that the whole run takes minutes on one core. Beyond the longest tabled length qtm() extends the quantiles linearly in log n and
# says so in the printed fit.

args <- commandArgs(trailingOnly = TRUE)
lib <- if (length(args)) args[1L] else NULL
suppressPackageStartupMessages(library(morvane, lib.loc = lib))
ns <- asNamespace("morvane")

reps <- 200L
alphas <- c(0.01, 0.02, 0.05, 0.1, 0.2, 0.3, 0.5)
base_seed <- 20240611L
upto <- function(longest) {
  grid <- c(5L, 10L, 20L, 50L, 100L, 200L, 500L, 1000L)
  grid[grid <= longest]
}

tests <- c("gaussian_mean", "gamma_rate", "gaussian_variance", "quantile", "quantileExact",
           "varCost", "WilcoxonCost", "MedianMoodCost", "AR1", "AR1Profile", "AR1Focus")
slow_both <- c("gamma_rate", "gaussian_variance", "quantileExact", "MedianMoodCost", "AR1")
fast <- c("gaussian_mean", "varCost", "quantile")
families <- rbind(
  data.frame(test = tests, subtests = "both",
             longest = ifelse(tests == "gaussian_mean", 1000L,
                              ifelse(tests %in% slow_both, 50L, 100L))),
  data.frame(test = tests, subtests = "right",
             longest = ifelse(tests %in% c(fast, "AR1Focus"), 500L, 100L)),
  data.frame(test = tests, subtests = "none",
             longest = ifelse(tests %in% fast, 500L, 100L)),
  data.frame(test = "gaussian_mean",
             subtests = c("verzelen", "both_msl", "both_ms_refined", "both_focus_lil",
                          "both_rmin", "both_calibrated", "both_correction", "both_lengthonly",
                          "both_mosum_sqrt", "both_mosum", "both_mosum_adaptive"),
             longest = c(100L, 100L, 100L, 1000L, 100L, 1000L, 100L, 1000L, 50L, 100L, 100L)),
  data.frame(test = "dyadic", subtests = "both", longest = 200L))

cells <- do.call(rbind, lapply(seq_len(nrow(families)), function(i) {
  f <- families[i, ]
  quantile_test <- f$test %in% c("quantile", "quantileExact")
  taus <- if (quantile_test) ns$qtm_null_taus else NA_real_
  family <- paste0(f$test, "/", f$subtests, if (quantile_test) "/tau")
  expand.grid(family = family, tau = taus, n = upto(f$longest), stringsAsFactors = FALSE)
}))
cells$both_empirical <- FALSE
cells <- rbind(cells, data.frame(family = "gaussian_mean/both_empirical", tau = NA_real_,
                                 n = 1000L, both_empirical = TRUE))
cells$seed <- base_seed + seq_len(nrow(cells))

started <- proc.time()[["elapsed"]]
rows <- lapply(seq_len(nrow(cells)), function(i) {
  cell <- cells[i, ]
  t0 <- proc.time()[["elapsed"]]
  # short AR(1) series often estimate rho at its bound; the warning says nothing here
  crit <- suppressWarnings(ns$simulate_null_critical(cell$family, cell$n, reps, cell$seed,
                                    quantile = if (is.na(cell$tau)) 0.5 else cell$tau))
  message(sprintf("%-36s tau %-4s n %5d: %6.1f s", cell$family, cell$tau, cell$n,
                  proc.time()[["elapsed"]] - t0))
  data.frame(family = cell$family, tau = cell$tau, n = cell$n, alpha = alphas,
             q = ns$null_quantile_rows(crit, alphas), reps = reps, seed = cell$seed,
             stringsAsFactors = FALSE)
})
qtm_null_quantiles <- do.call(rbind, rows)
elapsed <- proc.time()[["elapsed"]] - started
attr(qtm_null_quantiles, "made_by") <- sprintf(
  "data-raw/qtm_null_quantiles.R, %d series a cell, %.0f s elapsed, R %s", reps, elapsed,
  getRversion())
message(sprintf("%d cells in %.0f s", nrow(cells), elapsed))
save(qtm_null_quantiles, file = "R/sysdata.rda", compress = "xz", version = 2)
