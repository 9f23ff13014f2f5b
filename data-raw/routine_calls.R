# Writes tests/testthat/fixtures/routine_calls.rds: calls of every compiled routine on small
# series, each with what it returned (or the message it raised). The suite replays them and
# requires identical() results, so that a reorganisation of the sources, or a faster engine,
# that changes any result or message is caught. Regenerate only when a result is meant to change,
# and say which in the commit. Run from the repository root after `make test`:
#   Rscript data-raw/routine_calls.R
if (dir.exists(".rlib")) .libPaths(c(normalizePath(".rlib"), .libPaths()))
suppressPackageStartupMessages(library(morvane))
set.seed(20261215)

n <- 120L
series <- list(
  change_free = rnorm(n),
  few_changes = rep(c(0, 3, -1, 2), times = c(30, 25, 40, 25)) + rnorm(n),
  integers = as.double(rpois(n, rep(c(3, 9), each = n / 2))),
  ar1 = as.numeric(stats::filter(rnorm(n), 0.6, method = "recursive")) +
    rep(c(0, 2), each = n / 2),
  positive = rexp(n, rep(c(1, 0.2), each = n / 2)),
  offset = 1e8 + rep(c(0, 1), each = n / 2) + rnorm(n))

qtm_args <- function(x, gamma, test, subtests, sigma2 = 1, rho = NA_real_, ar1_profile = FALSE,
                     quantile = 0.3, cost = "auto") {
  list(x, gamma, test, subtests, sigma2, rho, ar1_profile, quantile, cost, 1L, 0, NA_real_,
       NA_real_, NA_real_)
}
tests <- c("gaussian_mean", "gamma_rate", "gaussian_variance", "quantile", "quantileExact",
           "varCost", "WilcoxonCost", "MedianMoodCost", "AR1", "AR1Profile", "AR1Focus")
multiscale <- c("verzelen", "both_msl", "both_ms_refined", "both_focus_lil", "both_rmin",
                "both_calibrated", "both_correction", "both_empirical", "both_lengthonly",
                "both_mosum_sqrt", "both_mosum", "both_mosum_adaptive")
calls <- list()
add <- function(routine, ...) calls[[length(calls) + 1L]] <<- list(routine = routine, args = list(...))
add_qtm <- function(args) calls[[length(calls) + 1L]] <<- list(routine = "QTM", args = args)

for (test in tests) {
  for (rule in c("both", "right", "none")) {
    for (name in c("few_changes", "integers", if (test == "gamma_rate") "positive" else "ar1")) {
      x <- series[[name]]
      if (test == "gamma_rate") x <- abs(x) + 0.5
      gamma <- switch(test, gaussian_mean = , varCost = 12, quantile = , quantileExact = 4, 8)
      add_qtm(qtm_args(x, gamma, test, rule, rho = if (test %in% c("AR1", "AR1Profile", "AR1Focus"))
        if (name == "ar1") NA_real_ else 0.4 else NA_real_))
    }
  }
}
# "both_empirical" is calibrated for series of 1,000 observations
add_qtm(qtm_args(rep(c(0, 1.5), each = 500) + rnorm(1000), 0.5, "gaussian_mean",
                 "both_empirical"))
for (subtests in multiscale) {
  for (name in c("change_free", "few_changes", "offset")) {
    add_qtm(qtm_args(series[[name]], if (subtests == "verzelen") 1 else 0.5, "gaussian_mean",
                     subtests))
  }
}
add_qtm(qtm_args(series$ar1, 10, "gaussian_mean", "both", cost = "ar1"))
add_qtm(qtm_args(series$few_changes, 10, "AR1", "both", rho = 0.3, ar1_profile = TRUE))
add_qtm(qtm_args(series$offset, 10, "gaussian_mean", "both", sigma2 = 1))
# messages
add_qtm(qtm_args(series$few_changes, -1, "gaussian_mean", "both"))
add_qtm(qtm_args(series$few_changes, 5, "gamma_rate", "both"))
add_qtm(qtm_args(series$few_changes, 5, "nonsense", "both"))
add_qtm(qtm_args(series$few_changes, 5, "gaussian_mean", "nonsense"))
add_qtm(qtm_args(c(1, NA, 3), 5, "gaussian_mean", "both"))

for (name in names(series)) {
  x <- series[[name]]
  add("OP", x, 6)
  add("PELT", x, 6)
  add("FPOP", x, 6)
  add("SN", x, 6L)
  add("OP_min_length", x, 6, 5L)
  add("PELT_min_length", x, 6, 5L)
  add("SN_min_length", x, 6L, 5L)
  add("QTM_both_dyadic", x, rep(10, 6))
  add("focus_valid_cpp", x, 12, TRUE)
  add("focus_valid_cpp", x, 12, FALSE)
  add("AR1_rho", x)
  add("AR1_single_change", x, 8, 0.3, 1, FALSE)
  add("AR1_single_change", x, 8, NA_real_, 1, TRUE)
  add("robust_noise_variance", x)
  add("verzelen_statistic_cpp", x, 1, 0L, TRUE)
  add("verzelen_statistic_cpp", x, 1, 200L, FALSE)
  add("consistency_sharp_statistic_cpp", x, 1, 0L, TRUE)
  add("qtm_smuce_cpp", x, 1, 1)
  add("qtm_smuce_dyadic_cpp", x, 1, 1)
  add("smuce_prefix_counts_cpp", x, 1, 1, FALSE, 1L)
  add("smuce_prefix_counts_cpp", x, 1, 1, TRUE, 3L)
  add("qtm_smuce_min_length_cpp", x, 1, 1, FALSE, 4L)
  add("qtm_smuce_min_length_cpp", x, 1, 1, TRUE, 4L)
  # the R test function is supplied by the replaying test: the Gaussian mean test at gamma 12
  add("qtm0", x, 12, "gaussian_mean_in_R", "both", TRUE)
}
add("PELT", c(1, Inf), 1)
add("SN", series$few_changes, 0L)
add("PELT_min_length", series$few_changes, 1, 0L)
add("AR1_rho", c(1, 2))

# The Gaussian mean test written in R for qtm0: the largest split gain against gamma.
gaussian_mean_in_R <- function(segment, gamma) {
  m <- length(segment)
  if (m < 2L) return(TRUE)
  s <- cumsum(segment - mean(segment))[-m]
  k <- seq_len(m - 1L)
  max(s^2 * m / (k * (m - k))) <= gamma
}

run_call <- function(call, test_fn) {
  args <- call$args
  if (call$routine == "qtm0") args[[3L]] <- test_fn
  tryCatch(do.call(.Call, c(list(paste0("_morvane_", call$routine)), args, PACKAGE = "morvane")),
           error = function(e) paste("error:", conditionMessage(e)))
}
for (i in seq_along(calls)) calls[[i]]$result <- run_call(calls[[i]], gaussian_mean_in_R)
saveRDS(list(script = "data-raw/routine_calls.R", calls = calls, test_fn = gaussian_mean_in_R), "tests/testthat/fixtures/routine_calls.rds",
        compress = "xz")
cat(sprintf("%d calls of %d routines written\n", length(calls),
            length(unique(vapply(calls, `[[`, "", "routine")))))
