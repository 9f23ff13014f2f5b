# Exponential data for "gamma_rate", zero-mean Gaussian data for "gaussian_variance", each with
# one change of scale somewhere.
gamma_fixture <- function(test, n) {
  scale <- ifelse(seq_len(n) > sample(0:n, 1), sample(c(0.25, 1, 4), 1), 1)
  if (test == "gamma_rate") rexp(n) * scale else rnorm(n) * sqrt(scale)
}

# with the least-squares cost ("auto" in the routine) and with the tests' own likelihood
test_that("QTM agrees with brute-force segmentation for both tests under every rule", {
  set.seed(29)
  for (test in names(gamma_test_statistic)) {
    stat <- gamma_test_statistic[[test]]
    own <- c(gaussian_variance = "variance", gamma_rate = "rate")[[test]]
    for (rep in 1:35) {
      n <- sample(1:8, 1)
      x <- gamma_fixture(test, n)
      gamma <- runif(1, 0.2, 4)
      # decisions within rounding of gamma are not informative
      stats <- unlist(lapply(seq_len(n), function(s) lapply(seq_len(n), function(e)
        if (e > s) stat(x[s:e]) else NULL)))
      if (length(stats) && min(abs(stats - gamma)) < 1e-7) next
      pass <- function(seg) stat(seg) <= gamma
      for (rule in c("none", "right", "both")) {
        got <- qtm_call(x, gamma, test = test, subtests = rule)
        want <- brute_segmentation(x, rule, pass)
        info <- sprintf("%s, x = c(%s), gamma = %g, rule %s", test,
                        paste(signif(x, 17), collapse = ", "), gamma, rule)
        expect_equal(got$changepoints, as.numeric(want$ends), info = info)
        expect_equal(got$R[n, 1], want$cost, tolerance = 1e-9, info = info)
        expect_equal(got$R[n, 2], length(want$ends), info = info)
        mine <- qtm_call(x, gamma, test = test, subtests = rule, cost = own)
        want <- brute_segmentation(x, rule, pass, seg_cost = brute_scale_cost(x, test))
        expect_equal(mine$changepoints, as.numeric(want$ends), info = paste(info, own))
        expect_equal(mine$R[n, 1], want$cost, tolerance = 1e-9, info = paste(info, own))
        # the counts and the candidates do not depend on the cost
        expect_identical(mine$R[, 2], got$R[, 2], info = paste(info, own))
        expect_identical(mine$nb, got$nb, info = paste(info, own))
      }
    }
  }
})

test_that("the tests see the scale: rescaling the data keeps the segmentation", {
  set.seed(4)
  x <- c(rexp(40), 5 * rexp(40), rexp(40))
  z <- c(rnorm(40), 3 * rnorm(40), rnorm(40))
  for (rule in c("none", "right", "both")) {
    base <- qtm_call(x, 6, test = "gamma_rate", subtests = rule)$changepoints
    expect_identical(qtm_call(x * 1e3, 6, test = "gamma_rate", subtests = rule)$changepoints,
                     base, info = rule)
    base <- qtm_call(z, 6, test = "gaussian_variance", subtests = rule)$changepoints
    expect_identical(qtm_call(-z * 7, 6, test = "gaussian_variance", subtests = rule)$changepoints,
                     base, info = rule)
  }
})

test_that("zero observations in 'gaussian_variance' never pair up in a segment", {
  cases <- list(
    list(x = c(0, 0, 0), want = c(1, 2, 3)),
    list(x = c(1.2, 0, 0, -0.7, 0, 0, 0, 2.1, -1.4), want = NULL)
  )
  for (case in cases) {
    for (rule in c("none", "right", "both")) {
      res <- qtm_call(case$x, 100, test = "gaussian_variance", subtests = rule)
      ends <- res$changepoints
      if (!is.null(case$want)) expect_identical(ends, case$want, info = rule)
      expect_identical(ends[length(ends)], length(case$x) + 0)
      # a segment of two or more zeros has statistic -Inf and fails
      starts <- c(0, ends[-length(ends)])
      only_zeros <- mapply(function(s, e) e - s >= 2 && all(case$x[(s + 1):e] == 0), starts, ends)
      expect_false(any(only_zeros), info = rule)
    }
  }
})

test_that("the tests' own costs follow a rescaling of the series, far beyond 2^200 too", {
  set.seed(41)
  x <- c(rexp(40), 5 * rexp(40), rexp(40))
  z <- c(rnorm(40), 3 * rnorm(40), rnorm(40))
  t <- seq_along(x)
  for (case in list(list(v = x, test = "gamma_rate", cost = "rate", power = 1),
                    list(v = z, test = "gaussian_variance", cost = "variance", power = 2))) {
    for (e in c(-250, -3, 260)) {
      for (rule in c("none", "right", "both")) {
        base <- qtm_call(case$v, 6, test = case$test, subtests = rule, cost = case$cost)
        scaled <- qtm_call(case$v * 2^e, 6, test = case$test, subtests = rule, cost = case$cost)
        info <- paste(case$test, e, rule)
        expect_identical(scaled$changepoints, base$changepoints, info = info)
        # len log(S / len) gains len times power e log 2
        expect_equal(scaled$R[, 1], base$R[, 1] + t * case$power * e * log(2),
                     tolerance = 1e-10, info = info)
      }
    }
  }
})
