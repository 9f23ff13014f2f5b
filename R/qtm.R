# The names QTM accepts and what each test needs, read from the routine's dispatch table when
# the package loads (.onLoad in R/zzz.R), so that the R layer's checks and messages cannot drift
# from it: the tests, the rules, the multiscale subtests (and the two together), the AR(1)
# tests, the tests that need sigma2 (always, or unless the variance is profiled out; besides
# every multiscale subtest) and the message for an unknown subtest; and the segment costs, with
# the tests that place their changes by their own likelihood under cost "auto" (named by test:
# gaussian_variance = "variance", gamma_rate = "rate"); and the noise scale each test's
# statistic is measured in ("variance", "deviation" or "none", named by test).
qtm_tests <- NULL
qtm_rules <- NULL
qtm_multiscale <- NULL
qtm_subtests <- NULL
qtm_ar1_tests <- NULL
qtm_sigma2_tests <- NULL
qtm_sigma2_unless_profile <- NULL
msg_subtests <- NULL
qtm_costs <- NULL
qtm_own_costs <- NULL
qtm_noise_scales <- NULL

read_qtm_names <- function(ns) {
  table <- qtm_names()
  assign("qtm_tests", table$tests, envir = ns)
  assign("qtm_rules", table$rules, envir = ns)
  assign("qtm_multiscale", table$multiscale, envir = ns)
  assign("qtm_subtests", c(table$rules, table$multiscale), envir = ns)
  assign("qtm_ar1_tests", table$ar1_tests, envir = ns)
  assign("qtm_sigma2_tests", table$sigma2_tests, envir = ns)
  assign("qtm_sigma2_unless_profile", table$sigma2_unless_profile, envir = ns)
  assign("msg_subtests", table$subtests_message, envir = ns)
  assign("qtm_costs", table$costs, envir = ns)
  assign("qtm_own_costs", table$own_costs, envir = ns)
  assign("qtm_noise_scales", table$noise_scales, envir = ns)
  # what a call with every option at its default passes to the routine, built once
  defaults <- as.list(formals(qtm))
  assign("qtm_default_options", with(defaults, qtm_routine_options(
    test, subtests, ar1_profile, quantile, cost, r_min, r_min_frac, calib_a, calib_b, calib_c,
    min_length)), envir = ns)
  assign("qtm_default_family", with(defaults, qtm_null_family(test, subtests, quantile,
                                                              ar1_profile)), envir = ns)
}
qtm_default_options <- NULL
qtm_default_family <- NULL

# The series a test sees and the noise parameters it uses: sigma2 (given, or estimated
# robustly, from the prewhitened series for the AR(1) tests) where the test or the noise scale
# of its threshold needs it; rho estimated where the AR(1) tests or cost need it; and for the
# variance test the series centred on its median, the common level that test assumes.
qtm_noise <- function(values, test, subtests, sigma2, rho, cost, ar1_profile,
                      call = sys.call(-1)) {
  n <- length(values)
  ar1_test <- any(qtm_ar1_tests == test)
  if (n >= 3L && is.na(rho) && (ar1_test || cost == "ar1")) rho <- estimate_ar1_rho(values, call)
  estimated <- is.null(sigma2) && n > 0L &&
    (any(qtm_multiscale == subtests) || any(qtm_sigma2_tests == test) ||
       any(qtm_sigma2_unless_profile == test) && !ar1_profile ||
       qtm_uses_noise_scale(test, subtests))
  if (estimated) {
    sigma2 <- if (ar1_test) ar1_innovation_sigma2(values, rho, call) else sigma2_of(values)
  }
  if (test != "gaussian_variance" || n == 0L) {
    return(list(values = values, sigma2 = sigma2, estimated = estimated, rho = rho,
                centre = NULL))
  }
  centre <- median_of(values)
  list(values = values - centre, sigma2 = sigma2, estimated = estimated, rho = rho,
       centre = centre)
}

# The routine's cost for qtm()'s: "auto" is the test's own likelihood where it has one (the
# routine's "auto" is least squares for these tests).
qtm_routine_cost <- function(cost, test) {
  own <- qtm_own_costs[test]
  if (cost == "auto" && !is.na(own)) unname(own) else cost
}

# The options of the routine but the threshold, the noise variance and rho, which are set for
# each fit.
qtm_routine_options <- function(test, subtests, ar1_profile, quantile, cost, r_min, r_min_frac,
                                calib_a, calib_b, calib_c, min_length) {
  list(test = test, subtests = subtests, ar1_profile = ar1_profile,
       quantile = as.double(quantile), cost = qtm_routine_cost(cost, test),
       r_min = as.integer(r_min), r_min_frac = as.double(r_min_frac),
       calib_a = as.double(calib_a), calib_b = as.double(calib_b),
       calib_c = as.double(calib_c), min_length = min_length)
}

qtm_method <- function(test, subtests) {
  sprintf("qtm, test \"%s\", subtests \"%s\"", test, subtests)
}
qtm_default_method <- qtm_method("gaussian_mean", "both")

