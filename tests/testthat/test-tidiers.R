# Results as data frames and likelihoods, checked against plain-R recomputation: tapply over the
# segments, lm() for the Gaussian mean model, dnorm() and dexp() for the others.

set.seed(8)
y <- c(rnorm(30, 2), rnorm(25, -1), rnorm(35, 1.5))
positive <- c(rexp(60, 1), rexp(60, 1 / 8))
wide <- c(rnorm(80), rnorm(80, sd = 4))

segment_of <- function(fit) rep(seq_along(segment_ends(fit)), diff(c(0L, segment_ends(fit))))

fits <- list(qtm = qtm(y), ts = qtm(ts(y, start = 1900)), pelt = pelt(y), smuce = smuce(y),
             variance = qtm(wide, test = "gaussian_variance"),
             rate = qtm(positive, test = "gamma_rate"),
             quantile = qtm(y, 1.5, test = "quantile"))

test_that("tidy gives one row per segment and augment one row per observation", {
  for (name in names(fits)) {
    fit <- fits[[name]]
    group <- segment_of(fit)
    tab <- tidy(fit)
    expect_identical(tab$segment, seq_along(segment_ends(fit)))
    expect_identical(tab$end, segment_ends(fit))
    expect_identical(tab$length, as.integer(tabulate(group)))
    expect_equal(tab$mean, as.vector(tapply(fit$data, group, mean)))
    expect_equal(tab$rss, as.vector(tapply(fit$data, group, function(v) sum((v - mean(v))^2))))
    expect_identical(as.data.frame(fit), tab)
    aug <- augment(fit)
    expect_identical(aug$.segment, group)
    expect_equal(aug$.fitted + aug$.resid, fit$data)
    expect_equal(aug$.fitted, tab$mean[group])
  }
  variance <- fits$variance
  # the variance test's variance is the mean square about the series' median, its common level
  expect_equal(tidy(variance)$variance,
               as.vector(tapply((variance$data - median(variance$data))^2,
                                segment_of(variance), mean)))
  expect_equal(tidy(fits$qtm)$variance, tidy(fits$qtm)$rss / tidy(fits$qtm)$length)
  # a time series brings its times
  expect_equal(augment(fits$ts)$time, as.vector(time(ts(y, start = 1900))))
  expect_identical(tidy(fits$ts)$from, 1899 + tidy(fits$ts)$start)
  expect_null(augment(fits$qtm)$time)
})

test_that("logLik is the likelihood of the segment model and is refused where there is none", {
  lm_loglik <- function(fit) logLik(lm(fit$data ~ factor(segment_of(fit))))
  for (name in c("qtm", "pelt", "smuce")) {
    fit <- fits[[name]]
    k <- length(segment_ends(fit))
    expect_equal(as.numeric(logLik(fit)), as.numeric(lm_loglik(fit)))
    expect_identical(attr(logLik(fit), "df"), 2 * k)
  }
  variance <- fits$variance
  v <- tidy(variance)$variance[segment_of(variance)]
  expect_equal(as.numeric(logLik(variance)),
               sum(dnorm(variance$data, median(variance$data), sqrt(v), log = TRUE)))
  rate <- fits$rate
  m <- tidy(rate)$mean[segment_of(rate)]
  expect_equal(as.numeric(logLik(rate)), sum(dexp(rate$data, 1 / m, log = TRUE)))
  expect_identical(attr(logLik(rate), "df"), 2 * length(segment_ends(rate)) - 1)
  for (fit in fits) expect_identical(nobs(fit), length(fit$data))

  glanced <- glance(fits$pelt)
  expect_identical(nrow(glanced), 1L)
  expect_equal(glanced$BIC, BIC(logLik(fits$pelt)))
  expect_equal(glanced$rss, sum(residuals(fits$pelt)^2))
  expect_identical(glanced$changes, length(changepoints(fits$pelt)))
  expect_true(is.na(glance(fits$quantile)$logLik))
  expect_error(logLik(fits$quantile), paste0(
    "no likelihood for a segmentation by qtm, test \"quantile\", subtests \"both\": logLik() ",
    "covers changes in a Gaussian mean, in a zero-mean Gaussian variance and in an exponential ",
    "rate"), fixed = TRUE)
  custom <- qtm_custom(y, function(s, gamma) var(s) * length(s) <= gamma, gamma = 30)
  expect_error(logLik(custom), "no likelihood for a segmentation by qtm_custom")
})

test_that("segment neighbourhood and single-change results have their own tables", {
  nb <- seg_neigh(y, 4)
  tab <- tidy(nb)
  expect_identical(tab$segments, 1:4)
  expect_equal(tab$rss, vapply(1:4, function(k) sum(residuals(nb, k)^2), 0))
  expect_identical(glance(nb)$max_segments, 4L)
  res <- ar1_single_change(y, rho = 0, sigma2 = 1)
  expect_identical(tidy(res)$changepoint, res$changepoint)
  expect_identical(tidy(res)$changed, !res$valid)
  expect_identical(glance(res)$nobs, length(y))
})
