qtm_tests <- c("gaussian_mean", "gamma_rate", "gaussian_variance", "quantile", "quantileExact",
               "varCost", "WilcoxonCost", "MedianMoodCost", "AR1", "AR1Profile", "AR1Focus")
qtm_rules <- c("both", "right", "none")
qtm_multiscale <- c("verzelen", "both_msl", "both_ms_refined", "both_focus_lil", "both_rmin",
                    "both_calibrated", "both_correction", "both_empirical", "both_lengthonly",
                    "both_mosum_sqrt", "both_mosum", "both_mosum_adaptive")
qtm_ar1_tests <- c("AR1", "AR1Profile", "AR1Focus")
msg_subtests <- paste0(
  "'subtests' must be one of 'both', 'right', 'none', 'verzelen', 'both_msl', ",
  "'both_ms_refined', 'both_focus_lil', 'both_rmin', 'both_calibrated', 'both_correction', ",
  "'both_empirical', 'both_lengthonly', 'both_mosum_sqrt', 'both_mosum', or ",
  "'both_mosum_adaptive'.")

# Default thresholds, from simulations of series without change under the rule "both" (the
# strictest of the three rules; "right" and "none" judge fewer segments and so split even
# less): about 4 log n noise variances for the mean test keep such a series in one segment in
# 90-100% of runs from n = 30 on. The AR(1) and Gaussian-variance statistics are twice a
# log-likelihood ratio, already free of the data's scale, and take 4 log n; the gamma-rate
# statistic is a log-likelihood ratio and takes half that.
qtm_default_gamma_tests <- c("gaussian_mean", "gaussian_variance", "gamma_rate", qtm_ar1_tests)

default_qtm_gamma <- function(n, test, sigma2) {
  scale <- switch(test, gaussian_mean = sigma2, gamma_rate = 0.5, 1)
  4 * log(max(n, 2)) * scale
}

qtm <- function(x, gamma = NULL, test = "gaussian_mean", subtests = "both", sigma2 = NULL,
                rho = NA, quantile = 0.5, cost = "auto", ar1_profile = FALSE, r_min = 1L,
                r_min_frac = 0, calib_a = NA, calib_b = NA, calib_c = NA) {
  call <- sys.call()
  series <- as_series(x, msg_data_finite)
  test <- match_choice(test, qtm_tests, "test", "Unknown test type: '%s'.")
  subtests <- match_choice(subtests, c(qtm_rules, qtm_multiscale), "subtests", msg_subtests)
  cost <- match_choice(cost, c("auto", "gaussian", "ar1"), "cost", "Unknown cost type: '%s'.")
  # the multiscale variants take any finite threshold, the other tests a positive one
  check_bounded(gamma, "gamma", if (subtests %in% qtm_multiscale) "finite" else "positive",
                null_ok = TRUE)
  check_bounded(sigma2, "sigma2", "positive", null_ok = TRUE)
  for (arg in c("rho", "quantile", "r_min_frac", "calib_a", "calib_b", "calib_c")) {
    check_number(get(arg), arg)
  }
  check_flag(ar1_profile, "ar1_profile")
  check_whole(r_min, "r_min")

  values <- series$values
  n <- length(values)
  multiscale <- subtests %in% qtm_multiscale
  ar1_test <- test %in% qtm_ar1_tests
  mean_rule <- test == "gaussian_mean" && !multiscale
  if (n == 0L) stop_arg(msg_data_empty, call)
  if (is.null(gamma) && (multiscale || !test %in% qtm_default_gamma_tests)) {
    stop(simpleError(sprintf(paste0(
      "'gamma' has no default for test \"%s\" with subtests \"%s\": give a threshold on the ",
      "scale of that test's statistic (see the section 'Choosing gamma' of ?qtm)"),
      test, subtests), sys.call()))
  }
  # the variance enters the multiscale tests and the AR(1) tests at a given variance, and the
  # default threshold of the plain mean test
  uses_sigma2 <- multiscale || test == "AR1Focus" || test == "AR1" && !ar1_profile
  estimated <- is.null(sigma2) && n > 0L && (uses_sigma2 || mean_rule && is.null(gamma))
  if (estimated) {
    sigma2 <- if (ar1_test) {
      run_routine(ar1_innovation_sigma2(values, rho), call)
    } else {
      sigma2_of(values)
    }
  }
  if (is.null(gamma)) gamma <- default_qtm_gamma(n, test, if (is.null(sigma2)) 1 else sigma2)

  result <- run_routine(QTM(values, as.double(gamma), test, subtests,
                  if (is.null(sigma2)) NA_real_ else as.double(sigma2), as.double(rho),
                  ar1_profile, as.double(quantile), cost, as.integer(r_min),
                  as.double(r_min_frac), as.double(calib_a), as.double(calib_b),
                  as.double(calib_c)), call)
  new_segmentation(result, series,
                   method = sprintf("qtm, test \"%s\", subtests \"%s\"", test, subtests),
                   extra = list(test = test, gamma = gamma, sigma2 = sigma2,
                                sigma2_estimated = if (!is.null(sigma2)) estimated),
                   data_name = data_label(substitute(x)), call = match.call())
}
