test_that("long scans and procedures stop at a user interrupt and the session goes on", {
  expect_calls_interrupted(
    setup = c("set.seed(1)", "x <- rnorm(6000)", "y <- rnorm(3e5)",
              # "verzelen" settles a huge threshold at once on the pruned engine; at 0 it judges
              # every long candidate (seconds at this length)
              "qtm <- function(subtests, k, gamma = 1e300)",
              "  .Call('_morvane_QTM', grow(y, k), gamma, 'gaussian_mean', subtests, 1,",
              "  NA_real_, FALSE, 0.5, 'auto', 1L, 0, NA_real_, NA_real_, NA_real_)"),
    calls = c(".Call('_morvane_verzelen_statistic_cpp', grow(x, k), 1, 0L, FALSE)",
              ".Call('_morvane_consistency_sharp_statistic_cpp', grow(x, k), 1, 0L, FALSE)",
              "qtm('verzelen', k, 0)", "qtm('both_correction', k)"))
})
