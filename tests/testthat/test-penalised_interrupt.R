test_that("pelt and fpop stop at a user interrupt and the session goes on", {
  # PELT is quadratic on a change-free series (about a minute here); fpop on 10^7 points takes
  # seconds
  expect_calls_interrupted(
    setup = c("set.seed(2)", "x <- rnorm(3e5)", "y <- rep(rnorm(1e5), 100)"),
    calls = c(".Call('_morvane_PELT', grow(x, k), 2 * log(3e5))", ".Call('_morvane_FPOP', grow(y, k), 2 * log(1e7))"))
})
