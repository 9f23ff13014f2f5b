# Input handling and argument checks of the R functions. These checks run before any routine,
# so they hold in every build.

# Each function with its other arguments valid.
functions <- list(
  qtm = function(x) qtm(x, 5),
  qtm_dyadic = function(x) qtm_dyadic(x, 5),
  qtm_custom = function(x) qtm_custom(x, function(s, g) TRUE),
  smuce = function(x) smuce(x, 1, 1),
  op = function(x) op(x, 1),
  pelt = function(x) pelt(x, 1),
  fpop = function(x) fpop(x, 1),
  seg_neigh = function(x) seg_neigh(x, 2),
  focus_valid = function(x) focus_valid(x, 1),
  verzelen_statistic = function(x) verzelen_statistic(x, 1),
  consistency_sharp_statistic = function(x) consistency_sharp_statistic(x, 1),
  ar1_rho = function(x) ar1_rho(x),
  ar1_single_change = function(x) ar1_single_change(x, 1, 0, 1),
  robust_sigma2 = function(x) robust_sigma2(x)
)

test_that("non-numeric data are refused with a message naming the argument", {
  bad <- list(list(value = c("1", "2"), what = "a character vector"),
              list(value = c(TRUE, FALSE), what = "a logical vector"),
              list(value = list(1, 2), what = "a list"),
              list(value = factor(c(1, 2)), what = "a factor"),
              list(value = data.frame(a = 1:3), what = "a data.frame"),
              list(value = matrix(1:4, 2), what = "a matrix"),
              list(value = ts(matrix(1:6, 3)), what = "a multivariate time series"),
              list(value = NULL, what = "NULL"))
  for (name in names(functions)) {
    for (b in bad) {
      expect_error(functions[[name]](b$value),
                   paste("'x' must be a numeric vector or a univariate time series, not", b$what),
                   fixed = TRUE, info = paste(name, b$what))
    }
  }
})

test_that("NA, NaN and infinite observations are refused with a message naming 'x'", {
  for (name in names(functions)) {
    for (v in c(NA, NaN, Inf, -Inf)) {
      expect_error(functions[[name]](c(1, 2, v, 4)), "'x' must contain only finite observations.",
                   fixed = TRUE, info = paste(name, v))
    }
  }
  # the routines that check the series themselves name their own argument
  own <- list(QTM = function(y) qtm_call(y, 1),
              QTM_both_dyadic = function(y) .Call("_morvane_QTM_both_dyadic", y, 1),
              verzelen_statistic_cpp = function(y) .Call("_morvane_verzelen_statistic_cpp", y, 1, 0L, TRUE),
              qtm_smuce_cpp = function(y) .Call("_morvane_qtm_smuce_cpp", y, 1, 1))
  words <- list(QTM = "'data' must contain only finite observations.",
                QTM_both_dyadic = "'data' must contain only finite observations.",
                verzelen_statistic_cpp = "'data' must contain finite observations and be nonempty.",
                qtm_smuce_cpp = "y must contain only finite values")
  for (routine in names(own)) {
    expect_identical(error_message(own[[routine]](c(1, NA, 3))), words[[routine]])
  }
})

test_that("integer vectors and ts objects give the same results as doubles", {
  y <- c(3L, 4L, 3L, 5L, 4L, 12L, 13L, 11L, 12L, 14L)
  ref <- qtm(as.double(y), 6)
  for (input in list(y, ts(y, start = 1900), ts(as.double(y), frequency = 4, start = c(2000, 2)))) {
    fit <- qtm(input, 6)
    expect_identical(unclass(fit)[1:5], unclass(ref)[1:5])
  }
  expect_identical(focus_valid(y, 20), focus_valid(as.double(y), 20))
  expect_identical(ar1_rho(y), ar1_rho(as.double(y)))
})

