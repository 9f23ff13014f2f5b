test_that("long scans and procedures stop at a user interrupt and the session goes on", {
  expect_calls_interrupted(
    setup = c("set.seed(1)", "x <- rnorm(6000)", "y <- rnorm(3e5)",
              "qtm <- function(subtests) .Call('_morvane_QTM', y, 1e300, 'gaussian_mean', subtests, 1,",
              "  NA_real_, FALSE, 0.5, 'auto', 1L, 0, NA_real_, NA_real_, NA_real_)"),
    calls = c(".Call('_morvane_verzelen_statistic_cpp', x, 1, 0L, FALSE)",
              ".Call('_morvane_consistency_sharp_statistic_cpp', x, 1, 0L, FALSE)",
              "qtm('verzelen')", "qtm('both_correction')"))
})
