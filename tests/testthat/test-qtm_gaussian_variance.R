# "gaussian_variance" under "both" and "right" runs on the pruned candidate engine, which must
# return what the candidate program returns. Oracle: literal_candidate_program with the variance
# statistic computed by brute force (helper-oracles.R, helper-gamma.R), on the series qtm()
# gives the test: centred on its median. Even lengths keep exact zeros out of these series: the
# compiled test skips a split whose part sums to zero, which the brute force counts as infinite
# (the C++ unit tests compare the two engines on zeros directly).
variance_fixture <- function(n, shape) {
  sd <- switch(shape,
    rep(1, n),                                            # change-free
    ifelse(seq_len(n) > n / 3, 3, 1) * ifelse(seq_len(n) > 2 * n / 3, 0.2, 1),  # two changes
    rep(exp(rnorm(ceiling(n / 17))), each = 17)[seq_len(n)]  # a change every 17
  )
  x <- rnorm(n) * sd
  if (shape == 1) x[sample(n, 2)] <- c(25, -30)  # outliers
  x
}

test_that("qtm's variance test agrees with the candidate program", {
  set.seed(101)
  stat <- gamma_test_statistic$gaussian_variance
  for (rep in 1:30) {
    n <- 2 * sample(c(1:6, 15, 30, 50), 1)
    x <- variance_fixture(n, rep %% 3 + 1)
    if (rep %% 4 == 0) x <- round(x, 1)  # ties
    if (rep %% 5 == 0 && n >= 10) x[c(2, n %/% 2, n - 1)] <- c(1e-4, -3e-5, 2e-4)  # near zero
    z <- x - stats::median(x)
    # ties at the median would make zeros of an even length too
    shifted <- any(z == 0)
    if (shifted) z <- z + 0.01
    gamma <- c(0.5, 1, 3, 8)[rep %% 4 + 1] * log(n + 1)
    for (rule in c("both", "right")) {
      got <- qtm_call(z, gamma, test = "gaussian_variance", subtests = rule)
      want <- literal_candidate_program(z, gamma, rule, stat)
      # qtm() centres the series itself; by default it places the changes by the variance
      # likelihood, with cost "gaussian" by least squares
      if (!shifted) {
        fit <- qtm(x, gamma = gamma, test = "gaussian_variance", subtests = rule,
                   cost = "gaussian")
        expect_identical(as.numeric(fit$changepoints), got$changepoints, info = rule)
        own <- qtm_call(z, gamma, test = "gaussian_variance", subtests = rule, cost = "variance")
        fit <- qtm(x, gamma = gamma, test = "gaussian_variance", subtests = rule)
        expect_identical(as.numeric(fit$changepoints), own$changepoints, info = rule)
        want_own <- literal_candidate_program(z, gamma, rule, stat,
                                              brute_scale_cost(z, "gaussian_variance"))
        expect_identical(own$changepoints, as.numeric(want_own$changepoints), info = rule)
        expect_equal(own$R[, 1], want_own$R[, 1], tolerance = 1e-9, info = rule)
      }
      info <- sprintf("rep %d, n %d, rule %s", rep, n, rule)
      expect_identical(got$changepoints, as.numeric(want$changepoints), info = info)
      expect_identical(got$lastIndexSet, as.numeric(want$lastIndexSet), info = info)
      expect_identical(got$nb, want$nb, info = info)
      expect_identical(got$R[, 2:3], unname(want$R[, 2:3]), info = info)
      # the costs to the rounding of their prefix sums, on the scale of the series' squares
      expect_lte(max(abs(got$R[, 1] - want$R[, 1])), 1e-9 * (1 + sum(z^2)))
    }
  }
})