test_that("arguments are checked with messages naming them", {
  y <- c(1, 2, 3, 10, 11, 12)
  f <- function(s, g) TRUE
  cases <- list(
    list(quote(qtm(y, "1")), "'gamma' must be a single number or NULL"),
    list(quote(qtm(y, c(1, 2))), "'gamma' must be a single number or NULL"),
    list(quote(qtm(y, 1, sigma2 = "a")), "'sigma2' must be a single number or NULL"),
    list(quote(qtm(y, 1, rho = "0.5")), "'rho' must be a single number"),
    list(quote(qtm(y, 1, quantile = 1:2)), "'quantile' must be a single number"),
    list(quote(qtm(y, 1, calib_b = "x")), "'calib_b' must be a single number"),
    list(quote(qtm(y, 1, ar1_profile = NA)), "'ar1_profile' must be TRUE or FALSE"),
    list(quote(qtm(y, 1, r_min = 1.5)), "'r_min' must be a single whole number"),
    list(quote(qtm(y, 1, test = 2)), "'test' must be a single string"),
    list(quote(qtm(y, 1, test = "mean")), "Unknown test type: 'mean'."),
    list(quote(qtm(y, 1, cost = "l2")), "Unknown cost type: 'l2'."),
    list(quote(qtm(y, 1, cost = "a")), "'cost' = \"a\" is ambiguous: it could be \"auto\", \"ar1\""),
    list(quote(qtm(y, subtests = "both_calibrated", calib_a = 2)),
         "'alpha' has no simulated thresholds for these settings: give 'gamma'"),
    list(quote(qtm_dyadic(y, "a")), "'gamma' must be a numeric vector or NULL"),
    list(quote(qtm_custom(y, "f")), "'test' must be a function, not a character vector"),
    list(quote(qtm_custom(y, f, 1:2)), "'gamma' must be a single number"),
    list(quote(qtm_custom(y, f, 1, "Both")),
         "Invalid value for 'subtests'. Must be 'both', 'right', or 'none'."),
    list(quote(qtm_custom(y, f, 1, pruning = "yes")), "'pruning' must be TRUE or FALSE"),
    list(quote(smuce(y, q = "1")), "'q' must be a single number or NULL"),
    list(quote(smuce(y, dyadic = 1)), "'dyadic' must be TRUE or FALSE"),
    list(quote(op(y, penalty = "1")), "'penalty' must be a single number or NULL"),
    list(quote(op(numeric(0))), "'x' must contain at least one observation."),
    list(quote(pelt(integer(0), 1)), "'x' must contain at least one observation."),
    list(quote(seg_neigh(y, 0)), "'max_segments' must be a single whole number of at least 1"),
    list(quote(seg_neigh(y, 2.5)), "'max_segments' must be a single whole number of at least 1"),
    list(quote(seg_neigh(numeric(0))), "'x' must contain at least one observation."),
    list(quote(focus_valid(y)), "'gamma' must be given: a single number"),
    list(quote(focus_valid(y, 1, every_prefix = NULL)), "'every_prefix' must be TRUE or FALSE"),
    list(quote(verzelen_statistic(y, N = 2.5)), "'N' must be a single whole number"),
    list(quote(consistency_sharp_statistic(y, use_bound = "no")), "'use_bound' must be TRUE or FALSE"),
    list(quote(ar1_single_change(y, profile = 1)), "'profile' must be TRUE or FALSE"),
    list(quote(ar1_single_change(y, rho = "a")), "'rho' must be a single number")
  )
  for (cs in cases) {
    err <- tryCatch(eval(cs[[1]]), error = function(e) e)
    expect_s3_class(err, "error")
    expect_true(startsWith(conditionMessage(err), cs[[2]]), info = deparse(cs[[1]]))
    # reported against the user's call, as R's own functions do
    expect_identical(conditionCall(err)[[1]], cs[[1]][[1]], info = deparse(cs[[1]]))
  }
})

test_that("test and subtests names resolve by unique prefix; exact names win, ambiguity is refused", {
  resolve <- function(value, choices) morvane:::match_choice(value, choices, "test", "unknown %s")
  tests <- morvane:::qtm_tests
  subtests <- c(morvane:::qtm_rules, morvane:::qtm_multiscale)
  resolved <- list(
    list("quantile", tests, "quantile"), list("quantileE", tests, "quantileExact"),
    list("AR1", tests, "AR1"), list("AR1P", tests, "AR1Profile"), list("AR1F", tests, "AR1Focus"),
    list("gaussian_m", tests, "gaussian_mean"), list("gaussian_v", tests, "gaussian_variance"),
    list("Wil", tests, "WilcoxonCost"), list("Med", tests, "MedianMoodCost"),
    list("both", subtests, "both"), list("r", subtests, "right"), list("n", subtests, "none"),
    list("v", subtests, "verzelen"), list("both_mosum", subtests, "both_mosum"),
    list("both_mosum_s", subtests, "both_mosum_sqrt"), list("both_ms_", subtests, "both_ms_refined"))
  for (r in resolved) expect_identical(resolve(r[[1]], r[[2]]), r[[3]], info = r[[1]])
  ambiguous <- list(list("quant", tests), list("AR", tests), list("g", tests), list("gaussian", tests),
                    list("b", subtests), list("both_", subtests), list("both_mosum_", subtests),
                    list("both_m", subtests))
  for (a in ambiguous) {
    expect_error(resolve(a[[1]], a[[2]]), "is ambiguous", info = a[[1]])
  }
  # no case folding and no empty prefix
  expect_error(resolve("Both", subtests), "unknown Both", fixed = TRUE)
  expect_error(resolve("", subtests), "unknown ", fixed = TRUE)
  # the resolved name reaches the routine
  expect_identical(unclass(qtm(c(1, 2, 8, 9), 1, test = "gaussian_m", subtests = "r"))[1:5],
                   unclass(qtm(c(1, 2, 8, 9), 1, test = "gaussian_mean", subtests = "right"))[1:5])
})
