# Change-position intervals. The fewest-segment sets are checked against an enumeration of every
# segmentation of short series (helper-confint.R); the bootstrap intervals by what they must
# hold whatever the draws.

# Short series with one change, a threshold drawn on the log scale, and the same series for
# every case so that a failure can be replayed.
short_series <- function(reps, seed, shift = 1.5, positive = FALSE) {
  set.seed(seed)
  lapply(seq_len(reps), function(i) {
    n <- sample(6:9, 1)
    x <- c(rnorm(n %/% 2), rnorm(n - n %/% 2, shift))
    if (positive) abs(x) + 0.1 else x
  })
}

test_that("the Gaussian mean sets under rule both are those of every minimal segmentation", {
  set.seed(21)
  for (x in short_series(30, 21)) {
    gamma <- exp(runif(1, log(0.1), log(20)))
    fit <- qtm(x, gamma = gamma, sigma2 = 1)
    adm <- function(s, e) {
      brute_admissible(x, s, e, "both", function(seg) brute_max_split(seg) <= gamma)
    }
    expect_true(same_change_sets(fit, brute_change_sets(length(x), adm)))
  }
})

test_that("the sets of the other reversible tests under rule both match the enumeration", {
  # the test alone judges a segment: the segment is admissible under "both" exactly when the
  # routine keeps it whole; the variance test sees the series centred on its median, as qtm()
  # hands it over
  cases <- data.frame(test = c("gamma_rate", "gaussian_variance", "varCost", "WilcoxonCost",
                               "MedianMoodCost", "quantileExact"),
                      low = c(0.05, 0.05, 0.05, 0.5, 0.05, 0.05), high = c(5, 10, 5, 30, 5, 5),
                      stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    test <- cases$test[i]
    set.seed(30 + i)
    for (x in short_series(12, 30 + i, positive = test == "gamma_rate")) {
      gamma <- exp(runif(1, log(cases$low[i]), log(cases$high[i])))
      fit <- qtm(x, gamma = gamma, test = test, sigma2 = 1, quantile = 0.25)
      seen <- if (test == "gaussian_variance") x - stats::median(x) else x
      adm <- function(s, e) {
        length(qtm_call(seen[(s + 1):e], gamma, test = test, quantile = 0.25)$changepoints) == 1L
      }
      expect_true(same_change_sets(fit, brute_change_sets(length(x), adm)), info = test)
    }
  }
})

test_that("the sets of the multiscale variants follow from the counts of both directions", {
  # thresholds are drawn among those that split the series, which for these variants lie in
  # narrow ranges at such short lengths
  for (subtests in c("both_msl", "both_rmin", "both_focus_lil", "both_mosum_sqrt")) {
    set.seed(40)
    checked <- 0L
    for (x in short_series(40, 40, shift = 3)) {
      grid <- seq(-6, 30, by = 0.5)
      counts <- vapply(grid, function(g) length(qtm_call(x, g, subtests = subtests)$changepoints),
                       0)
      splitting <- grid[counts >= 2 & counts < length(x)]
      if (!length(splitting)) next
      gamma <- splitting[sample.int(length(splitting), 1L)]
      sets <- morvane:::change_sets(qtm_call(x, gamma, subtests = subtests)$R[, 2],
                                    qtm_call(rev(x), gamma, subtests = subtests)$R[, 2])
      adm <- function(s, e) {
        length(qtm_call(x[(s + 1):e], gamma, subtests = subtests)$changepoints) == 1L
      }
      brute <- brute_change_sets(length(x), adm)
      expect_identical(lapply(seq_len(nrow(sets)), function(k) sets$lower[k]:sets$upper[k]),
                       lapply(brute, as.integer), info = subtests)
      checked <- checked + 1L
    }
    expect_gt(checked, 1L)
  }
})

