# The noise models of the default scale: the estimators against plain R formulas, the
# false-alarm rate of the default on small seeded cells, and the check of the noise model.
ns <- asNamespace("morvane")

ar1_noise <- function(n, rho) {
  e <- rnorm(n)
  e[1L] <- e[1L] / sqrt(1 - rho^2)
  as.numeric(stats::filter(e, rho, method = "recursive"))
}

estimator_series <- function() {
  set.seed(11)
  list(iid = rnorm(300), ar = ar1_noise(400, 0.5), steps = rep(c(0, 4, -2), each = 60) +
         rnorm(180), t3 = rt(250, 3), short = c(0.3, -1.2, 2.5, 0.1, 0.9),
       integers = as.double(rpois(200, 3)))
}

# rho = 1 + 2 r, r the lag-1 autocorrelation of the differences clipped at 3 MADs
plain_rho <- function(x) {
  d <- diff(x)
  s <- 3 * mad(d)
  d <- pmin(pmax(d, -s), s)
  min(max(1 + 2 * sum(d[-1] * d[-length(d)]) / sum(d^2), -0.999), 0.999)
}

test_that("the independent and long-run variances follow their formulas", {
  for (name in names(estimator_series())) {
    x <- estimator_series()[[name]]
    iid <- (mad(diff(x)) / sqrt(2))^2
    rho <- plain_rho(x)
    expect_equal(as.numeric(noise_sigma2(x, "iid")), iid, info = name)
    expect_equal(ns$noise_rho(x), rho, info = name)
    expect_equal(as.numeric(noise_sigma2(x, "lrv")), iid * max(1, (1 + rho) / (1 - rho)^2),
                 info = name)
    expect_equal(attr(noise_sigma2(x, "lrv"), "rho"), rho, info = name)
  }
  # AR(0.5): the long-run variance is 1 / (1 - 0.5)^2 = 4 for unit innovations
  set.seed(2)
  expect_equal(as.numeric(noise_sigma2(ar1_noise(2e5, 0.5))), 4, tolerance = 0.05)
  expect_equal(as.numeric(noise_sigma2(rnorm(2e5))), 1, tolerance = 0.03)
})

test_that("winsorising clips at 3 MADs about the running median and about segment medians", {
  set.seed(5)
  x <- c(rnorm(100), rnorm(80, 5)) + c(rep(0, 50), 30, rep(0, 129))
  centre <- runmed(x, 11, endrule = "median")
  clip <- 3 * mad(x - centre)
  w <- ns$winsorise(x)
  expect_equal(w$values, pmin(pmax(x, centre - clip), centre + clip))
  expect_lt(w$values[51], 10)
  # half mean squares of lag-k differences up to 3 clips, then the long-run sum over 10 lags
  v <- vapply(1:11, function(k) {
    d <- w$values[(k + 1):180] - w$values[1:(180 - k)]
    d <- d[abs(d) <= 3 * w$clip]
    mean(d^2) / 2
  }, 0)
  scales <- ns$winsorised_sigma2(w$values, w$clip)
  expect_equal(scales$local, v[1])
  expect_equal(scales$lrv, max(v[1], v[11] + 2 * sum(v[11] - v[1:10])))
  # about the medians of the segments 1..100 and 101..180
  med <- rep(c(median(x[1:100]), median(x[101:180])), c(100, 80))
  clip2 <- 3 * mad(x - med, center = 0)
  y <- pmin(pmax(x, med - clip2), med + clip2)
  seg <- ns$winsorise_segments(x, c(100L, 180L))
  expect_equal(seg$values, y)
  expect_equal(seg$sigma2, (sum((y[1:100] - mean(y[1:100]))^2) +
                            sum((y[101:180] - mean(y[101:180]))^2)) / 178)
  expect_equal(noise_sigma2(x, "heavy")[[1]],
               max(scales$local * max(1, (1 + plain_rho(w$values)) /
                                         (1 - plain_rho(w$values))^2), scales$lrv))
})

