# A user interrupt must end the long scans and queue procedures as R's own interrupt does: the
# call is abandoned, an interrupt condition reaches R code, and the session carries on. Checked in
# a child R process that runs calls lasting many minutes and is sent SIGINT during each of them.

test_that("long scans and procedures stop at a user interrupt and the session goes on", {
  skip_without_child_sessions()
  s <- child_session(c(
    "set.seed(1)",
    "x <- rnorm(6000)",
    "y <- rnorm(3e5)",
    "qtm <- function(subtests) .Call('_morvane_QTM', y, 1e300, 'gaussian_mean', subtests, 1,",
    "  NA_real_, FALSE, 0.5, 'auto', 1L, 0, NA_real_, NA_real_, NA_real_)",
    "calls <- list(function() .Call('_morvane_verzelen_statistic_cpp', x, 1, 0L, FALSE),",
    "  function() .Call('_morvane_consistency_sharp_statistic_cpp', x, 1, 0L, FALSE),",
    "  function() qtm('verzelen'), function() qtm('both_correction'))",
    "for (i in seq_along(calls)) {",
    "  r <- tryCatch({ cat('running', i, '\\n'); calls[[i]]() },",
    "                interrupt = function(e) 'interrupted')",
    "  cat('result', i, r, '\\n')",
    "}",
    "cat('alive', sum(1:10), '\\n')"))
  on.exit(s$close(), add = TRUE)
  # none of the calls can end by itself within the session's time bound, so only the interrupt
  # frees them
  for (i in 1:4) {
    expect_identical(s$read_line(), paste("running", i))
    Sys.sleep(0.3)  # well inside the compiled call
    s$interrupt()
    expect_identical(s$read_line(), paste("result", i, "interrupted"))
  }
  expect_identical(s$read_line(), "alive 55")
  s$process$wait(10000)
  expect_identical(s$process$get_exit_status(), 0L)
})