test_that("the dyadic-band and the multiscale-constrained sets match the enumeration", {
  set.seed(50)
  for (x in short_series(15, 50)) {
    n <- length(x)
    bands <- brute_band_count(n)
    gamma <- sort(exp(runif(bands, log(0.2), log(10))), decreasing = TRUE)
    fit <- qtm_dyadic(x, gamma = gamma, sigma2 = 1)
    pass <- function(seg) brute_max_split(seg) <= gamma[brute_band(length(seg), n) + 1]
    adm <- function(s, e) brute_admissible(x, s, e, "both", pass)
    expect_true(same_change_sets(fit, brute_change_sets(n, adm)))
    for (dyadic in c(FALSE, TRUE)) {
      q <- runif(1, 0, 1)
      fit <- smuce(x, q = q, sigma2 = 0.3, dyadic = dyadic)
      adm <- function(s, e) {
        b <- smuce_bounds(x, s + 1, e, q, 0.3, dyadic)
        b[1] <= b[2]
      }
      expect_true(same_change_sets(fit, brute_change_sets(n, adm)), info = dyadic)
    }
  }
})

test_that("rule right is not reversible, so its fits get bootstrap intervals", {
  # under "right" the single change of this series can end at 2, 3, 5, 6 or 7, while the two
  # count tables give 5 to 7
  x <- c(0.8, -0.3, 1.4, 1.5, 0.8, 0.6, 1.8, 2.6)
  adm <- function(s, e) brute_admissible(x, s, e, "right", function(seg) brute_max_split(seg) <= 2)
  expect_identical(brute_change_sets(8, adm), list(c(2, 3, 5, 6, 7)))
  sets <- morvane:::change_sets(qtm_call(x, 2, subtests = "right")$R[, 2],
                                qtm_call(rev(x), 2, subtests = "right")$R[, 2])
  expect_identical(c(sets$lower, sets$upper), c(5L, 7L))
  kinds <- vapply(list(qtm(x, gamma = 2, sigma2 = 1), qtm(x, gamma = 2, subtests = "right"),
                       qtm(x, gamma = 2, subtests = "none"), qtm_dyadic(x, gamma = c(2, 2, 2)),
                       smuce(x), pelt(x), op(x, 1), fpop(x, 1),
                       qtm(x, gamma = 2, test = "quantile"),
                       qtm(x, gamma = 2, test = "AR1", rho = 0.3)),
                  function(fit) attr(confint(fit, replicates = 20), "kind"), "")
  expect_identical(kinds, c("fewest", "bootstrap", "bootstrap", "fewest", "fewest",
                            rep("bootstrap", 5)))
})

test_that("fewest-segment sets hold the fit's changes and, refit at another level, nest", {
  set.seed(60)
  x <- c(rnorm(80), rnorm(60, 1.5), rnorm(80, -0.5))
  fit <- qtm(x)
  ci <- confint(fit)
  expect_identical(attr(ci, "level"), 1 - fit$alpha)
  expect_identical(ci$estimate, changepoints(fit))
  expect_true(all(ci$lower <= ci$estimate & ci$estimate <= ci$upper))
  # the sets of successive changes never cross: change k ends before change k + 1 can
  expect_true(all(diff(ci$lower) > 0 & diff(ci$upper) > 0))
  wide <- confint(fit, level = 0.99)
  expect_identical(attr(wide, "note"), "refit at alpha = 0.01")
  expect_identical(attr(wide, "level"), 0.99)
  expect_identical(confint(fit, level = 1 - fit$alpha)$lower, ci$lower)
  expect_identical(confint(fit, parm = 2)$change, 2L)
})

test_that("fits under the heavy-tailed noise model get the sets of the series they judged", {
  # a far value makes "auto" winsorise; the sets are those of the winsorised series, judged in
  # both directions at the fit's threshold and scale (the raw series reversed would be judged
  # by another transformation, and its counts would not add up to the fit's)
  set.seed(61)
  x <- c(rnorm(50), 40, rnorm(60, 2), rnorm(60))
  for (fit in list(qtm(x), qtm_dyadic(x), smuce(x))) {
    expect_identical(fit$noise_model, "heavy")
    expect_false(identical(fit$judged, fit$data))
    ci <- confint(fit)
    expect_identical(ci$estimate, changepoints(fit))
    expect_true(all(ci$lower <= ci$estimate & ci$estimate <= ci$upper))
  }
  fit <- qtm(x)
  plain <- qtm(fit$judged, gamma = fit$gamma, sigma2 = fit$sigma2, noise = "iid")
  expect_identical(confint(fit)[c("lower", "upper")], confint(plain)[c("lower", "upper")])
  expect_null(qtm(x, noise = "iid")$judged)
})

