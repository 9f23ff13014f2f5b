test_that("QTM validates its options in order with the exact messages", {
  x <- c(1, 2, 3, 10, 11, 12)
  cases <- list(
    list(args = list(numeric(0), 1), msg = "'data' must contain at least one observation."),
    list(args = list(c(1, NA), 1), msg = "'data' must contain only finite observations."),
    list(args = list(c(1, Inf), -1), msg = "'data' must contain only finite observations."),
    list(args = list(x, 0), msg = "gamma must be finite and positive"),
    list(args = list(x, NaN), msg = "gamma must be finite and positive"),
    list(args = list(x, Inf, subtests = "both_msl"), msg = "gamma must be finite"),
    list(args = list(x, -1, subtests = "nonsense"), msg = "gamma must be finite and positive"),
    list(args = list(x, 1, test = "mean"), msg = "Unknown test type: 'mean'."),
    list(args = list(x, 1, test = "mean", cost = "l2"), msg = "Unknown test type: 'mean'."),
    list(args = list(x, 1, cost = "l2"), msg = "Unknown cost type: 'l2'."),
    list(args = list(x, 1, cost = "variance"),
         msg = "cost 'variance' requires test = 'gaussian_variance'"),
    list(args = list(x, 1, test = "gaussian_variance", cost = "rate"),
         msg = "cost 'rate' requires test = 'gamma_rate'"),
    list(args = list(x, 1, subtests = "left"),
         msg = paste0("'subtests' must be one of 'both', 'right', 'none', 'verzelen', ",
                      "'both_msl', 'both_ms_refined', 'both_focus_lil', 'both_rmin', ",
                      "'both_calibrated', 'both_correction', 'both_empirical', ",
                      "'both_lengthonly', 'both_mosum_sqrt', 'both_mosum', or ",
                      "'both_mosum_adaptive'.")),
    list(args = list(x, 1, test = "quantile", subtests = "both_msl", quantile = 0),
         msg = "multiscale subtests require test = 'gaussian_mean'"),
    list(args = list(x, 1, test = "gamma_rate", subtests = "both_mosum"),
         msg = "multiscale subtests require test = 'gaussian_mean'"),
    list(args = list(x, 1, subtests = "both_mosum", sigma2 = 0),
         msg = "sigma2 must be finite and positive"),
    list(args = list(x, 1, subtests = "both_rmin", r_min = 0L), msg = "r_min must be at least one"),
    list(args = list(x, 1, subtests = "both_rmin", r_min_frac = 0.5),
         msg = "r_min_frac must be finite and in [0, 0.5)"),
    list(args = list(x, 1, subtests = "both_rmin", r_min_frac = NaN),
         msg = "r_min_frac must be finite and in [0, 0.5)"),
    list(args = list(x, 1, test = "quantile", quantile = 0),
         msg = "quantile must be finite and in (0, 0.5]"),
    list(args = list(x, 1, test = "quantileExact", quantile = 0.6),
         msg = "quantile must be finite and in (0, 0.5]"),
    list(args = list(c(1, 0, 2), 1, test = "gamma_rate"),
         msg = "'data' must be strictly positive for test 'gamma_rate'."),
    list(args = list(x, 1, cost = "ar1", rho = 1),
         msg = "rho must be finite and strictly between -1 and 1"),
    list(args = list(x, 1, test = "AR1", rho = -1),
         msg = "rho must be finite and strictly between -1 and 1"),
    list(args = list(c(1, 1, 1, 1), 1, cost = "ar1"),
         msg = "Cannot estimate AR(1) correlation from constant or non-finite data"),
    list(args = list(c(1, 2), 1, cost = "ar1"),
         msg = "AR(1) estimation requires at least 3 observations"),
    list(args = list(c(1.7e308, -1.7e308, 1.7e308), 1),
         msg = "Unable to compute a stable center for the segment costs."),
    list(args = list(c(1e200, -1e200, 5), 1),
         msg = "The data range is too large for stable segment costs.")
  )
  for (cs in cases) {
    expect_error(do.call(qtm_call, cs$args), cs$msg, fixed = TRUE,
                 class = "Rcpp::exception", info = cs$msg)
  }
})

