# Null quantiles behind the `alpha` argument of qtm(), qtm_dyadic() and smuce(): for every test,
# every rule and multiscale subtest, smuce() with all and with dyadic intervals, and a grid of
# series lengths, the 1 - alpha quantiles of the least threshold that keeps a series without
# change in one segment, on the scale of the statistic divided by the noise scale qtm() uses (see
# R/qtm_alpha.R). The noise is estimated in each simulated series exactly as qtm() (smuce())
# estimates it by default. Levels from 0.001 to 0.5: below 0.01, where a cell has fewer than 10
# series above the quantile, it comes from an exponential tail fitted to the cell's largest
# thresholds (null_quantile_rows() in R/qtm_alpha.R); the levels from 0.01 up are the sample
# quantiles, the same as before the levels below 0.01 were added.
#
# Rerun from the repository root, after installing the package, to regenerate R/sysdata.rda:
#   Rscript data-raw/qtm_null_quantiles.R [library] [cores] [keep]
# (e.g. `Rscript data-raw/qtm_null_quantiles.R .rlib 12`: the cells run in parallel, one seed
# each, so the table is the same on any number of cores)
# Every cell has its own seed, so any one cell can be recomputed alone
# (morvane:::simulate_null_critical(family, n, reps, seed)). A seed is the base seed plus the
# cell's row in the list below, and new cells go at the end of that list, so that adding cells
# changes no other cell. With "keep" as the third argument, the cells of the current
# R/sysdata.rda whose seed and number of series are those planned here are kept as they are and
# only the others are simulated (after new cells or more series for some; not after a change of
# a test, whose cells must all be simulated again).
#
# Lengths and series per cell follow the cost of one critical threshold:
# - "gaussian_mean" under "none" has it in closed form (the whole series' largest split gain)
#   and under "right" from FOCuS passes over the series alone: 1,000 series a cell up to
#   n = 100,000;
# - the families run by the pruned long-segment program ("gaussian_mean" under "both",
#   "both_focus_lil", "both_calibrated", "both_lengthonly") are near-linear on change-free
#   series (0.035 to 0.06 CPU-seconds a series at n = 3,000, 0.17 to 0.3 at n = 10,000, 1.75
#   for the default at 100,000): 1,000 series a cell up to n = 3,000 for the default and 500
#   for the others, then 600 at n = 10,000 (300 for "both_focus_lil") and 200 for the default
#   at n = 100,000 (first 50; recomputed from the same seed with 200, 919 CPU-seconds, about
#   4.6 a series);
# - "dyadic/both" is simulated by the same program: with one threshold for every band the
#   dyadic procedure runs the Gaussian mean test under "both" (the tests check that the two
#   agree), while the dyadic routine itself keeps every candidate alive below the critical
#   threshold (2 CPU-seconds a series at n = 2,000, 20 at 5,000); 1,000 series a cell up to
#   n = 3,000 and 300 at 10,000;
# - "gamma_rate", "gaussian_variance", "AR1" and "AR1Focus" under "both" have pruned programs
#   of their own: their first cells (up to n = 50, 200, 50 and 500, 200 series a cell, 400 for
#   "AR1Focus" up to n = 200) date from quadratic runs, and the longer lengths of `longer` were
#   appended, to n = 3,000 (0.03 to 0.09 CPU-seconds a series at n = 1,000, 0.13 to 0.28 at
#   3,000): 1,000 series a cell up to n = 500, 500 at n = 1,000 and 300 at 3,000. At n = 10,000
#   a series costs about 1 CPU-second for the scale tests and more than 0.57 for the AR(1)
#   tests with the coefficient estimated (500 series were not done after 283 CPU-seconds), so
#   the table stops at 3,000 for the AR(1) tests; the scale tests have 300 series at 10,000
#   (407 and 1,066 CPU-seconds), appended last since the extension from 3,000 missed the rate
#   there; the "gamma_rate" one was recomputed from its seed with 1,000 series (1,038
#   CPU-seconds), 300 having left its threshold low by sampling error;
# - two families moved to pruned programs later have cells appended to longer lengths: the
#   profiled AR(1) test under "both" (300 series at n = 500, 1,000 and 3,000) and "right" (200
#   at 500 and 1,000), and "both_lengthonly" (300 at 3,000 and 10,000), 315 CPU-seconds with "keep"
# - the rest keep a quadratic candidate schedule (or worse) below their critical threshold:
#   200 series a cell (400 for the AR(1) FOCuS test up to n = 200, whose quantiles have a long
#   tail) up to n = 50 to 500 by cost.
# A critical threshold takes 6 to 12 runs of the program (bracketing and bisection), so a series
# costs that many single runs.
# Beyond the longest tabled length qtm() extends the quantiles linearly in log n and says so in
# the printed fit. The present table was made in one run of every cell, 5,870 CPU-seconds on
# 11 cores (`Rscript data-raw/qtm_null_quantiles.R .rlib 11`, 32 minutes on a loaded machine;
# the longest cell is smuce() with every sub-interval at n = 100,000, 927 seconds), with the
# AR(1) tests' cells run again (1,287 CPU-seconds) after a change of the robust AR(1) estimate;
# it reproduced every level from 0.01 up of the table before the levels below 0.01 were added
# to the last bit. It can use several cores (the second argument), each cell drawing from its
# own seed, so the table does not depend on how the cells are shared out.