test_that("spikes and residual autocorrelation are measured as their definitions say", {
  x <- c(0, 5, 1, 1, -3, 2, 2.5, 2)
  # inner points above or below both neighbours, by the nearer neighbour
  expect_equal(ns$spike_heights(x), c(4, 0, 0, 4, 0, 0.5))
  # the level at which Gaussian noise shows a spike in 5 % of series, by simulation of the
  # two differences about one point
  h <- ns$spike_level(200)
  set.seed(3)
  e <- matrix(rnorm(3e6), ncol = 3)
  up <- e[, 2] - e[, 1]
  down <- e[, 2] - e[, 3]
  p <- mean(pmin(up, down) > h) + mean(pmax(up, down) < -h)
  expect_equal(200 * p, 0.05, tolerance = 0.25)
  set.seed(4)
  y <- rnorm(60) + rep(c(0, 3), each = 30) + c(rep(0, 40), 6, rep(0, 19))
  r <- y - ave(y, rep(1:2, each = 30))
  expect_equal(ns$fit_residuals(y, c(30L, 60L)), r)
  expect_equal(ns$fit_residuals(y, 60L), y - mean(y))
  stats <- ns$residual_stats(r)
  expect_equal(stats$acf1, sum(r[-1] * r[-60]) / sum(r^2))
  expect_equal(stats$kurtosis, 60 * sum(r^4) / sum(r^2)^2 - 3)
  expect_equal(stats$ss, sum(r^2))
  # residuals that do not vary have neither
  expect_identical(ns$residual_stats(rep(0, 5)), list(acf1 = 0, kurtosis = 0, ss = 0))
  # the spike check pairs the differences beyond the level as the heights say
  level <- function(v, s2) ns$spike_level(length(v)) * sqrt(s2)
  set.seed(15)
  for (v in list(x, c(0, 9, 0), c(0, 9, 9, 0), rt(200, 2), rnorm(300), c(1, 2), 5)) {
    for (s2 in c(0.1, 1, 4)) {
      h <- ns$spike_heights(v)
      expect_identical(ns$has_outlier_spike(v, s2), length(h) > 0 && max(h) > level(v, s2))
    }
  }
})

test_that("the default fits once where the first fit's checks pass", {
  fits <- 0L
  run <- function(values, sigma2) {
    fits <<- fits + 1L
    list(changepoints = segment_ends(qtm(values, sigma2 = sigma2, noise = "iid")))
  }
  set.seed(14)
  cases <- list(flat = rnorm(300), steps = rep(c(0, 3, 1), each = 100) + rnorm(300))
  for (name in names(cases)) {
    fits <- 0L
    fit <- ns$noise_fit(cases[[name]], "auto", run)
    expect_identical(fits, 1L, info = name)
    expect_identical(fit$noise$model, "iid", info = name)
    expect_identical(fit$result$changepoints, segment_ends(qtm(cases[[name]], noise = "iid")),
                     info = name)
  }
})

test_that("long-tailed residuals send the default to the winsorised model", {
  # Laplace noise without a spike or a short segment; the fit under the independent scale
  # splits it, and its residuals' excess kurtosis is above the level of Gaussian noise
  set.seed(44)
  x <- rexp(100) * sample(c(-1, 1), 100, replace = TRUE)
  first <- qtm(x, noise = "iid")
  ends <- segment_ends(first)
  expect_gt(length(ends), 1L)
  expect_true(all(diff(c(0L, ends)) > 2L))
  expect_false(ns$has_outlier_spike(x, robust_sigma2(x)))
  r <- x - rep(tapply(x, rep(seq_along(ends), diff(c(0L, ends))), mean), diff(c(0L, ends)))
  expect_gt(100 * sum(r^4) / sum(r^2)^2 - 3, 2.576 * sqrt(24 / 100))
  fit <- qtm(x)
  expect_identical(fit$noise_model, "heavy")
  expect_identical(changepoints(fit), changepoints(qtm(x, noise = "heavy")))
  expect_length(changepoints(fit), 0L)
})

test_that("changes missed by the first fit are not taken for long tails", {
  # teeth the fit under the independent scale partly misses: its residuals' variance is above
  # the scale, as under heavy tails, but they are autocorrelated, and their tails are short
  set.seed(1)
  x <- rep(rep(c(0, 1), 7), each = 10) + rnorm(140, sd = 0.4)
  ends <- segment_ends(qtm(x, noise = "iid"))
  r <- x - rep(tapply(x, rep(seq_along(ends), diff(c(0L, ends))), mean), diff(c(0L, ends)))
  k <- length(ends)
  expect_gt(sum(r^2) / (140 - k), robust_sigma2(x) * (1 + 2.576 * 2.2 / sqrt(140)))
  expect_gt(sum(r[-1] * r[-140]) / sum(r^2) + k / 140, 1.645 / sqrt(140))
  expect_lte(140 * sum(r^4) / sum(r^2)^2 - 3, 2.576 * sqrt(24 / 140))
  expect_false(ns$has_outlier_spike(x, robust_sigma2(x)))
  expect_true(all(diff(c(0L, ends)) > 2L))
  expect_identical(qtm(x)$noise_model, "lrv")
})

