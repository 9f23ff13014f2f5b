# A user interrupt must end a long call as R's own interrupt does: the call is abandoned, an
# interrupt condition reaches R code, and the session carries on. Checked in a child R process
# that loads the package, runs `setup` (lines of R code), then runs each of `calls` (R
# expressions as strings, each lasting far longer than `bound` seconds) and is sent SIGINT
# `wait` seconds into each.
expect_calls_interrupted <- function(setup, calls, wait = 0.3, bound = 120) {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  lib <- dirname(find.package("morvane"))
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    sprintf("library(morvane, lib.loc = %s)", deparse(lib)),
    setup,
    sprintf("calls <- list(%s)", paste0("function() ", calls, collapse = ",\n  ")),
    "for (i in seq_along(calls)) {",
    "  r <- tryCatch({ cat('running', i, '\\n'); calls[[i]]() },",
    "                interrupt = function(e) 'interrupted')",
    "  cat('result', i, if (identical(r, 'interrupted')) r else 'finished', '\\n')",
    "}",
    "cat('alive', sum(1:10), '\\n')"), script)
  p <- processx::process$new(file.path(R.home("bin"), "Rscript"), script,
                             stdout = "|", stderr = "|")
  on.exit(p$kill(), add = TRUE)
  # none of the calls can end by itself within this bound, so only the interrupt frees them
  deadline <- Sys.time() + bound
  pending <- character(0)
  read_line <- function() {
    while (!length(pending) && Sys.time() < deadline && p$is_alive()) {
      p$poll_io(200)
      pending <<- c(pending, p$read_output_lines())
    }
    pending <<- c(pending, p$read_output_lines())
    if (!length(pending)) return(NA_character_)
    line <- trimws(pending[1])
    pending <<- pending[-1]
    line
  }
  for (i in seq_along(calls)) {
    expect_identical(read_line(), paste("running", i), info = calls[i])
    Sys.sleep(wait)  # well inside the compiled call
    p$interrupt()
    expect_identical(read_line(), paste("result", i, "interrupted"), info = calls[i])
  }
  expect_identical(read_line(), "alive 55")
  p$wait(10000)
  expect_identical(p$get_exit_status(), 0L)
}
