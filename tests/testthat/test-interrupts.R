# Every long call ends at a user interrupt as R's own interrupt does: the call is abandoned, an
# interrupt condition reaches R code and the session carries on. Checked in a child R session
# that runs calls lasting minutes and is sent SIGINT while each of them runs
# (helper-interrupt.R); the time an interrupt takes is measured by bench/interrupts.R. The scans of the statistics and the queue
# procedures are covered by test-scan_interrupt.R.

test_that("each long call stops at an interrupt and the session goes on", {
  # rule "none" at a low threshold keeps and feeds every candidate: quadratic work
  expect_calls_interrupted(
    setup = c("set.seed(1)",
              "x_op <- rnorm(3e5); x_sn <- rnorm(3e4); x_sm <- rnorm(1e6); x_q <- rnorm(3e5)",
              "x_d <- rnorm(1e6); x_long <- rnorm(1e7)"),
    calls = c("op(grow(x_op, k))",
              "seg_neigh(grow(x_sn, k), max_segments = 300)",
              "smuce(grow(x_sm, k))",
              "smuce(grow(x_sm, k), dyadic = TRUE)",
              "qtm(grow(x_q, k), 1, test = 'WilcoxonCost', subtests = 'none')",
              "qtm(grow(x_q, k), 1, test = 'AR1', subtests = 'none', rho = 0.3, sigma2 = 1)",
              "qtm(grow(x_q, k), 1, subtests = 'none', sigma2 = 1)",
              "qtm(grow(x_long, k), sigma2 = 1)",
              "qtm(grow(x_long, k), sigma2 = 1, subtests = 'right')",
              "qtm_dyadic(grow(x_d, k), 1e300)"))
})

test_that("interrupted segment-neighbourhood calls leave no memory held after gc()", {
  skip_without_child_sessions()
  skip_if_not(file.exists("/proc/self/status"), "no /proc to read the resident memory from")
  s <- child_session(c(
    "x <- rnorm(3e4)",
    "resident <- function() {",
    "  invisible(gc())",
    "  line <- grep('^VmRSS:', readLines('/proc/self/status'), value = TRUE)",
    "  as.numeric(gsub('[^0-9]', '', line)) / 1024",
    "}",
    "cat('before', resident(), '\\n')",
    "for (i in 1:3) {",
    "  cat('running', i, '\\n')",
    "  r <- tryCatch({ seg_neigh(x, max_segments = 300); 'finished' },",
    "                interrupt = function(e) 'interrupted')",
    "  cat('result', i, r, '\\n')",
    "}",
    "cat('after', resident(), '\\n')",
    "fit <- seg_neigh(x[1:200], max_segments = 5)",
    "cat('alive', length(fit$changepoints), '\\n')"))
  on.exit(s$close(), add = TRUE)
  before <- as.numeric(sub("^before ", "", s$read_line()))
  for (i in 1:3) {
    expect_identical(s$read_line(), paste("running", i))
    Sys.sleep(1)
    # the tables of 30001 x 300 costs and indices (144 MB) are held while the call runs
    expect_gt(s$resident_mb() - before, 100)
    s$interrupt()
    expect_identical(s$read_line(wait = 10), paste("result", i, "interrupted"))
  }
  after <- as.numeric(sub("^after ", "", s$read_line()))
  expect_lt(after - before, 30)
  expect_identical(s$read_line(), "alive 5")
})