test_that("a staircase keeps its changes when the residual check refits", {
  # the first fit finds all 14 changes and its residuals look autocorrelated; the coefficient
  # of the refit comes from the residuals, where the differences of the raw series, inflated
  # by the steps, would lose changes
  set.seed(196)
  x <- rep(1:15, each = 10) + rnorm(150, sd = 0.3)
  expect_length(changepoints(pelt(x, noise = "iid")), 14L)
  fit <- pelt(x)
  expect_identical(fit$noise_model, "lrv")
  expect_length(changepoints(fit), 14L)
  expect_lt(fit$noise_rho, ns$noise_rho(x))
  raw <- pelt(x, sigma2 = robust_sigma2(x) * ns$lrv_factor(ns$noise_rho(x)))
  expect_lt(length(changepoints(raw)), 14L)
  # the refits stop where the residuals' coefficient no longer rises
  expect_lte(ns$noise_rho(residuals(fit)), fit$noise_rho + 0.01)
  expect_equal(fit$penalty, 2 * log(150) * robust_sigma2(x) * ns$lrv_factor(fit$noise_rho))
})

test_that("the default keeps its false-alarm rate on independent, AR(1) and t(3) noise", {
  splits <- function(make, count = 300L, n = 200L) {
    set.seed(21)
    mean(vapply(seq_len(count), function(i) length(changepoints(qtm(make(n)))) > 0L, NA))
  }
  bound <- 0.05 + 2 * sqrt(0.05 * 0.95 / 300)
  expect_lte(splits(rnorm), bound)
  expect_lte(splits(function(n) ar1_noise(n, 0.3)), bound)
  expect_lte(splits(function(n) rt(n, 3)), bound)
  # short series with heavy tails, whose spikes are no rarer than those of Gaussian noise: more
  # series, as they cost little
  laplace <- function(n) rexp(n) * sample(c(-1, 1), n, replace = TRUE)
  short_bound <- 0.05 + 2 * sqrt(0.05 * 0.95 / 2000)
  expect_lte(splits(laplace, count = 2000L, n = 100L), short_bound)
  expect_lte(splits(function(n) rt(n, 5), count = 2000L, n = 100L), short_bound)
  # the scale of earlier versions splits most of the AR(1) and t(3) series
  set.seed(21)
  old <- mean(vapply(1:100, function(i) length(changepoints(qtm(rt(200, 3), noise = "iid"))),
                     0) > 0)
  expect_gt(old, 0.5)
})

test_that("every routine takes the noise model and records it", {
  set.seed(8)
  x <- rep(c(0, 3, 0), each = 100) + ar1_noise(300, 0.4)
  fits <- list(qtm = qtm(x), both_msl = qtm(x, subtests = "both_msl"), dyadic = qtm_dyadic(x),
               smuce = smuce(x), op = op(x), pelt = pelt(x), fpop = fpop(x))
  for (name in names(fits)) {
    fit <- fits[[name]]
    expect_identical(fit$noise, "auto", info = name)
    expect_true(fit$noise_model %in% c("iid", "lrv", "heavy"), info = name)
  }
  # PELT and FPOP give the same optimum under the same noise model
  expect_identical(changepoints(fits$pelt), changepoints(fits$fpop))
  # under "iid" the fits are those of the independent scale, with no noise record
  expect_identical(pelt(x, noise = "iid")$penalty, 2 * robust_sigma2(x) * log(300))
  expect_null(qtm(x, noise = "iid")$noise)
  lrv <- noise_sigma2(x)
  expect_equal(pelt(x, noise = "lrv")$penalty, 2 * as.numeric(lrv) * log(300))
  expect_equal(qtm(x, noise = "lrv")$sigma2, as.numeric(lrv))
  # a given scale is kept
  expect_identical(qtm(x, sigma2 = 2)$sigma2, 2)
  expect_identical(pelt(x, sigma2 = 2)$penalty, 4 * log(300))
  expect_error(qtm(x, noise = "ar9"), "'noise' must be one of 'auto', 'lrv', 'heavy', 'iid'",
               fixed = TRUE)
  expect_error(seg_neigh(x, noise = "ar9"),
               "'noise' must be one of 'auto', 'lrv', 'heavy', 'iid'", fixed = TRUE)
  expect_error(noise_sigma2(x, "auto"), "'noise' must be one of 'lrv', 'heavy', 'iid'",
               fixed = TRUE)
})

