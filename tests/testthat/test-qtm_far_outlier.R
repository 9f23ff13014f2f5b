# Two-phase series, one value 1e9 to 1e12 times the noise and then ordinary noise: every later
# prefix sum of the values (and of their squares) is dominated by the far value, so any bound
# that takes the rounding of a part's sum relative to the part, while its sum is read as a
# difference of two large prefix sums, decides wrongly. Oracle: the literal candidate program
# (or the scans' queue) of the same call, table for table.

far_outlier_cases <- list(
  list(test = "gaussian_mean", subtests = "both", gamma = 9),
  list(test = "gaussian_mean", subtests = "right", gamma = 9),
  list(test = "gaussian_variance", subtests = "both", gamma = 8),
  list(test = "gaussian_variance", subtests = "right", gamma = 8),
  list(test = "gamma_rate", subtests = "both", gamma = 6),
  list(test = "gamma_rate", subtests = "right", gamma = 6),
  list(test = "AR1", subtests = "both", gamma = 9),
  list(test = "AR1Profile", subtests = "right", gamma = 12),
  list(test = "AR1Focus", subtests = "both", gamma = 9),
  list(test = "AR1Focus", subtests = "right", gamma = 9),
  list(test = "gaussian_mean", subtests = "both_focus_lil", gamma = 3),
  list(test = "gaussian_mean", subtests = "both_calibrated", gamma = 3),
  list(test = "gaussian_mean", subtests = "both_lengthonly", gamma = 3),
  list(test = "gaussian_mean", subtests = "both_msl", gamma = 3.3),
  list(test = "gaussian_mean", subtests = "both_ms_refined", gamma = 3),
  list(test = "gaussian_mean", subtests = "both_rmin", gamma = 20),
  list(test = "gaussian_mean", subtests = "both_mosum", gamma = 12),
  list(test = "gaussian_mean", subtests = "both_mosum_adaptive", gamma = 2.5),
  list(test = "gaussian_mean", subtests = "verzelen", gamma = 3),
  list(test = "gaussian_mean", subtests = "both_correction", gamma = 3)
)

far_outlier_series <- function(n, size, positive) {
  x <- rnorm(n)
  if (n > 20) x <- x + rep(c(0, 1.5), c(n %/% 2, n - n %/% 2))  # and a small shift
  if (positive) x <- abs(x) + 0.05
  where <- sample(c(1, 1, 2, n %/% 3), 1)
  x[where] <- size * if (positive) 1 else sample(c(-1, 1), 1)
  x
}

test_that("a far outlier before ordinary noise: every pruned engine gives the literal tables", {
  set.seed(2041)
  for (cs in far_outlier_cases) {
    for (rep in 1:5) {
      n <- sample(c(3, 30:160), 1)
      size <- 10^runif(1, 9, 12)
      x <- far_outlier_series(n, size, cs$test == "gamma_rate")
      if (rep == 5) x <- round(x, 1)  # ties
      gamma <- cs$gamma * runif(1, 0.8, 1.2)
      got <- qtm_call(x, gamma, cs$test, cs$subtests, sigma2 = 1, rho = 0.3)
      want <- qtm_call(x, gamma, cs$test, cs$subtests, sigma2 = 1, rho = 0.3, literal = TRUE)
      expect_identical(got, want, info = sprintf("%s/%s, n = %d, size %.3g, rep %d", cs$test,
                                                 cs$subtests, n, size, rep))
    }
  }
})

test_that("the variance test beside a value 3e9 times the noise rejects what the literal one does", {
  x <- c(3e9, 0.41, 0.03, 0.42, -1.1, 1.12, -0.02, 1.75, 0.17, -1.27, 1.42, -0.02, -1.08, -0.41,
         -0.61, -0.1, 1.34, 0.53, -0.34, -0.81, 0.05, -0.18, -0.47, 0.11, 0.63, 0.19, 1.26, -0.73,
         -1.52, 0.63, 1.43, -0.68, -1.09, -1.36, 0.09, -1.94, 0.85, 1.46, -0.38, -0.32, 0.29, 0.88,
         -0.17, -0.11, 0.61, -0.7, -0.38, -0.19)
  want <- qtm_call(x, 8, "gaussian_variance", "both", rho = NA_real_, quantile = 0.25,
                   literal = TRUE)
  # the segment of observations 29..48 has the ratio 8.047 > 8
  expect_identical(want$changepoints, c(29, 48))
  for (gamma in c(7.7, 7.9, 8, 8.04, 8.06)) {
    expect_identical(qtm_call(x, gamma, "gaussian_variance", "both"),
                     qtm_call(x, gamma, "gaussian_variance", "both", literal = TRUE),
                     info = gamma)
  }
})
