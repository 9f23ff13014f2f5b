# The compiled statistics of the default noise model's checks against their plain R forms.
ns <- asNamespace("morvane")

test_that("the residual statistics equal those of the residuals formed in R, to the bit", {
  set.seed(21)
  steps <- rep(c(0, 3, -1), c(40, 25, 35)) + rnorm(100)
  cases <- list(
    list(x = steps, ends = c(40L, 65L, 100L)),
    list(x = steps, ends = 100L),
    list(x = steps, ends = c(1L, 2L, 50L, 99L, 100L)),
    list(x = rt(500, 2) * 1e6 + 1e9, ends = c(100L, 101L, 400L, 500L)),
    list(x = round(rnorm(80)), ends = c(10L, 80L)),
    list(x = cumsum(rnorm(200)) * 1e-200, ends = c(50L, 200L)),
    list(x = c(1e308, -1e308, 1e308, -1e308, 1), ends = 5L),
    list(x = c(1e300, 1e300, -1e300, 3), ends = c(2L, 4L)),
    list(x = rep(2, 7), ends = c(3L, 7L)),      # residuals that do not vary
    list(x = c(1, 5), ends = 2L), list(x = c(1, 5, 2), ends = 3L),
    list(x = c(1, 5, 2, 7), ends = c(1L, 4L)), list(x = 4, ends = 1L))
  for (i in seq_along(cases)) {
    x <- cases[[i]]$x
    ends <- cases[[i]]$ends
    reference <- c(ns$residual_stats(ns$fit_residuals(x, ends)),
                   shortest = as.double(min(diff(c(0L, ends)))))
    expect_identical(ns$fit_residual_stats(x, ends), reference, info = i)
  }
})

test_that("the spike check agrees with the heights of the inner points", {
  set.seed(22)
  series <- list(rnorm(300), rt(300, 1.5), c(0, 9, 0), c(0, 9, 9, 0), c(0, 9, -9, 0),
                 round(rnorm(100) * 2), rep(c(0, 4), 50), c(1, 2), 5, numeric(0))
  for (i in seq_along(series)) {
    x <- series[[i]]
    h <- ns$spike_heights(x)
    for (level in c(0, 0.5, 2, 4, 9, Inf)) {
      expect_identical(ns$noise_spike_check(x, level), length(h) > 0 && max(h) > level,
                       info = sprintf("series %d, level %g", i, level))
    }
  }
})

test_that("segment ends that do not cover the series are refused", {
  bad <- list(list(c(2L, 1L, 3L), "ends must increase from 1"),
              list(c(0L, 3L), "ends must increase from 1"),
              list(c(1L, NA, 3L), "ends must increase from 1"),
              list(c(1L, 2L), "ends must end at the length of data"),
              list(c(1L, 4L), "ends must end at the length of data"),
              list(integer(0), "ends must end at the length of data"))
  for (case in bad) {
    expect_error(ns$noise_residual_stats(c(1, 2, 3), case[[1L]]), case[[2L]], fixed = TRUE)
  }
  expect_error(ns$noise_residual_stats(numeric(0), integer(0)),
               "ends must end at the length of data", fixed = TRUE)
})