test_that("accepted edge values run", {
  x <- c(1, 2, 3, 10, 11, 12)
  expect_identical(qtm_call(5, 1)$changepoints, 1)
  expect_identical(qtm_call(x, 1, cost = "gaussian", rho = 5)$changepoints,
                   qtm_call(x, 1)$changepoints)
  # rho NA with the AR(1) cost is estimated from the data and gives the same run as the estimate
  est <- .Call("_morvane_AR1_rho", x)
  expect_identical(qtm_call(x, 1, cost = "ar1"), qtm_call(x, 1, cost = "ar1", rho = est))
})

test_that("the AR(1) cost segments with prewhitened values", {
  x <- c(0, 0.5, 0.2, 6, 6.3, 5.9, 6.1)
  res <- qtm_call(x, 2, cost = "ar1", rho = 0.4)
  want <- brute_segmentation(x, "both", function(s) brute_max_split(s) <= 2, 1, 0.4)
  expect_identical(res$changepoints, as.numeric(want$ends))
  expect_equal(res$R[7, 1], want$cost)
})

test_that("the robust AR(1) estimate gives the worked values and messages", {
  rho <- function(x) .Call("_morvane_AR1_rho", x)
  expect_equal(rho(c(0, 2, 1, 3, 2, 4)), -0.75)
  expect_equal(rho(c(0, 1, 0, 1, 0, 1)), -0.999)
  expect_equal(rho(c(1, 2, 3, 4)), 0.999)
  expect_error(rho(c(1, 2)), "AR(1) estimation requires at least 3 observations", fixed = TRUE)
  expect_error(rho(rep(2, 10)), "Cannot estimate AR(1) correlation from constant or non-finite data",
               fixed = TRUE)
  expect_error(rho(c(Inf, 1, Inf, 2, Inf)),
               "Cannot estimate AR(1) correlation from constant or non-finite data", fixed = TRUE)
})

test_that("the robust AR(1) estimate equals the median formula on random series", {
  set.seed(5)
  lower_median <- function(v) {
    v <- sort(v)
    c <- length(v)
    if (c %% 2 == 1) v[c %/% 2 + 1] else (v[c %/% 2 + 1] + v[c %/% 2]) / 2
  }
  for (n in c(3, 4, 5, 10, 101, 1000)) {
    x <- as.numeric(arima.sim(list(ar = 0.5), n))
    m1 <- lower_median(abs(diff(x)))
    m2 <- lower_median(abs(diff(x, lag = 2)))
    want <- min(max(m2^2 / m1^2 - 1, -0.999), 0.999)
    expect_equal(.Call("_morvane_AR1_rho", x), want, tolerance = 1e-12)
  }
})


test_that("the R layer reads the QTM names and needs from the dispatch table", {
  ns <- asNamespace("morvane")
  table <- .Call("_morvane_qtm_names")
  expect_identical(ns$qtm_tests, table$tests)
  expect_identical(ns$qtm_rules, table$rules)
  expect_identical(ns$qtm_multiscale, table$multiscale)
  expect_identical(ns$qtm_ar1_tests, table$ar1_tests)
  expect_identical(ns$qtm_sigma2_tests, table$sigma2_tests)
  expect_identical(ns$qtm_sigma2_unless_profile, table$sigma2_unless_profile)
  expect_identical(ns$msg_subtests, table$subtests_message)
  expect_identical(ns$qtm_costs, table$costs)
  expect_identical(ns$qtm_own_costs, table$own_costs)
  expect_identical(ns$qtm_noise_scales, table$noise_scales)
  expect_identical(names(table$noise_scales), table$tests)
})

test_that("every test's threshold from alpha follows the noise scale of its statistic", {
  # multiplied by 4, a series is segmented at threshold k gamma as it was at gamma, where k (1, 4
  # or 16, exactly: a power of two) is how the test's statistic scales, measured here on a grid
  # of thresholds; the threshold drawn from alpha must scale by that k, whatever noise scale the
  # dispatch table gives the test
  set.seed(34)
  base <- rep(c(0, 1.5, -0.5), c(30, 25, 35)) + rnorm(90)
  for (test in asNamespace("morvane")$qtm_tests) {
    x <- if (test == "gamma_rate") exp(base) else base
    for (rule in c("both", "right")) {
      ends <- function(y, g) qtm(y, gamma = g, test = test, subtests = rule)$changepoints
      fit <- qtm(x, test = test, subtests = rule)
      grid <- fit$gamma * 2^seq(-3, 3, by = 0.5)
      same_at <- function(k) {
        all(vapply(grid, function(g) identical(ends(4 * x, k * g), ends(x, g)), NA))
      }
      k <- Filter(same_at, c(1, 4, 16))
      info <- paste(test, rule)
      expect_length(k, 1L)
      expect_identical(qtm(4 * x, test = test, subtests = rule)$gamma / fit$gamma, k,
                       info = info)
    }
  }
})