args <- commandArgs(trailingOnly = TRUE)
lib <- if (length(args) && nzchar(args[1L])) args[1L] else NULL
cores <- if (length(args) >= 2L) as.integer(args[2L]) else 1L
keep <- length(args) >= 3L && args[3L] == "keep"
suppressPackageStartupMessages(library(morvane, lib.loc = lib))
ns <- asNamespace("morvane")

alphas <- c(0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.3, 0.5)
base_seed <- 20240611L
grid <- c(5L, 10L, 20L, 50L, 100L, 200L, 500L, 1000L, 3000L, 10000L, 100000L)
upto <- function(longest) grid[grid <= longest]

tests <- c("gaussian_mean", "gamma_rate", "gaussian_variance", "quantile", "quantileExact",
           "varCost", "WilcoxonCost", "MedianMoodCost", "AR1", "AR1Profile", "AR1Focus")
# longest length of the first cells under "both", "right" and "none" (the lengths appended since
# are in `longer` below)
longest <- rbind(
  gaussian_mean = c(100000L, 100000L, 100000L),
  gamma_rate = c(50L, 100L, 100L),
  gaussian_variance = c(200L, 200L, 200L),
  quantile = c(200L, 500L, 500L),
  quantileExact = c(50L, 100L, 100L),
  varCost = c(200L, 500L, 500L),
  WilcoxonCost = c(100L, 100L, 100L),
  MedianMoodCost = c(50L, 100L, 100L),
  AR1 = c(50L, 100L, 100L),
  AR1Profile = c(100L, 100L, 100L),
  AR1Focus = c(500L, 500L, 200L))
families <- rbind(
  data.frame(test = tests, subtests = rep(c("both", "right", "none"), each = length(tests)),
             longest = c(longest)),
  data.frame(test = "gaussian_mean",
             subtests = c("verzelen", "both_msl", "both_ms_refined", "both_focus_lil",
                          "both_rmin", "both_calibrated", "both_correction", "both_lengthonly",
                          "both_mosum_sqrt", "both_mosum", "both_mosum_adaptive"),
             longest = c(200L, 200L, 200L, 10000L, 200L, 10000L, 200L, 1000L, 200L, 200L,
                         200L)),
  data.frame(test = "dyadic", subtests = "both", longest = 200L))