qtm <- function(x, gamma = NULL, alpha = 0.05, test = "gaussian_mean", subtests = "both",
                sigma2 = NULL, rho = NA, quantile = 0.25, cost = "auto", ar1_profile = FALSE,
                r_min = 1L, r_min_frac = 0, calib_a = NA, calib_b = NA, calib_c = NA,
                na_action = "fail", noise = "auto", min_length = 1L) {
  call <- sys.call()
  series <- as_series(x, msg_data_finite, call = call,
                      na_action = check_na_action(na_action, call))
  # options at their defaults, as they mostly are, pass their checks unchanged; each is forced
  # here in the order of its check, so that forcing one fails as its check would have
  named_defaults <- identical(list(test, subtests, cost, noise), qtm_named_defaults)
  if (named_defaults) {
    model <- noise
  } else {
    test <- match_choice(test, qtm_tests, "test", "Unknown test type: '%s'.")
    subtests <- match_choice(subtests, qtm_subtests, "subtests", msg_subtests)
    cost <- match_choice(cost, qtm_costs, "cost", "Unknown cost type: '%s'.")
    model <- match_choice(noise, noise_models, "noise", msg_noise)
  }
  multiscale <- any(qtm_multiscale == subtests)
  # the multiscale variants take any finite threshold, the other tests a positive one
  check_bounded(gamma, "gamma", if (multiscale) "finite" else "positive", null_ok = TRUE)
  check_bounded(sigma2, "sigma2", "positive", null_ok = TRUE)
  number_defaults <- identical(list(rho, quantile, r_min_frac, calib_a, calib_b, calib_c,
                                   ar1_profile, r_min), qtm_number_defaults)
  if (!number_defaults) {
    check_number(rho, "rho")
    check_number(quantile, "quantile")
    check_number(r_min_frac, "r_min_frac")
    check_na_or_finite(calib_a, "calib_a")
    check_na_or_finite(calib_b, "calib_b")
    check_na_or_finite(calib_c, "calib_c")
    check_flag(ar1_profile, "ar1_profile")
    check_whole(r_min, "r_min")
  }
  m <- check_whole(min_length, "min_length", lower = 1L)
  # the options the chosen test reads, checked here with the routine's messages, before the
  # noise scale and the threshold are derived from them
  if (multiscale && test != "gaussian_mean") {
    stop_arg("multiscale subtests require test = 'gaussian_mean'", call)
  }
  if (subtests == "both_rmin") {
    if (r_min < 1L) stop_arg("'r_min' must be at least one", call)
    if (!(is.finite(r_min_frac) && r_min_frac >= 0 && r_min_frac < 0.5)) {
      stop_arg("'r_min_frac' must be finite and in [0, 0.5)", call)
    }
  }
  if ((test == "quantile" || test == "quantileExact") &&
      !(is.finite(quantile) && quantile > 0 && quantile <= 0.5)) {
    stop_arg("'quantile' must be finite and in (0, 0.5]", call)
  }
  if (any(qtm_ar1_tests == test) || cost == "ar1") check_rho(rho)

  values <- series$values
  n <- length(values)
  if (n == 0L) stop_arg(msg_data_empty, call)
  # every option at its default, as in most calls: the routine's options and the threshold's
  # family are those built at load, and the noise is the given variance
  defaults <- named_defaults && number_defaults && identical(m, 1L)
  if (defaults) {
    family <- qtm_default_family
    options <- qtm_default_options
  } else {
    tuned <- subtests == "both_rmin" && (r_min != 1L || r_min_frac != 0) ||
      subtests == "both_calibrated" && !all(is.na(c(calib_a, calib_b, calib_c)))
    family <- qtm_null_family(test, subtests, quantile, ar1_profile, tuned)
    options <- qtm_routine_options(test, subtests, ar1_profile, quantile, cost, r_min,
                                   r_min_frac, calib_a, calib_b, calib_c, m)
  }
  run <- function(judged, s2) {
    noise <- if (defaults && !is.null(s2)) {
      list(values = judged, sigma2 = s2, estimated = FALSE, rho = rho, centre = NULL)
    } else {
      qtm_noise(judged, test, subtests, s2, rho, cost, ar1_profile, call)
    }
    th <- resolve_alpha(gamma, alpha, n, family, qtm_noise_scale(test, subtests, noise$sigma2),
                        quantile, call = call)
    options$gamma <- as.double(th$gamma)
    options$sigma2 <- if (is.null(noise$sigma2)) NA_real_ else as.double(noise$sigma2)
    options$rho <- as.double(noise$rho)
    # segments of every length on the pruned engines; a minimum length on the candidate program
    result <- run_routine(QTM_options(noise$values, options), call)
    list(changepoints = result$changepoints, result = result, th = th, noise = noise)
  }
  # the noise model sets the Gaussian mean tests' scale (and winsorises for heavy tails); the
  # other tests keep the independent scale, which the AR(1) tests take of their innovations
  est <- NULL
  if (test == "gaussian_mean" && model != "iid") {
    fit <- noise_fit(values, model, run, sigma2, fixed = !is.null(gamma))
    est <- fit$noise
    fit <- fit$result
    fit$noise$estimated <- est$estimated
  } else {
    fit <- run(values, sigma2)
  }
  noise <- fit$noise
  th <- fit$th
  result <- fit$result
  tested_quantile <- if (test == "quantile" || test == "quantileExact") quantile
  new_segmentation(result, series,
                   method = if (named_defaults) qtm_default_method
                            else qtm_method(test, subtests),
                   extra = list(test = test, alpha = th$alpha, alpha_note = th$note,
                                gamma = th$gamma, sigma2 = noise$sigma2,
                                sigma2_estimated = if (!is.null(noise$sigma2)) noise$estimated,
                                centre = noise$centre,
                                quantile = tested_quantile,
                                noise = if (!is.null(est)) model, noise_model = est$model,
                                noise_rho = est$rho, judged = judged_element(est)$judged,
                                min_length = if (m > 1L) m),
                   data_name = data_label(substitute(x)), call = match.call(qtm, call))
}

# The defaults of qtm()'s option strings and numbers, in the order of their checks.
qtm_named_defaults <- unname(as.list(formals(qtm))[c("test", "subtests", "cost", "noise")])
qtm_number_defaults <- unname(as.list(formals(qtm))[c("rho", "quantile", "r_min_frac", "calib_a",
                                                      "calib_b", "calib_c", "ar1_profile",
                                                      "r_min")])
