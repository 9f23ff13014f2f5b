# A user interrupt must end a long call as R's own interrupt does: the call is abandoned, an
# interrupt condition reaches R code, and the session carries on. Checked in a child R session
# (helper-child.R) that runs `setup` (lines of R code), then each of `calls` (R expressions as
# strings, in which `k` is a size factor, 1 at first), and is sent SIGINT `wait` seconds into each.
#
# The signal is sent only while the call is known to be running: a call that has finished says
# so and waits (interruptibly) for the parent, which then asks for the same call at four times the size instead
# of interrupting it. A call that finishes in the instant the signal is sent is told apart (the
# interrupt then reaches the wait after it) and is tried again at a larger size too. So the test
# holds on a machine of any speed, and `bound` only keeps a broken build from hanging the suite.
expect_calls_interrupted <- function(setup, calls, wait = 0.3, bound = 120, max_growth = 4L) {
  skip_without_child_sessions()
  go <- tempfile("again")
  s <- child_session(c(
    setup,
    sprintf("calls <- list(%s)", paste0("function(k) ", calls, collapse = ",\n  ")),
    sprintf("go <- %s", deparse(go)),
    # the series `x` repeated k times
    "grow <- function(x, k) if (k == 1) x else rep(x, k)",
    "for (i in seq_along(calls)) {",
    "  k <- 1",
    "  repeat {",
    "    stage <- 'call'",
    "    r <- tryCatch({",
    "      cat('running', i, k, '\\n')",
    "      calls[[i]](k)",
    "      stage <- 'after'",
    "      cat('finished', i, '\\n')",
    "      while (!file.exists(go)) Sys.sleep(0.02)",
    "      unlink(go)",
    "      'finished'",
    "    }, interrupt = function(e) if (stage == 'call') 'interrupted' else 'late')",
    "    cat('result', i, r, '\\n')",
    "    if (r == 'interrupted') break",
    "    k <- 4 * k",
    "  }",
    "}",
    "cat('alive', sum(1:10), '\\n')"), timeout = bound)
  on.exit({
    s$close()
    unlink(go)
  }, add = TRUE)
  for (i in seq_along(calls)) {
    interrupted <- FALSE
    for (growth in 0:max_growth) {
      expect_identical(sub(" [0-9.e+]+$", "", s$read_line()), paste("running", i),
                       info = calls[i])
      Sys.sleep(wait)  # well inside the compiled call
      if (identical(s$peek_line(), paste("finished", i))) {
        # finished before the signal: ask for a larger call
        s$read_line()
        file.create(go)
        expect_identical(s$read_line(), paste("result", i, "finished"), info = calls[i])
        next
      }
      s$interrupt()
      line <- s$read_line()
      if (identical(line, paste("finished", i))) {
        expect_identical(s$read_line(), paste("result", i, "late"), info = calls[i])
        next
      }
      expect_identical(line, paste("result", i, "interrupted"), info = calls[i])
      interrupted <- TRUE
      break
    }
    expect_true(interrupted, label = paste(calls[i], "interrupted while running"))
  }
  expect_identical(s$read_line(), "alive 55")
  s$process$wait(10000)
  expect_identical(s$process$get_exit_status(), 0L)
}
