# Shift-invariant procedures give the same answer on x and on x + c: they centre the series once
# before any sum. The series lie on a grid of 2^-10, so x + c is exact for every c used.

offset_series <- function(seed, n = 160) {
  set.seed(seed)
  levels <- rep(c(0, 3, -2, 1.5), each = n / 4)
  round((levels + rnorm(n)) * 1024) / 1024
}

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