# series per cell
reps_for <- function(family, n) {
  if (family == "gaussian_mean/none") return(1000L)
  if (family == "gaussian_mean/right") return(if (n <= 10000L) 1000L else 200L)
  if (family == "gaussian_mean/both") {
    return(if (n <= 3000L) 1000L else if (n == 10000L) 600L else 200L)
  }
  # the lengths appended to them since
  if (family %in% names(pruned_since) && n %in% pruned_since[[family]]) {
    return(if (family == "AR1Profile/right") 200L else 300L)
  }
  if (family == "dyadic/both") return(if (n <= 3000L) 1000L else 300L)
  if (family == "smuce/all" && n == 100000L) return(200L)
  if (family == "smuce/dyadic" && n == 1000000L) return(500L)
  if (startsWith(family, "smuce/")) return(2000L)
  if (family == "gaussian_mean/both_calibrated" && n == 10000L) return(600L)
  if (family %in% c("gaussian_mean/both_focus_lil", "gaussian_mean/both_calibrated",
                    "gaussian_mean/both_lengthonly")) {
    return(if (n <= 3000L) 500L else 300L)
  }
  # the lengths added to the families that moved to pruned programs
  # "gamma_rate" at 10,000: 300 series left its 95 % quantile low by sampling error (rates of 0.08
  # to 0.10 measured on new series), so the cell was recomputed from its seed with 1,000
  if (family == "gamma_rate/both" && n == 10000L) return(1000L)
  if (family %in% names(longer) && n == 10000L) return(300L)
  if (family %in% names(longer) && n > longest[sub("/both", "", family), 1L]) {
    return(if (n <= 500L) 1000L else if (n <= 1000L) 500L else 300L)
  }
  if (startsWith(family, "AR1Focus/") && n <= 200L) return(400L)
  200L
}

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
# cells added since the first table, in the order they were added: at the end of the list, so
# that no earlier cell's seed moves
cells <- rbind(cells, data.frame(family = "dyadic/both", tau = NA_real_,
                                 n = c(500L, 1000L, 3000L, 10000L), both_empirical = FALSE))
# the families that moved to pruned programs, taken beyond their first longest lengths
longer <- list(`gamma_rate/both` = c(100L, 200L, 500L, 1000L, 3000L),
               `gaussian_variance/both` = c(500L, 1000L, 3000L),
               `AR1/both` = c(100L, 200L, 500L, 1000L, 3000L),
               `AR1Focus/both` = c(1000L, 3000L))
cells <- rbind(cells, data.frame(family = rep(names(longer), lengths(longer)), tau = NA_real_,
                                 n = unlist(longer, use.names = FALSE), both_empirical = FALSE))
# then n = 10,000 for the two scale tests, whose extrapolation from the two longest cells missed
# the rate there (0.114 and 0.020 for a promised 0.05)
tenthousand <- c("gamma_rate/both", "gaussian_variance/both")
cells <- rbind(cells, data.frame(family = tenthousand, tau = NA_real_, n = 10000L,
                                 both_empirical = FALSE))
# then longer series for two families that moved to pruned programs since (the profiled AR(1)
# test and the length-only subtest), whose extension from their first cells split change-free
# series of 100,000 into 4 and 3 segments
pruned_since <- list(`AR1Profile/both` = c(500L, 1000L, 3000L),
                     `AR1Profile/right` = c(500L, 1000L),
                     `gaussian_mean/both_lengthonly` = c(3000L, 10000L))
cells <- rbind(cells, data.frame(family = rep(names(pruned_since), lengths(pruned_since)),
                                 tau = NA_real_, n = unlist(pruned_since, use.names = FALSE),
                                 both_empirical = FALSE))
# then smuce()'s null statistic (the least q that keeps a change-free series in one segment),
# with every sub-interval (O(n^2) a series: 4.5 CPU-seconds at n = 100,000) and with the dyadic
# ones (O(n log n))
smuce_lengths <- list(`smuce/all` = grid, `smuce/dyadic` = c(grid, 1000000L))
cells <- rbind(cells, data.frame(family = rep(names(smuce_lengths), lengths(smuce_lengths)),
                                 tau = NA_real_, n = unlist(smuce_lengths, use.names = FALSE),
                                 both_empirical = FALSE))