test_that("a constant series has no change and so no interval", {
  for (fit in list(qtm(rep(1, 20), gamma = 1), smuce(rep(1, 20), sigma2 = 1), pelt(rep(1, 20), 1),
                   qtm(5, gamma = 1))) {
    ci <- confint(fit)
    expect_identical(nrow(ci), 0L)
  }
})

test_that("bootstrap intervals hold their estimate, stay between the neighbours and repeat", {
  set.seed(70)
  x <- c(rnorm(60), rnorm(40, 2), rnorm(50), rnorm(30, -2))
  for (fit in list(pelt(x), fpop(x), op(x), qtm(x, subtests = "right"),
                   qtm(x, test = "quantile", gamma = 2))) {
    ends <- segment_ends(fit)
    set.seed(1)
    ci <- confint(fit, replicates = 200)
    set.seed(1)
    expect_identical(confint(fit, replicates = 200), ci)
    expect_true(all(ci$lower <= ci$estimate & ci$estimate <= ci$upper))
    k <- ci$change
    expect_true(all(ci$lower > c(0L, ends)[k] & ci$upper < ends[k + 1L]))
    set.seed(1)
    narrow <- confint(fit, level = 0.5, replicates = 200)
    expect_true(all(narrow$lower >= ci$lower & narrow$upper <= ci$upper))
  }
})

test_that("the bootstrap redraws each segment from its own observations or pooled deviations", {
  # two segments of constant values: every redraw is the series itself, so the split is exact
  x <- c(rep(0, 10), rep(3, 7))
  for (noise_sd in c(NA, 2)) {
    boot <- morvane:::bootstrap_change_positions_cpp(x, c(10L, 17L), 50L, noise_sd)
    expect_identical(as.vector(boot), rep(10L, 50))
  }
  # the same draws in plain R: runif() reads the generator the routine reads, left segment
  # first, and each replicate takes the first split of largest RSS reduction; with a noise
  # level each segment is its mean plus draws from both segments' deviations from their means,
  # scaled to that root mean square
  set.seed(3)
  y <- c(rnorm(9), rnorm(6, 1), rnorm(8, -1))
  ends <- c(9L, 15L, 23L)
  brute <- function(reps, noise_sd) {
    out <- matrix(0L, reps, 2)
    for (j in 1:2) {
      a <- c(0L, ends)[j]
      c <- ends[j]
      b <- ends[j + 1L]
      mean_left <- mean(y[(a + 1):c])
      mean_right <- mean(y[(c + 1):b])
      dev <- c(y[(a + 1):c] - mean_left, y[(c + 1):b] - mean_right)
      dev <- dev * noise_sd / sqrt(mean(dev^2))
      for (r in seq_len(reps)) {
        if (is.na(noise_sd)) {
          left <- y[a + 1 + floor(runif(c - a) * (c - a))]
          right <- y[c + 1 + floor(runif(b - c) * (b - c))]
        } else {
          left <- mean_left + dev[1 + floor(runif(c - a) * (b - a))]
          right <- mean_right + dev[1 + floor(runif(b - c) * (b - a))]
        }
        w <- c(left, right)
        gain <- vapply(seq_len(length(w) - 1L), function(k) {
          sum((w - mean(w))^2) - brute_segment_cost(w, 0, k) - brute_segment_cost(w, k, length(w))
        }, 0)
        out[r, j] <- a + which(gain >= max(gain) - 1e-12)[1L]
      }
    }
    out
  }
  for (noise_sd in c(NA, 0.4, 3)) {
    set.seed(4)
    expected <- brute(25, noise_sd)
    set.seed(4)
    expect_identical(morvane:::bootstrap_change_positions_cpp(y, ends, 25L, noise_sd), expected,
                     info = paste("noise_sd", noise_sd))
  }
  # a larger noise level spreads the redrawn positions
  set.seed(5)
  calm <- morvane:::bootstrap_change_positions_cpp(y, ends, 400L, 0.2)
  set.seed(5)
  loud <- morvane:::bootstrap_change_positions_cpp(y, ends, 400L, 3)
  spread <- function(boot) mean(abs(boot - rep(ends[1:2], each = nrow(boot))))
  expect_gt(spread(loud), spread(calm))
})

