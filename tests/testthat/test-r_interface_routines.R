# Every R function returns its routine's result for the same options: the routine's elements
# come first, in the routine's order, unchanged; the R layer only appends.

set.seed(11)
x <- c(rnorm(25), rnorm(25, 4), rnorm(25, 1))
pass_if_flat <- function(segment, gamma) brute_max_split(segment) <= gamma
call_routine <- function(name, ...) .Call(paste0("_morvane_", name), ...)

cases <- list(
  list(routine = "QTM", ours = function() qtm(x, 9, sigma2 = 1),
       raw = function() qtm_call(x, 9)),
  list(routine = "QTM", ours = function() qtm(x, 9, subtests = "none", cost = "ar1", rho = 0.2),
       raw = function() qtm_call(x, 9, subtests = "none", cost = "ar1", rho = 0.2,
                                 sigma2 = NA_real_)),
  list(routine = "QTM", qtm = c("AR1", "right"),
       ours = function() qtm(x, 8, test = "AR1", subtests = "right", rho = 0.3, sigma2 = 2),
       raw = function() qtm_call(x, 8, test = "AR1", subtests = "right", rho = 0.3, sigma2 = 2)),
  list(routine = "QTM", qtm = c("gaussian_mean", "both_msl"),
       ours = function() qtm(x, 0.5, subtests = "both_msl", sigma2 = 1.5),
       raw = function() qtm_call(x, 0.5, subtests = "both_msl", sigma2 = 1.5)),
  list(routine = "QTM_both_dyadic", ours = function() qtm_dyadic(x, 2 * (1:6)),
       raw = function() call_routine("QTM_both_dyadic", x, as.double(2 * (1:6)))),
  list(routine = "qtm0", ours = function() qtm_custom(x, pass_if_flat, 9, "right", FALSE),
       raw = function() call_routine("qtm0", x, 9, pass_if_flat, "right", FALSE)),
  list(routine = "qtm_smuce_cpp", ours = function() smuce(x, 0.5, 1.2)$changepoints,
       raw = function() call_routine("qtm_smuce_cpp", x, 0.5, 1.2)),
  list(routine = "qtm_smuce_dyadic_cpp",
       ours = function() smuce(x, 0.5, 1.2, dyadic = TRUE)$changepoints,
       raw = function() call_routine("qtm_smuce_dyadic_cpp", x, 0.5, 1.2)),
  list(routine = "OP", ours = function() op(x, 7), raw = function() call_routine("OP", x, 7)),
  list(routine = "PELT", ours = function() pelt(x, 7),
       raw = function() call_routine("PELT", x, 7)),
  list(routine = "FPOP", ours = function() fpop(x, 7),
       raw = function() call_routine("FPOP", x, 7)),
  list(routine = "SN", ours = function() seg_neigh(x, 4),
       raw = function() call_routine("SN", x, 4L)),
  list(routine = "focus_valid_cpp", ours = function() focus_valid(x, 40, TRUE),
       raw = function() call_routine("focus_valid_cpp", x, 40, TRUE)),
  list(routine = "verzelen_statistic_cpp",
       ours = function() as.vector(verzelen_statistic(x, 1.3, 100L, FALSE)),
       raw = function() call_routine("verzelen_statistic_cpp", x, 1.3, 100L, FALSE)),
  list(routine = "consistency_sharp_statistic_cpp",
       ours = function() as.vector(consistency_sharp_statistic(x, 1.3)),
       raw = function() call_routine("consistency_sharp_statistic_cpp", x, 1.3, 0L, TRUE)),
  list(routine = "AR1_rho", ours = function() ar1_rho(x),
       raw = function() call_routine("AR1_rho", x)),
  list(routine = "AR1_single_change", ours = function() ar1_single_change(x, 3, NA, 1.1),
       raw = function() call_routine("AR1_single_change", x, 3, NA_real_, 1.1, FALSE))
)

test_that("each function returns its routine's result unchanged, with additions after it", {
  for (cs in cases) {
    ours <- cs$ours()
    raw <- cs$raw()
    if (is.list(raw)) {
      expect_identical(names(ours)[seq_along(raw)], names(raw), info = cs$routine)
      expect_identical(routine_part(ours, raw), raw, info = cs$routine)
    } else {
      expect_identical(ours, raw, info = cs$routine)
    }
  }
})

test_that("qtm defaults: gamma from alpha = 0.05 in units of sigma2, estimated robustly", {
  fit <- qtm(x)
  s2 <- robust_sigma2(x)
  expect_identical(fit$sigma2, s2)
  expect_true(fit$sigma2_estimated)
  expect_identical(fit$alpha, 0.05)
  expect_identical(routine_part(fit, qtm_call(x, fit$gamma)), qtm_call(x, fit$gamma))
  # a given sigma2 scales the same quantile and is recorded as given
  given <- qtm(x, sigma2 = 2)
  expect_equal(given$gamma, 2 * fit$gamma / s2)
  expect_false(given$sigma2_estimated)
  # at a tabled length the threshold is the tabled quantile itself
  tab <- asNamespace("morvane")$qtm_null_quantiles
  q <- tab$q[tab$family == "gaussian_mean/both" & tab$n == 100 & tab$alpha == 0.05]
  expect_equal(qtm(rnorm(100), sigma2 = 1)$gamma, q)
  # a single observation still gets a positive default threshold
  expect_identical(segment_ends(qtm(5)), 1L)
})

