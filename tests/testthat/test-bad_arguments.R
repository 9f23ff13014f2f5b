# Bad arguments of every exported function, with the exact message each gives. Every error is
# raised from the user's call and names the argument as the user passed it, whether the check is
# made in R or in the compiled routine.

test_that("bad arguments give these messages, from the user's call", {
  y <- c(1, 2, 3, 10, 11, 12, 11, 10)
  f <- function(s, g) TRUE
  answer <- function(value) function(s, g) value
  table <- list(
    # qtm
    list(quote(qtm(Nile, sigma2 = -1)), "'sigma2' must be a finite positive number or NULL, not -1"),
    list(quote(qtm(y, sigma2 = 0)), "'sigma2' must be a finite positive number or NULL, not 0"),
    list(quote(qtm(y, sigma2 = NA)), "'sigma2' must be a finite positive number or NULL, not NA"),
    list(quote(qtm(y, NA)), "'gamma' must be a finite positive number or NULL, not NA"),
    list(quote(qtm(y, NaN)), "'gamma' must be a finite positive number or NULL, not NaN"),
    list(quote(qtm(y, -1)), "'gamma' must be a finite positive number or NULL, not -1"),
    list(quote(qtm(y, 0)), "'gamma' must be a finite positive number or NULL, not 0"),
    list(quote(qtm(y, Inf)), "'gamma' must be a finite positive number or NULL, not Inf"),
    list(quote(qtm(y, NA, subtests = "both_msl", sigma2 = 1)),
         "'gamma' must be a finite number or NULL, not NA"),
    list(quote(qtm(numeric(0))), "'x' must contain at least one observation."),
    list(quote(qtm(y, 1, test = "AR1", rho = 2)),
         "'rho' must be finite and strictly between -1 and 1"),
    list(quote(qtm(y, 1, test = "quantile", quantile = 0.7)),
         "'quantile' must be finite and in (0, 0.5]"),
    list(quote(qtm(y, 1, subtests = "both_rmin", r_min = 0, sigma2 = 1)),
         "'r_min' must be at least one"),
    list(quote(qtm(c(1, 0, 2), 1, test = "gamma_rate")),
         "'x' must be strictly positive for test 'gamma_rate'."),
    list(quote(qtm(c(1, 1, 1, 1), 1, test = "AR1")),
         "Cannot estimate AR(1) correlation from constant or non-finite data"),
    # options the chosen test reads are checked before the threshold is derived from them
    list(quote(qtm(y, test = "quantile", quantile = NA)),
         "'quantile' must be finite and in (0, 0.5]"),
    list(quote(qtm(y, subtests = "both_rmin", r_min_frac = NA)),
         "'r_min_frac' must be finite and in [0, 0.5)"),
    list(quote(qtm(y, test = "gamma_rate", subtests = "verzelen")),
         "multiscale subtests require test = 'gaussian_mean'"),
    list(quote(qtm(y, subtests = "both_calibrated", calib_a = Inf)),
         "'calib_a' must be a finite number or NA, not Inf"),
    list(quote(qtm(y, 1, subtests = "both_calibrated", calib_c = -Inf)),
         "'calib_c' must be a finite number or NA, not -Inf"),
    list(quote(qtm(y, test = "AR1", rho = Inf)),
         "'rho' must be finite and strictly between -1 and 1"),
    # focus_valid
    list(quote(focus_valid(numeric(0), 1)), "'x' must contain at least one observation."),
    # qtm_dyadic
    list(quote(qtm_dyadic(y, NA_real_)), "'gamma' values must be finite and positive, not NA"),
    list(quote(qtm_dyadic(y, c(1, -1, 2))), "'gamma' values must be finite and positive, not -1"),
    list(quote(qtm_dyadic(y, c(1, 2))), "'gamma' must contain one value per dyadic length band."),
    list(quote(qtm_dyadic(y, sigma2 = -1)),
         "'sigma2' must be a finite positive number or NULL, not -1"),
    list(quote(qtm_dyadic(y, sigma2 = NaN)),
         "'sigma2' must be a finite positive number or NULL, not NaN"),
    list(quote(qtm_dyadic(numeric(0))), "'x' must contain at least one observation."),
    # qtm_custom: the test's answer must be one logical value
    list(quote(qtm_custom(y, answer(0.3))),
         "'test' must return a single TRUE, FALSE or NA, not a double vector of length 1."),
    list(quote(qtm_custom(y, answer(NaN))),
         "'test' must return a single TRUE, FALSE or NA, not a double vector of length 1."),
    list(quote(qtm_custom(y, answer(2L))),
         "'test' must return a single TRUE, FALSE or NA, not an integer vector of length 1."),
    list(quote(qtm_custom(y, answer(NULL))),
         "'test' must return a single TRUE, FALSE or NA, not NULL."),
    list(quote(qtm_custom(y, answer(c(TRUE, FALSE)))),
         "'test' must return a single TRUE, FALSE or NA, not a logical vector of length 2."),
    list(quote(qtm_custom(y, answer("yes"))),
         "'test' must return a single TRUE, FALSE or NA, not a character vector of length 1."),
    list(quote(qtm_custom(numeric(0), f)), "'x' must contain at least one observation."),
    # smuce
    list(quote(smuce(y, q = NA)), "'q' must be a finite number of at least 0 or NULL, not NA"),
    list(quote(smuce(y, q = -1)), "'q' must be a finite number of at least 0 or NULL, not -1"),
    list(quote(smuce(y, q = Inf)), "'q' must be a finite number of at least 0 or NULL, not Inf"),
    list(quote(smuce(y, sigma2 = -1)), "'sigma2' must be a finite positive number or NULL, not -1"),
    list(quote(smuce(y, sigma2 = 0)), "'sigma2' must be a finite positive number or NULL, not 0"),
    list(quote(smuce(numeric(0))), "'x' must contain at least one observation."),
    # op and pelt
    list(quote(op(y, penalty = NA)), "'penalty' must be a finite number of at least 0 or NULL, not NA"),
    list(quote(op(y, penalty = -1)), "'penalty' must be a finite number of at least 0 or NULL, not -1"),
    list(quote(op(y, penalty = Inf)),
         "'penalty' must be a finite number of at least 0 or NULL, not Inf"),
    list(quote(op(Nile, sigma2 = -5)), "'sigma2' must be a finite positive number or NULL, not -5"),
    list(quote(pelt(y, penalty = NA)),
         "'penalty' must be a finite number of at least 0 or NULL, not NA"),
    list(quote(pelt(y, penalty = NaN)),
         "'penalty' must be a finite number of at least 0 or NULL, not NaN"),
    list(quote(pelt(Nile, sigma2 = -5)), "'sigma2' must be a finite positive number or NULL, not -5"),
    list(quote(pelt(Nile, sigma2 = 0)), "'sigma2' must be a finite positive number or NULL, not 0"),
    # seg_neigh
    list(quote(seg_neigh(y, NA)), "'max_segments' must be a single whole number of at least 1"),
    list(quote(seg_neigh(y, 0)), "'max_segments' must be a single whole number of at least 1"),
    list(quote(seg_neigh(y, -1)), "'max_segments' must be a single whole number of at least 1"),
    list(quote(seg_neigh(numeric(0))), "'x' must contain at least one observation."),
    # focus_valid
    list(quote(focus_valid(y, NA)), "'gamma' must be a finite positive number, not NA"),
    list(quote(focus_valid(y, NaN)), "'gamma' must be a finite positive number, not NaN"),
    list(quote(focus_valid(y, -1)), "'gamma' must be a finite positive number, not -1"),
    list(quote(focus_valid(y, 0)), "'gamma' must be a finite positive number, not 0"),
    list(quote(focus_valid(y, Inf)), "'gamma' must be a finite positive number, not Inf"),
    # the scan statistics
    list(quote(verzelen_statistic(y, sigma2 = -1)),
         "'sigma2' must be a finite positive number or NULL, not -1"),
    list(quote(verzelen_statistic(y, sigma2 = NA)),
         "'sigma2' must be a finite positive number or NULL, not NA"),
    list(quote(verzelen_statistic(y, N = 3)), "'N' must be 0 or at least the length of 'x'."),
    list(quote(verzelen_statistic(numeric(0))), "'x' must contain at least one observation."),
    list(quote(consistency_sharp_statistic(y, sigma2 = 0)),
         "'sigma2' must be a finite positive number or NULL, not 0"),
    list(quote(consistency_sharp_statistic(y, N = -1)),
         "'N' must be 0 or at least the length of 'x'."),
    # ar1_rho and ar1_single_change
    list(quote(ar1_rho(c(1, 2))), "AR(1) estimation requires at least 3 observations"),
    list(quote(ar1_rho(rep(1, 10))),
         "Cannot estimate AR(1) correlation from constant or non-finite data"),
    list(quote(ar1_single_change(y, gamma = NA)),
         "'gamma' must be a finite positive number or NULL, not NA"),
    list(quote(ar1_single_change(y, gamma = -1)),
         "'gamma' must be a finite positive number or NULL, not -1"),
    list(quote(ar1_single_change(y, sigma2 = -1)),
         "'sigma2' must be a finite positive number or NULL, not -1"),
    list(quote(ar1_single_change(y, rho = 1)), "'rho' must be finite and strictly between -1 and 1"),
    list(quote(ar1_single_change(y, rho = Inf)),
         "'rho' must be finite and strictly between -1 and 1"),
    list(quote(ar1_single_change(c(1, 2))), "AR(1) estimation requires at least 3 observations"),
    # robust_sigma2
    list(quote(robust_sigma2(c(1, NA))), "'x' must contain only finite observations.")
  )
  for (cs in table) {
    err <- tryCatch({ eval(cs[[1]]); NULL }, error = function(e) e)
    info <- deparse(cs[[1]])
    expect_s3_class(err, "simpleError")
    expect_identical(conditionMessage(err), cs[[2]], info = info)
    expect_identical(conditionCall(err), cs[[1]], info = info)
  }
})

