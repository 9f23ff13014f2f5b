# Shift-invariant procedures give the same answer on x and on x + c: they centre the series once
# before any sum. The series lie on a grid of 2^-10, so x + c is exact for every c used.

offset_series <- function(seed, n = 160) {
  set.seed(seed)
  levels <- rep(c(0, 3, -2, 1.5), each = n / 4)
  round((levels + rnorm(n)) * 1024) / 1024
}

# The two-mean split test of helper-oracles.R on the segment less its first value: exact on the grid,
# so that an R test function gives the same verdicts on x and on x + c.
shifted_gain_test <- function(seg, gamma) brute_max_split(seg - seg[1]) <= gamma

offset_cases <- list(
  "gaussian_mean both" = function(x) qtm_call(x, 4 * log(length(x)))$changepoints,
  "gaussian_mean right" = function(x) qtm_call(x, 4 * log(length(x)), subtests = "right")$changepoints,
  "gaussian_mean none" = function(x) qtm_call(x, 4 * log(length(x)), subtests = "none")$changepoints,
  "both_calibrated" = function(x) qtm_call(x, 0, subtests = "both_calibrated")$changepoints,
  "both_lengthonly" = function(x) qtm_call(x, 1, subtests = "both_lengthonly")$changepoints,
  "both_mosum_adaptive" = function(x) qtm_call(x, 2, subtests = "both_mosum_adaptive")$changepoints,
  "AR1" = function(x) qtm_call(x, 12, test = "AR1", rho = 0.3)$changepoints,
  "AR1Profile" = function(x) qtm_call(x, 12, test = "AR1Profile", rho = 0.3)$changepoints,
  "AR1Focus" = function(x) qtm_call(x, 12, test = "AR1Focus", rho = 0.3)$changepoints,
  "focus_valid" = function(x) {
    c(.Call("_morvane_focus_valid_cpp", x[1:40], 20, TRUE),
      .Call("_morvane_focus_valid_cpp", x[1:40], 20, FALSE),
      .Call("_morvane_focus_valid_cpp", x[30:50], 20, FALSE))
  },
  "qtm_dyadic" = function(x) changepoints(qtm_dyadic(x, gamma = 4 * log(length(x)))),
  "OP" = function(x) .Call("_morvane_OP", x, 2 * log(length(x)))$changepoints,
  "PELT" = function(x) {
    .Call("_morvane_PELT", x, 2 * log(length(x)))[c("changepoints", "lastIndexSet", "nb")]
  },
  "qtm0" = function(x) qtm0_call(x[1:60], 4 * log(60), shifted_gain_test, "both", TRUE)$changepoints,
  "SN" = function(x) .Call("_morvane_SN", x[1:60], 5L)$changepoints,
  "AR1_single_change" = function(x) {
    .Call("_morvane_AR1_single_change", x[1:80], 10, 0.3, 1, FALSE)$changepoint
  }
)

test_that("shift-invariant procedures ignore offsets up to 1e12", {
  for (seed in 1:3) {
    x <- offset_series(seed)
    for (name in names(offset_cases)) {
      want <- offset_cases[[name]](x)
      for (offset in c(1e6, 1e8, 1e10, 1e12)) {
        expect_identical(offset_cases[[name]](x + offset), want,
                         info = sprintf("%s, seed %d, offset %g", name, seed, offset))
      }
    }
  }
})

test_that("a constant stretch holds no split at any threshold of 0 or more", {
  for (v in c(0.1, 1 / 3, 7e10 / 3)) {
    expect_true(.Call("_morvane_focus_valid_cpp", rep(v, 3), 0, TRUE))
    expect_true(.Call("_morvane_focus_valid_cpp", rep(v, 50), 0, FALSE))
    x <- c(rep(v, 40), v + 1, rep(v, 40))
    expect_identical(qtm_call(x, 1e-300)$changepoints, c(40, 41, 81))
  }
})

# Far from 1 in either direction a sound answer is the scaled one; where the sums of squares or a
# squared segment sum overflow, the procedures built on them stop with one message, raised from
# the user's call.
test_that("extreme scales: the scaled answer, or the message for an overflowing range", {
  range_msg <- "The data range is too large for stable segment costs."
  set.seed(5)
  z <- c(rnorm(50), rnorm(50, 4))
  overflowing <- list(
    "values near 1e200 (sums of squares overflow)" = z * 1e200,
    # centred on 0 with a finite sum of squares (4e307), but a sum of 14 or more of the last
    # values squares to 1.96e308 or more
    "a step of 1e153 (a squared segment sum overflows)" = rep(c(0, 1e153), c(60, 40))
  )
  procedures <- list(
    pelt = function(x) pelt(x, penalty = 1e300),
    op = function(x) op(x, penalty = 1e300),
    seg_neigh = function(x) seg_neigh(x, 3),
    qtm_custom = function(x) qtm_custom(x, function(seg, gamma) TRUE)
  )
  for (data in names(overflowing)) {
    for (name in names(procedures)) {
      err <- tryCatch(procedures[[name]](overflowing[[data]]), error = identity)
      info <- paste(name, data, sep = ", ")
      expect_identical(conditionMessage(err), range_msg, info = info)
      expect_identical(conditionCall(err)[[1]], as.name(name), info = info)
    }
  }
  # the default penalty needs the noise variance, which overflows first
  expect_error(pelt(overflowing[[1]]), "The noise variance of the data is outside the range",
               fixed = TRUE)

  # the cost of (9e153, 8e153) is (1e153)^2 / 2 although 1.7e307^2 overflows
  pair <- c(9e153, 8e153)
  costs <- c(qtm = qtm_call(pair, 1e308)$R[2, 1],
             op = op(pair, penalty = 1e306)$costQ[2],
             pelt = pelt(pair, penalty = 1e306)$costQ[2],
             seg_neigh = seg_neigh(pair, 1)$costQ[3, 1],
             qtm_custom = qtm_custom(pair, function(seg, gamma) TRUE)$R[2, 1])
  expect_equal(costs / 5e305, rep(1, 5), tolerance = 1e-12, ignore_attr = TRUE)

  # the AR(1) coefficient from series scaled far below 1: the same estimate while the values are
  # normal doubles (scaling by 2^-1000 is exact); on subnormal values, whose few bits make a
  # lattice, a coefficient within the bounds or the estimator's message
  expect_identical(ar1_rho(z * 2^-1000), ar1_rho(z))
  expect_equal(ar1_rho(z * 1e-300), ar1_rho(z))
  for (scale in c(2^-1060, 2^-1070, 2^-1074)) {
    rho <- tryCatch(ar1_rho(z * scale), error = conditionMessage)
    if (is.character(rho)) {
      expect_identical(rho, "Cannot estimate AR(1) correlation from constant or non-finite data",
                       info = scale)
    } else {
      expect_true(is.finite(rho) && abs(rho) <= 0.999, info = scale)
    }
  }
})