test_that("the bootstrap of a mean change takes the robust noise level, the others none", {
  set.seed(6)
  x <- c(rnorm(30), rnorm(25, 2), rexp(30) + 0.1)
  y <- abs(x) + 0.1
  cases <- list(list(fit = pelt(x), sd = sqrt(robust_sigma2(x))),
                list(fit = qtm(x, subtests = "right"), sd = sqrt(robust_sigma2(x))),
                list(fit = qtm(y, test = "gamma_rate", subtests = "right"), sd = NA_real_),
                list(fit = qtm(x, test = "AR1", subtests = "right"), sd = NA_real_))
  for (case in cases) {
    expect_identical(morvane:::bootstrap_noise_sd(case$fit), case$sd, info = case$fit$method)
  }
  # a series whose noise variance underflows has no usable scale: each segment is redrawn from
  # itself
  tiny <- list(data = rep(c(0, 1e-170), 5), method = "pelt, penalty per change")
  expect_error(robust_sigma2(tiny$data), "outside the range of doubles", fixed = TRUE)
  expect_identical(morvane:::bootstrap_noise_sd(tiny), NA_real_)
})

test_that("confint refuses bad levels, and a level a fixed threshold cannot give", {
  fit <- qtm(c(rnorm(30), rnorm(30, 3)))
  expect_error(confint(fit, level = 1.5), "'level' must be a number between 0 and 1",
               fixed = TRUE)
  expect_error(confint(fit, level = "a"), "'level'", fixed = TRUE)
  expect_error(confint(pelt(1:10), replicates = 0), "'replicates'", fixed = TRUE)
  # smuce() takes alpha, so another level refits it there as it does qtm()
  sm <- smuce(c(rnorm(30), rnorm(30, 3)))
  ci <- confint(sm, level = 0.9)
  expect_identical(attr(ci, "note"), "refit at alpha = 0.1")
  expect_identical(attr(ci, "level"), 0.9)
  expect_identical(attr(confint(sm), "level"), 0.95)
})

test_that("tidy, plot and autoplot carry the intervals", {
  set.seed(80)
  x <- c(rnorm(50), rnorm(50, 2))
  fit <- qtm(x)
  ci <- confint(fit)
  tab <- tidy(fit, conf.int = TRUE)
  expect_identical(tab$end.low, c(ci$lower, NA))
  expect_identical(tab$end.high, c(ci$upper, NA))
  expect_false("end.low" %in% names(tidy(fit)))
  ops <- drawing_of(plot(fit, conf.int = TRUE))
  rects <- ops_named(ops, "C_rect")
  expect_length(rects, 1L)
  expect_equal(rects[[1]]$args[[1]], ci$lower + 0.5)
  expect_equal(rects[[1]]$args[[3]], ci$upper + 0.5)
  skip_if_not_installed("ggplot2")
  built <- ggplot2::ggplot_build(ggplot2::autoplot(fit, conf.int = TRUE))
  spans <- built$data[[1]]
  expect_equal(spans$xmin, ci$lower + 0.5)
  expect_equal(spans$xmax, ci$upper + 0.5)
})

test_that("seg_neigh intervals are those of its chosen segmentation", {
  set.seed(90)
  x <- c(rnorm(40), rnorm(40, 3))
  nb <- seg_neigh(x, 4)
  set.seed(2)
  a <- confint(nb, segments = 2, replicates = 100)
  set.seed(2)
  b <- confint(morvane:::neighbourhood_segmentation(nb, 2), replicates = 100)
  expect_identical(a, b)
})