test_that("a named penalty of seg_neigh takes its scale from the noise model", {
  set.seed(8)
  x <- rep(c(0, 3, 0), each = 100) + ar1_noise(300, 0.4)
  # the choice among the table's segmentations, by least rss + penalty (segments - 1), with
  # the rss of each segmentation in plain R
  table <- seg_neigh(x, max_segments = 60)
  rss <- vapply(1:60, function(k) {
    ends <- segment_ends(table, segments = k)
    group <- rep(seq_along(ends), diff(c(0L, ends)))
    sum((x - ave(x, group))^2)
  }, 0)
  chosen <- function(beta) which.min(rss + beta * (0:59))
  for (model in c("iid", "lrv")) {
    fit <- seg_neigh(x, max_segments = 60, penalty = "MBIC", noise = model)
    scale <- if (model == "iid") robust_sigma2(x) else as.numeric(noise_sigma2(x, model))
    expect_equal(fit$penalty, 3 * log(300) * scale, info = model)
    expect_identical(fit$chosen_segments, chosen(fit$penalty), info = model)
  }
  expect_null(seg_neigh(x, penalty = "MBIC", noise = "iid")$noise)
  # under the default, the same optimum and scale as PELT, whose fit checks the same residuals
  fit <- seg_neigh(x, max_segments = 60, penalty = "MBIC")
  p <- pelt(x, penalty = "MBIC")
  expect_identical(fit$noise_model, "lrv")
  expect_identical(p$noise_model, "lrv")
  expect_identical(segment_ends(fit), segment_ends(p))
  expect_identical(fit$penalty, p$penalty)
  # a numeric penalty or a given variance needs no model
  expect_identical(seg_neigh(x, max_segments = 60, penalty = 5)$chosen_segments, chosen(5))
  expect_identical(seg_neigh(x, max_segments = 60, penalty = "MBIC", sigma2 = 2)$penalty,
                   6 * log(300))
})

test_that("the default does not cut at an outlier and reports means of the raw data", {
  set.seed(9)
  x <- rnorm(300) + rep(c(0, 2), each = 150)
  x[70] <- 12
  expect_true(any(diff(c(0L, segment_ends(qtm(x, noise = "iid")))) == 1L))
  fit <- qtm(x)
  expect_identical(fit$noise_model, "heavy")
  expect_identical(changepoints(fit), 150L)
  expect_equal(coef(fit), c(mean(x[1:150]), mean(x[151:300])))
  expect_equal(fit$data, x)
})

test_that("the model is invariant to shifts, sign and scale of the series", {
  set.seed(10)
  for (x in list(ar1_noise(300, 0.3) + rep(c(0, 2, 0), each = 100), rt(300, 3) +
                 rep(c(0, 3), each = 150))) {
    ends <- segment_ends(qtm(x))
    expect_identical(segment_ends(qtm(x + 100)), ends)
    expect_identical(segment_ends(qtm(-x)), ends)
    expect_identical(segment_ends(qtm(8 * x)), ends)
  }
})

test_that("glance and summary give the residual check, print says what contradicts it", {
  set.seed(12)
  x <- rep(c(0, 2), each = 100) + rnorm(200)
  fit <- qtm(x)
  r <- residuals(fit)
  tab <- tidy(fit)
  g <- glance(fit)
  expect_equal(g$resid_acf1, sum(r[-1] * r[-200]) / sum(r^2))
  expect_equal(g$resid_kurtosis, 200 * sum(r^4) / sum(r^2)^2 - 3)
  expect_equal(g$variance_ratio, max(tab$variance) / min(tab$variance))
  expect_identical(g$noise, fit$noise_model)
  checked <- c("noise", "resid_acf1", "resid_kurtosis", "variance_ratio")
  expect_identical(summary(fit)$noise_check[checked], g[checked])
  expect_null(summary(fit)$noise_message)
  expect_false(any(grepl("Noise check", capture.output(print(fit)))))
  messages <- list(
    list(fit = qtm(ar1_noise(300, 0.8), noise = "iid"),
         text = "try test = \"AR1Focus\" or noise = \"lrv\"."),
    list(fit = qtm(seq(0, 20, length.out = 300) + rnorm(300, sd = 0.01)),
         text = "Noise check: the series looks like a trend or a smooth signal rather than steps."),
    list(fit = qtm(rt(400, 2), noise = "iid", gamma = 1e6),
         text = "try noise = \"heavy\" or test = \"MedianMoodCost\"."),
    list(fit = qtm(c(rnorm(150), rnorm(150, 20, sd = 5)), noise = "iid", gamma = 1e4),
         text = "try test = \"gaussian_variance\"."))
  for (case in messages) {
    printed <- capture.output(print(case$fit))
    expect_true(any(endsWith(printed, case$text)), info = case$text)
    expect_identical(sum(grepl("^Noise check: ", printed)), 1L)
    expect_true(endsWith(summary(case$fit)$noise_message, case$text))
  }
  # a test written in R makes no assumption on record
  custom <- qtm_custom(x, function(v, gamma) TRUE)
  expect_true(is.na(glance(custom)$noise))
  expect_null(summary(custom)$noise_message)
})