test_that("default thresholds make the segmentations invariant to the units of the data", {
  y <- c(rnorm(40), rnorm(30, 3), rnorm(40, -1))
  shifted <- 250 + 37 * y
  expect_identical(segment_ends(qtm(shifted)), segment_ends(qtm(y)))
  expect_identical(segment_ends(qtm(-y, subtests = "right")), segment_ends(qtm(y, subtests = "right")))
  expect_identical(segment_ends(op(shifted)), segment_ends(op(y)))
  expect_identical(segment_ends(pelt(shifted)), segment_ends(pelt(y)))
  expect_identical(segment_ends(fpop(shifted)), segment_ends(fpop(y)))
  expect_identical(segment_ends(smuce(shifted)), segment_ends(smuce(y)))
  expect_identical(segment_ends(qtm_dyadic(shifted)), segment_ends(qtm_dyadic(y)))
})

test_that("the likelihood-ratio tests' default thresholds are free of units", {
  set.seed(4)
  z <- c(rnorm(40), rnorm(40, sd = 4), rnorm(40))
  fit <- qtm(z, test = "gaussian_variance")
  expect_identical(qtm(7 * z, test = "gaussian_variance")$gamma, fit$gamma)
  expect_null(fit$sigma2)
  expect_identical(segment_ends(qtm(7 * z, test = "gaussian_variance")), segment_ends(fit))
  w <- c(rexp(40), rexp(40, 1 / 6), rexp(40))
  fit <- qtm(w, test = "gamma_rate")
  expect_identical(qtm(w / 100, test = "gamma_rate")$gamma, fit$gamma)
  expect_identical(segment_ends(qtm(w / 100, test = "gamma_rate")), segment_ends(fit))
})

test_that("robust_sigma2 ignores mean shifts and falls back sensibly on ties", {
  set.seed(3)
  noise <- rnorm(400, sd = 2)
  step <- rep(c(0, 50, -20, 80), each = 100)
  plain <- robust_sigma2(noise)
  expect_equal(plain, 4, tolerance = 0.2)
  expect_equal(robust_sigma2(noise + step), plain, tolerance = 0.05)
  expect_equal(robust_sigma2(3 * noise + 7), 9 * plain)
  # median absolute difference zero: the mean square of the differences over two
  expect_equal(robust_sigma2(c(1, 1, 1, 2, 2, 2)), 0.1)
  expect_identical(robust_sigma2(rep(4, 6)), 1)
  expect_identical(robust_sigma2(3), 1)
  expect_identical(robust_sigma2(ts(noise)), plain)
})

test_that("the AR(1) tests estimate the innovation variance from the prewhitened series", {
  y <- as.numeric(arima.sim(list(ar = 0.6), 200)) + rep(c(0, 3), each = 100)
  fit <- qtm(y, test = "AR1Focus")
  rho <- ar1_rho(y)
  expect_identical(fit$rho, rho)
  expect_identical(fit$sigma2, robust_sigma2(y[-1] - rho * y[-200]))
  expect_identical(fit$alpha, 0.05)
  expect_identical(routine_part(fit, qtm_call(y, fit$gamma, test = "AR1Focus",
                                              sigma2 = fit$sigma2)),
                   qtm_call(y, fit$gamma, test = "AR1Focus", sigma2 = fit$sigma2))
})

test_that("op, pelt and fpop default to the penalty 2 sigma2 log n", {
  for (fit in list(op(x), pelt(x), fpop(x))) {
    expect_equal(fit$penalty, 2 * robust_sigma2(x) * log(length(x)))
    expect_true(fit$sigma2_estimated)
  }
})

test_that("smuce and qtm_dyadic defaults", {
  # q from alpha = 0.05 and n (test-smuce.R checks the rate it keeps)
  fit <- smuce(x)
  expect_identical(fit$sigma2, robust_sigma2(x))
  expect_identical(fit$alpha, 0.05)
  expect_identical(fit$changepoints, .Call("_morvane_qtm_smuce_cpp", x, fit$q, fit$sigma2))
  # one default threshold, in units of sigma2, for each of the floor(log2 75) = 6 bands
  dyadic <- qtm_dyadic(x)
  expect_equal(dyadic$gamma, rep(qtm_dyadic(x, sigma2 = 1)$gamma[1] * robust_sigma2(x), 6))
  expect_identical(dyadic$alpha, 0.05)
})

test_that("seg_neigh defaults to at most ten segments", {
  expect_length(seg_neigh(x)$changepoints, 10)
  expect_length(seg_neigh(1:4)$changepoints, 4)
})

test_that("the scan statistics estimate sigma2 and record it", {
  s2 <- robust_sigma2(x)
  expect_identical(verzelen_statistic(x),
                   structure(call_routine("verzelen_statistic_cpp", x, s2, 0L, TRUE), sigma2 = s2))
  expect_identical(consistency_sharp_statistic(x),
                   structure(call_routine("consistency_sharp_statistic_cpp", x, s2, 0L, TRUE),
                             sigma2 = s2))
})

test_that("ar1_single_change defaults: gamma 2 log n, sigma2 from the prewhitened series", {
  n <- length(x)
  fit <- ar1_single_change(x)
  rho <- ar1_rho(x)
  expect_identical(fit$rho, rho)
  expect_identical(fit$sigma2, robust_sigma2(x[-1] - rho * x[-n]))
  expect_true(fit$sigma2_estimated)
  expect_identical(fit$gamma, 2 * log(n))
  expect_false(ar1_single_change(x, profile = TRUE)$sigma2_estimated)
})

test_that("qtm_custom hands its test function NA as gamma by default", {
  seen <- NULL
  qtm_custom(1:3, function(s, g) { seen <<- g; TRUE })
  expect_identical(seen, NA_real_)
})
