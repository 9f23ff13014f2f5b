single_change <- function(x, gamma = 1, rho = NA_real_, sigma2 = 1, profile = FALSE) {
  .Call("_morvane_AR1_single_change", x, gamma, rho, sigma2, profile)
}

test_that("AR1_single_change agrees with the least-squares oracle on random series", {
  set.seed(21)
  for (rep in 1:30) {
    rho <- runif(1, -0.8, 0.9)
    x <- ar1_data(sample(4:40, 1), rho, jumps = sample(0:2, 1))
    profile <- rep %% 2 == 0
    sigma2 <- runif(1, 0.3, 3)
    gamma <- runif(1, 1, 20)
    got <- single_change(x, gamma, rho, sigma2, profile)
    want <- ar1_oracle(x, rho, sigma2, profile)
    info <- sprintf("rep %d, n = %d, rho = %g, profile = %s", rep, length(x), rho, profile)
    expect_equal(got$statistic, want$stat, tolerance = 1e-8, info = info)
    expect_equal(got$rss0, want$rss0, tolerance = 1e-8, info = info)
    expect_equal(got$rss1, want$rss1, tolerance = 1e-8, info = info)
    if (is.na(want$gap) || want$gap > 1e-6 * want$rss0) {
      expect_identical(got$changepoint, want$tau, info = info)
    }
    if (abs(got$statistic - gamma) > 1e-8) {
      expect_identical(got$valid, gamma >= want$stat, info = info)
    }
  }
})

test_that("AR1_single_change gives the worked results and the documented list", {
  res <- single_change(c(100, 0, 0, 0, 5), gamma = 5, rho = 0, sigma2 = 1)
  expect_identical(res, list(rho = 0, sigma2 = 1, profile_sigma = FALSE, statistic = 6.25,
                             rss0 = 75 / 4, rss1 = 12.5, changepoint = 3L, valid = FALSE))
  expect_equal(single_change(c(100, 0, 0, 0, 5), 5, 0, 1, TRUE)$statistic, 4 * log(1.5))

  # three or fewer observations: nothing to scan, valid exactly when gamma >= 0
  for (gamma in c(0, -1)) {
    short <- single_change(c(1, 5, 2), gamma, rho = 0.3)
    expect_identical(short[c("statistic", "rss0", "rss1", "changepoint", "valid")],
                     list(statistic = 0, rss0 = 0, rss1 = 0, changepoint = NA_integer_,
                          valid = gamma >= 0))
  }

  # sigma2 is not examined when the variance is profiled out, and is reported as given
  prof <- single_change(c(0, 1, 0, 5, 6, 5), 3, rho = 0.2, sigma2 = NaN, profile = TRUE)
  expect_true(is.nan(prof$sigma2))
  expect_true(is.finite(prof$statistic))

  # a perfect single-step fit of the residuals makes the profiled statistic infinite
  perfect <- single_change(c(0, 0, 0, 0, 4, 4, 4), 1e300, rho = 0.5, profile = TRUE)
  expect_identical(c(perfect$statistic, perfect$rss1), c(Inf, 0))
  expect_false(perfect$valid)

  # rho given as NA is estimated from the series
  x <- c(0.3, 1.1, -0.4, 0.9, 3.2, 4.1, 3.6, 2.9)
  expect_identical(single_change(x, 2),
                   single_change(x, 2, rho = .Call("_morvane_AR1_rho", x)))
})

test_that("AR1_single_change rejects bad rho before bad sigma2", {
  cases <- list(
    list(args = list(c(1, 2)), msg = "AR(1) estimation requires at least 3 observations"),
    list(args = list(c(1, 2, 3), rho = 1, sigma2 = 0),
         msg = "rho must be finite and strictly between -1 and 1"),
    list(args = list(c(1, 2, 3), rho = -Inf),
         msg = "rho must be finite and strictly between -1 and 1"),
    list(args = list(c(1, 2, 3), rho = 0.5, sigma2 = 0), msg = "sigma2 must be finite and positive"),
    list(args = list(c(1, 2, 3), rho = 0.5, sigma2 = Inf), msg = "sigma2 must be finite and positive")
  )
  for (cs in cases) {
    expect_error(do.call(single_change, cs$args), cs$msg, fixed = TRUE,
                 class = "Rcpp::exception", info = cs$msg)
  }
})

test_that("QTM with the exact AR(1) tests agrees with brute-force segmentation", {
  set.seed(5)
  variants <- list(list(test = "AR1", profile = FALSE), list(test = "AR1Profile", profile = TRUE))
  checked <- 0
  for (rep in 1:16) {
    n <- sample(5:8, 1)
    rho <- runif(1, -0.6, 0.8)
    x <- ar1_data(n, rho, jumps = 1)
    v <- variants[[rep %% 2 + 1]]
    sigma2 <- runif(1, 0.5, 2)
    gamma <- if (v$profile) runif(1, 1, 8) else runif(1, 0.5, 10)
    stats <- ar1_all_stats(x, rho, sigma2, v$profile)
    if (length(stats) && min(abs(stats - gamma)) < 1e-7 * (1 + gamma)) next
    pass <- ar1_pass(rho, sigma2, v$profile, gamma)
    for (rule in c("none", "right", "both")) {
      got <- qtm_call(x, gamma, test = v$test, subtests = rule, sigma2 = sigma2, rho = rho)
      want <- brute_segmentation(x, rule, pass, order = 1, rho = rho)
      info <- sprintf("x = c(%s), %s, rule %s, gamma = %g, rho = %g", paste(x, collapse = ", "),
                      v$test, rule, gamma, rho)
      expect_identical(got$changepoints, as.numeric(want$ends), info = info)
      expect_equal(got$R[n, 1], want$cost, tolerance = 1e-9, info = info)
      checked <- checked + 1
    }
  }
  expect_gt(checked, 30)
})