test_that("seg_neigh lowers max_segments to the number of observations", {
  x <- c(1, 2, 8, 9, 4)
  fit <- seg_neigh(x, 1e5)
  expect_length(fit$changepoints, 5)
  expect_identical(dim(fit$costQ), c(6L, 5L))
  expect_identical(unclass(fit)[1:4], unclass(seg_neigh(x, 5))[1:4])
  # 50 observations and 100000 segments once needed about 20 GB
  expect_length(seg_neigh(rnorm(50), max_segments = 1e5)$changepoints, 50)
  # beyond R's integers too
  expect_identical(unclass(seg_neigh(x, 1e10))[1:4], unclass(seg_neigh(x, 5))[1:4])
  expect_identical(unclass(seg_neigh(x, Inf))[1:4], unclass(seg_neigh(x, 5))[1:4])
  expect_error(seg_neigh(x, 2.5), "'max_segments' must be a single whole number of at least 1",
               fixed = TRUE)
})

test_that("a segment neighbourhood too large for the memory ends with an error before it starts", {
  # the tables alone: (n + 1) max_segments cells of 24 bytes
  err <- tryCatch(seg_neigh(rnorm(2e5), 2e5), error = function(e) e)
  expect_identical(conditionCall(err), quote(seg_neigh(rnorm(2e5), 2e5)))
  expect_match(conditionMessage(err), paste0(
    "^'max_segments' is too large: the segment neighbourhood would need [0-9.]+ GB, more than ",
    "the [0-9.]+ GB of memory available\\.$"))
  # the routine counts the K (K + 1) / 2 segment ends too: 8 * 10^14 bytes for K = 2 * 10^7,
  # where the tables of one observation take 1 GB
  msg <- error_message(.Call("_morvane_SN", 1, 20000000L))
  expect_match(msg, "^'K' is too large: the segment neighbourhood would need [0-9.]+ GB")
  expect_gt(as.numeric(sub("^.* would need ([0-9.]+) GB.*$", "\\1", msg)), 8e5)
})

test_that("errors of compiled code get the user's call and argument names", {
  # straight from the routines the names are the routines' own, with no call of the user's
  for (routine in c("_morvane_OP", "_morvane_PELT")) {
    for (beta in c(NA_real_, Inf, -Inf)) {
      expect_identical(error_message(.Call(routine, c(1, 2), beta)), "'beta' must be finite.")
    }
  }
  expect_identical(error_message(.Call("_morvane_PELT", c(1, NA), 1)),
                   "'data' must contain only finite observations.")
  # an error of the test function of qtm_custom reaches the user unchanged
  raised <- simpleError("my own", quote(probe()))
  expect_identical(tryCatch(qtm_custom(c(1, 2, 3), function(s, g) stop(raised)),
                            error = function(e) e), raised)
  # the session goes on: the next calls work
  expect_identical(segment_ends(op(c(1, 1, 9, 9), 1)), c(2L, 4L))
})