# The fourteen positional arguments of QTM as the named list of QTM_options.
options_of <- function(args) {
  stats::setNames(args[-1L], c("gamma", "test", "subtests", "sigma2", "rho", "ar1_profile",
                               "quantile", "cost", "r_min", "r_min_frac", "calib_a", "calib_b",
                               "calib_c"))
}

test_that("QTM_options gives QTM's results and messages on every saved call of QTM", {
  saved <- readRDS(test_path("fixtures", "routine_calls.rds"))
  run <- function(routine, ...) {
    tryCatch(.Call(routine, ...), error = function(e) paste("error:", conditionMessage(e)))
  }
  calls <- Filter(function(call) call$routine == "QTM", saved$calls)
  expect_gt(length(calls), 0L)
  for (call in calls) {
    opts <- options_of(call$args)
    info <- sprintf("test %s, subtests %s", format(call$args[3L]), format(call$args[4L]))
    expect_identical(run("_morvane_QTM_options", call$args[[1L]], opts), call$result, info = info)
    # the order of the list is free, and literal and min_length select the other two routines
    expect_identical(run("_morvane_QTM_options", call$args[[1L]], rev(opts)), call$result,
                     info = info)
    expect_identical(run("_morvane_QTM_options", call$args[[1L]], c(opts, literal = TRUE)),
                     do.call(run, c("_morvane_QTM_literal", call$args)), info = info)
    expect_identical(run("_morvane_QTM_options", call$args[[1L]], c(opts, min_length = 3L)),
                     do.call(run, c("_morvane_QTM_min_length", call$args, 3L)), info = info)
  }
})

test_that("QTM_options takes the defaults of qtm() for the options it is not given", {
  x <- c(0.1, -0.3, 0.2, 4.1, 3.8, 4.2, 4.0, -0.1, 0.3, 0.0)
  defaults <- formals(qtm)
  given <- list(gamma = 2, sigma2 = 1)
  full <- c(given, list(test = defaults$test, subtests = defaults$subtests, rho = NA_real_,
                        ar1_profile = defaults$ar1_profile, quantile = defaults$quantile,
                        cost = defaults$cost, r_min = defaults$r_min,
                        r_min_frac = defaults$r_min_frac, calib_a = NA_real_,
                        calib_b = NA_real_, calib_c = NA_real_, min_length = defaults$min_length,
                        literal = FALSE))
  expect_identical(.Call("_morvane_QTM_options", x, given), .Call("_morvane_QTM_options", x, full))
  # the Gaussian mean test under "both" at gamma 2 with sigma2 1, by enumeration
  want <- brute_segmentation(x, "both", function(s) brute_max_split(s) <= 2)
  expect_identical(.Call("_morvane_QTM_options", x, given)$changepoints, as.numeric(want$ends))
  # no options: gamma is missing, which the first check of gamma refuses
  expect_error(.Call("_morvane_QTM_options", x, list()), "gamma must be finite and positive",
               fixed = TRUE)
})

test_that("QTM_options refuses a malformed list with exact messages", {
  x <- c(1, 2, 3)
  cases <- list(
    list(options = 1, msg = "'options' must be a named list"),
    list(options = NULL, msg = "'options' must be a named list"),
    list(options = list(1, 2), msg = "'options' must be a named list"),
    list(options = list(gamma = 1, tests = "gaussian_mean"),
         msg = "'options' has an element 'tests' that names no option of QTM"),
    list(options = list(gamma = 1, gamma = 2), msg = "'options' names 'gamma' twice"),
    list(options = list(gamma = c(1, 2)), msg = "Expecting a single value: [extent=2]."),
    list(options = list(gamma = 1, test = 3),
         msg = "Expecting a single string value: [type=double; extent=1].")
  )
  for (cs in cases) {
    expect_error(.Call("_morvane_QTM_options", x, cs$options), cs$msg, fixed = TRUE,
                 info = cs$msg)
  }
})