test_that("QTM with an AR(1) test appends rho and sigma2 and honours ar1_profile", {
  x <- c(0.2, -0.5, 0.4, 0.1, 5.3, 4.6, 5.2, 4.8, 5.5, 0.3, -0.2, 0.6)
  res <- qtm_call(x, 4, test = "AR1", rho = 0.3, sigma2 = 0.5)
  expect_named(res, c("changepoints", "lastIndexSet", "nb", "costQ", "R", "rho", "sigma2"))
  expect_identical(c(res$rho, res$sigma2), c(0.3, 0.5))
  # rho NA is estimated once from the whole series
  est <- .Call("_morvane_AR1_rho", x)
  expect_identical(qtm_call(x, 4, test = "AR1Focus"), qtm_call(x, 4, test = "AR1Focus", rho = est))
  # with ar1_profile "AR1" is "AR1Profile", and neither examines sigma2
  for (rule in c("none", "right", "both")) {
    expect_identical(qtm_call(x, 6, test = "AR1", subtests = rule, rho = 0.3, sigma2 = -1,
                              ar1_profile = TRUE),
                     qtm_call(x, 6, test = "AR1Profile", subtests = rule, rho = 0.3, sigma2 = -1))
  }
  for (test in c("AR1", "AR1Focus")) {
    expect_error(qtm_call(x, 4, test = test, rho = 0.3, sigma2 = -1),
                 "sigma2 must be finite and positive", fixed = TRUE, class = "Rcpp::exception")
  }
})

test_that("AR1Focus scales by sigma2 and keeps a segment whose best split it pruned", {
  # the whole series: exact statistic 6.25 / sigma2, FOCuS 25/12 / sigma2 (best split pruned);
  # the series has mean 0, so the test sees it unchanged (the pruning is decided at the level of
  # rounding here, which a centring shift would move)
  x <- c(79, -21, -21, -21, -16)
  run <- function(test, sigma2) {
    qtm_call(x, 1.5, test = test, subtests = "none", rho = 0, sigma2 = sigma2)$changepoints
  }
  expect_identical(run("AR1Focus", 2), 5)
  expect_identical(run("AR1", 2), c(3, 5))
  expect_identical(run("AR1Focus", 1), c(3, 5))
})

test_that("AR1Focus never needs more segments than the exact test, and is sign and shift blind", {
  set.seed(8)
  for (rep in 1:6) {
    rho <- runif(1, -0.5, 0.8)
    x <- ar1_data(80, rho, jumps = 4)
    for (rule in c("none", "right", "both")) {
      focus <- qtm_call(x, 12, test = "AR1Focus", subtests = rule, rho = rho)
      exact <- qtm_call(x, 12, test = "AR1", subtests = rule, rho = rho)
      info <- sprintf("rep %d, rule %s", rep, rule)
      expect_true(all(focus$R[, 2] <= exact$R[, 2]), info = info)
      for (y in list(-x, x + 7)) {
        other <- qtm_call(y, 12, test = "AR1Focus", subtests = rule, rho = rho)
        expect_identical(other$changepoints, focus$changepoints, info = info)
        expect_identical(other$R[, 2], focus$R[, 2], info = info)
      }
    }
  }
})

test_that("ar1_rho is the median formula on continuous series of every length", {
  # plain R: the ratio of the medians of the absolute lag-2 and lag-1 differences
  formula <- function(x) {
    ratio <- median(abs(diff(x, lag = 2L))) / median(abs(diff(x)))
    min(max(ratio^2 - 1, -0.999), 0.999)
  }
  set.seed(12)
  for (n in 3:200) {
    x <- as.numeric(arima.sim(list(ar = 0.5), n))
    expect_equal(suppressWarnings(ar1_rho(x)), formula(x), info = paste("n =", n))
  }
  # rounding to four decimals leaves continuous data continuous
  set.seed(1)
  x <- round(as.numeric(arima.sim(list(ar = 0.3), 21)), 4)
  expect_equal(ar1_rho(x), formula(x))
  expect_equal(ar1_rho(x), 0.826, tolerance = 1e-3)
})

test_that("ar1_rho averages over the lattice of rounded and count data", {
  # the ratio of the means of the smallest 80% of the absolute differences
  trimmed <- function(x) {
    scale <- function(d) mean(sort(d)[seq_len(ceiling(0.8 * length(d)))])
    ratio <- scale(abs(diff(x, lag = 2L))) / scale(abs(diff(x)))
    min(max(ratio^2 - 1, -0.999), 0.999)
  }
  set.seed(3)
  cases <- list(counts = rpois(300, 4),
                one_decimal = round(as.numeric(arima.sim(list(ar = 0.6), 400)), 1),
                short_counts = rpois(12, 2) + 0)
  for (name in names(cases)) {
    x <- cases[[name]]
    expect_equal(suppressWarnings(ar1_rho(x)), trimmed(x), info = name)
  }
})