cells$seed <- base_seed + seq_len(nrow(cells))
cells$reps <- mapply(reps_for, cells$family, cells$n, USE.NAMES = FALSE)
# series behind the levels below 0.01, the cell's own and more from a second seed: 10,000 up to
# n = 200 and 5,000 up to 1,000, where a series costs at most about 0.07 CPU-seconds (the
# empirical-both subtest, at 0.19, keeps its own), so that those levels rest on the sample
# rather than on the fitted tail, which the short series' estimated noise scale makes heavier
# than exponential (fitted from 1,000 series, alpha = 0.001 split 0.0018 to 0.0037 of
# change-free series of 100)
tail_reps_for <- function(family, n, reps) {
  if (family == "gaussian_mean/both_empirical") return(reps)
  max(reps, if (n <= 200L) 10000L else if (n <= 1000L) 5000L else reps)
}
cells$tail_reps <- mapply(tail_reps_for, cells$family, cells$n, cells$reps, USE.NAMES = FALSE)

# the rows of the current table for each cell that is kept, else NULL
kept_rows <- function(i) NULL
if (keep) {
  current <- new.env()
  load("R/sysdata.rda", envir = current)
  current <- current$qtm_null_quantiles
  kept_rows <- function(i) {
    cell <- cells[i, ]
    rows <- current[current$family == cell$family & current$n == cell$n &
                      current$tau %in% cell$tau & current$seed == cell$seed, ]
    if (!identical(rows$alpha, alphas) ||
        !identical(rows$reps, ifelse(alphas < 0.01, cell$tail_reps, cell$reps))) {
      return(NULL)
    }
    rownames(rows) <- NULL
    rows
  }
}

cpu_seconds <- function() sum(proc.time()[c("user.self", "sys.self")])
run_cell <- function(i) {
  cell <- cells[i, ]
  rows <- kept_rows(i)
  if (!is.null(rows)) return(list(rows = rows, cpu = 0, kept = TRUE))
  t0 <- cpu_seconds()
  # short AR(1) series often estimate rho at its bound; the warning says nothing here
  got <- suppressWarnings(ns$null_cell_quantiles(cell$family, cell$n, cell$reps, cell$tail_reps,
                                                  cell$seed, alphas,
                                                  quantile = if (is.na(cell$tau)) 0.5 else cell$tau))
  cpu <- cpu_seconds() - t0
  message(sprintf("%-36s tau %-4s n %6d, %4d (%5d) series: %6.1f s CPU", cell$family, cell$tau,
                  cell$n, cell$reps, cell$tail_reps, cpu))
  list(rows = data.frame(family = cell$family, tau = cell$tau, n = cell$n, alpha = alphas,
                         q = got$q, reps = got$reps, seed = cell$seed, stringsAsFactors = FALSE),
       cpu = cpu, kept = FALSE)
}
# the longest cells first, so that the cores finish together
order_run <- order(-cells$n * pmax(cells$reps, cells$tail_reps / 4))
done <- if (cores > 1L) {
  parallel::mclapply(order_run, run_cell, mc.cores = cores, mc.preschedule = FALSE)
} else {
  lapply(order_run, run_cell)
}
done <- done[order(order_run)]
failed <- !vapply(done, is.list, NA)
if (any(failed)) stop("cells failed: ", paste(unique(unlist(done[failed])), collapse = "; "))
qtm_null_quantiles <- do.call(rbind, lapply(done, `[[`, "rows"))
rownames(qtm_null_quantiles) <- NULL
cpu <- sum(vapply(done, `[[`, 0, "cpu"))
kept <- sum(vapply(done, `[[`, NA, "kept"))
attr(qtm_null_quantiles, "made_by") <- sprintf(
  "data-raw/qtm_null_quantiles.R, %d to %d series a cell, %.0f CPU-seconds%s, R %s",
  min(cells$reps), max(cells$tail_reps), cpu,
  if (kept) sprintf(" for %d of %d cells", nrow(cells) - kept, nrow(cells)) else "",
  getRversion())
message(sprintf("%d cells simulated in %.0f CPU-seconds, %d kept", nrow(cells) - kept, cpu,
                kept))
save(qtm_null_quantiles, file = "R/sysdata.rda", compress = "xz", version = 2)
