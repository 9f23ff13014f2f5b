sigma2 <- 2

# One row per subtest: the QTM options, the oracle judge (built for a series of length N), the
# thresholds (zero and negative ones included) and series lengths around where the test starts.
variant_cases <- list(
  list(subtests = "both_msl", args = list(),
       judge = function(N) penalised_scan_judge(sigma2),
       gammas = c(-1, 0, 0.6, 1.5), lengths = c(2, 3, 7, 12)),
  list(subtests = "both_ms_refined", args = list(),
       judge = function(N) penalised_scan_judge(sigma2, beta = 1, nu = 0.5, N = N),
       gammas = c(-1, 0, 0.6, 1.5), lengths = c(2, 3, 7, 12)),
  list(subtests = "both_rmin", args = list(r_min = 3L, r_min_frac = 0.1),
       judge = function(N) rmin_judge(sigma2, 3, 0.1),
       gammas = c(-1, 0, 3, 8), lengths = c(5, 6, 7, 31)),
  list(subtests = "both_rmin", args = list(r_min = 2L, r_min_frac = 0),
       judge = function(N) rmin_judge(sigma2, 2, 0),
       gammas = c(0, 3, 8), lengths = c(4, 9)),
  list(subtests = "both_focus_lil", args = list(),
       judge = function(N) focus_lil_judge(sigma2),
       gammas = c(-3, 0, 2, 6), lengths = c(2, 10, 16, 20)),
  list(subtests = "both_lengthonly", args = list(),
       judge = function(N) length_only_judge(sigma2, N),
       gammas = c(-2, -1, 0, 1), lengths = c(2, 5, 12)),
  list(subtests = "both_calibrated", args = list(calib_a = 1.2, calib_b = NA, calib_c = 3),
       judge = function(N) calibrated_judge(sigma2, 1.2, 6.208626, 3),
       gammas = c(-8, -3, 0, 4), lengths = c(9, 10, 11, 24)),
  list(subtests = "both_mosum", args = list(),
       judge = function(N) mosum_judge(sigma2),
       gammas = c(0, 3, 8), lengths = c(19, 20, 21, 40)),
  list(subtests = "both_mosum_adaptive", args = list(),
       judge = function(N) mosum_adaptive_judge(sigma2),
       gammas = c(-2, -0.5, 0, 1.5), lengths = c(19, 20, 40)),
  list(subtests = "both_mosum_sqrt", args = list(),
       judge = function(N) mosum_sqrt_judge(sigma2),
       gammas = c(-6, -2, 0, 3), lengths = c(3, 4, 8, 9, 16, 30))
)

# Noise of variance sigma2 around a mean that jumps by up to three noise units at random places.
variant_series <- function(n) {
  means <- cumsum(c(0, sample(c(-3, -1.5, 1.5, 3), 3, TRUE)))
  at <- sort(sample.int(n, 3, TRUE))
  rnorm(n, sd = sqrt(sigma2)) + means[findInterval(seq_len(n), at) + 1] * sqrt(sigma2)
}

test_that("every variant agrees with the plain-R oracle of its statistic", {
  set.seed(101)
  for (cs in variant_cases) {
    compared <- 0
    for (n in cs$lengths) {
      judge <- cs$judge(n)
      for (gamma in cs$gammas) {
        x <- variant_series(n)
        want <- both_rule_segmentation(x, gamma, judge)
        if (want$closest < 1e-8) next  # a decision within rounding of gamma
        got <- do.call(qtm_call, c(list(x, gamma, subtests = cs$subtests, sigma2 = sigma2), cs$args))
        info <- sprintf("%s, gamma = %g, x = c(%s)", cs$subtests, gamma,
                        paste(signif(x, 17), collapse = ", "))
        expect_equal(got$changepoints, as.numeric(want$ends), info = info)
        expect_equal(got$R[n, 2], want$k, info = info)
        expect_equal(got$R[n, 1], want$cost, tolerance = 1e-9, info = info)
        compared <- compared + 1
      }
    }
    expect_gt(compared, length(cs$lengths) * length(cs$gammas) / 2)
  }
})

test_that("the oracle's dynamic program matches exhaustive enumeration", {
  set.seed(7)
  for (rep in 1:6) {
    x <- variant_series(7)
    judge <- penalised_scan_judge(sigma2)
    want <- brute_segmentation(x, "both", function(seg) judge(seg, 0.3) >= 0)
    got <- both_rule_segmentation(x, 0.3, judge)
    expect_identical(got$ends, as.integer(want$ends))
    expect_equal(got$cost, want$cost)
  }
})

test_that("the centred variants decide the same on a series shifted by 1e9", {
  set.seed(23)
  # values on a grid of 1/64, so that the shifted values and their differences stay exact
  x <- round(64 * variant_series(60)) / 64
  centred <- c("both_msl", "both_ms_refined", "both_rmin", "both_focus_lil")
  for (cs in Filter(function(cs) cs$subtests %in% centred, variant_cases)) {
    for (gamma in cs$gammas) {
      run <- function(y) do.call(qtm_call, c(list(y, gamma, subtests = cs$subtests,
                                                  sigma2 = sigma2), cs$args))
      plain <- run(x)
      shifted <- run(x + 1e9)
      info <- sprintf("%s, gamma = %g", cs$subtests, gamma)
      expect_identical(shifted$nb, plain$nb, info = info)
      expect_identical(shifted$lastIndexSet, plain$lastIndexSet, info = info)
      expect_identical(shifted$R[, 2], plain$R[, 2], info = info)
      expect_identical(shifted$changepoints, plain$changepoints, info = info)
    }
  }
})

test_that("an NA calibration constant takes its default and the others stay as given", {
  set.seed(5)
  x <- variant_series(40)
  run <- function(a, b, c) qtm_call(x, -3, subtests = "both_calibrated", sigma2 = sigma2,
                                    calib_a = a, calib_b = b, calib_c = c)
  expect_identical(run(1, NA, 2), run(1, 6.208626, 2))
  expect_identical(run(NA, NaN, NA), run(1.682969, 6.208626, 4.939248))
  # the fixture is sensitive to each constant, so a wrong default would show
  expect_false(identical(run(1, 0, 2)$changepoints, run(1, 6.208626, 2)$changepoints))
  expect_false(identical(run(0, 6.208626, 4.939248)$changepoints, run(NA, NA, NA)$changepoints))
})
