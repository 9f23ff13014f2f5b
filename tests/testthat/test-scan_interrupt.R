# A user interrupt must end the long scans and queue procedures as R's own interrupt does: the
# call is abandoned, an interrupt condition reaches R code, and the session carries on. Checked in
# a child R process that runs calls lasting many minutes and is sent SIGINT during each of them.

test_that("long scans and procedures stop at a user interrupt and the session goes on", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  lib <- dirname(find.package("morvane"))
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    sprintf("library(morvane, lib.loc = %s)", deparse(lib)),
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
    "cat('alive', sum(1:10), '\\n')"), script)
  p <- processx::process$new(file.path(R.home("bin"), "Rscript"), script,
                             stdout = "|", stderr = "|")
  on.exit(p$kill(), add = TRUE)
  # none of the calls can end by itself within this bound, so only the interrupt frees them
  deadline <- Sys.time() + 120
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
  for (i in 1:4) {
    expect_identical(read_line(), paste("running", i))
    Sys.sleep(0.3)  # well inside the compiled call
    p$interrupt()
    expect_identical(read_line(), paste("result", i, "interrupted"))
  }
  expect_identical(read_line(), "alive 55")
  p$wait(10000)
  expect_identical(p$get_exit_status(), 0L)
})
