# A user interrupt must end a long call as R's own interrupt does: the call is abandoned, an
# interrupt condition reaches R code, and the session carries on. Checked in a child R session
# (helper-child.R) that runs `setup` (lines of R code), then each of `calls` (R expressions as
# strings, each lasting far longer than `bound` seconds), and is sent SIGINT `wait` seconds into
# each.
expect_calls_interrupted <- function(setup, calls, wait = 0.3, bound = 120) {
  skip_without_child_sessions()
  s <- child_session(c(
    setup,
    sprintf("calls <- list(%s)", paste0("function() ", calls, collapse = ",\n  ")),
    "for (i in seq_along(calls)) {",
    "  r <- tryCatch({ cat('running', i, '\\n'); calls[[i]]() },",
    "                interrupt = function(e) 'interrupted')",
    "  cat('result', i, if (identical(r, 'interrupted')) r else 'finished', '\\n')",
    "}",
    "cat('alive', sum(1:10), '\\n')"), timeout = bound)
  on.exit(s$close(), add = TRUE)
  for (i in seq_along(calls)) {
    expect_identical(s$read_line(), paste("running", i), info = calls[i])
    Sys.sleep(wait)  # well inside the compiled call
    s$interrupt()
    expect_identical(s$read_line(), paste("result", i, "interrupted"), info = calls[i])
  }
  expect_identical(s$read_line(), "alive 55")
  s$process$wait(10000)
  expect_identical(s$process$get_exit_status(), 0L)
}
