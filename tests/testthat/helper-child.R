# A child R session for the tests that interrupt long calls: `lines` run in a fresh Rscript with
# this build of morvane attached. The session is read line by line; `interrupt()` sends it
# SIGINT, as Ctrl-C does; `close()` kills the child (call it with on.exit in the test).
child_session <- function(lines, timeout = 120) {
  lib <- dirname(find.package("morvane"))
  script <- tempfile(fileext = ".R")
  writeLines(c(sprintf("library(morvane, lib.loc = %s)", deparse(lib)), lines), script)
  p <- processx::process$new(file.path(R.home("bin"), "Rscript"), script,
                             stdout = "|", stderr = "|")
  deadline <- Sys.time() + timeout
  pending <- character(0)
  # the next line of output (trimmed), NA when the session ends or the deadline passes
  read_line <- function(wait = as.numeric(deadline - Sys.time(), units = "secs")) {
    until <- min(deadline, Sys.time() + wait)
    while (!length(pending) && Sys.time() < until && p$is_alive()) {
      p$poll_io(100)
      pending <<- c(pending, p$read_output_lines())
    }
    pending <<- c(pending, p$read_output_lines())
    # a session that ended may still have lines in the pipe that no poll has seen: read to its end
    if (!length(pending) && !p$is_alive()) pending <<- c(pending, p$read_all_output_lines())
    if (!length(pending)) return(NA_character_)
    line <- trimws(pending[1])
    pending <<- pending[-1]
    line
  }
  # resident memory of the child in MB (Linux), NA elsewhere
  resident_mb <- function() {
    status <- file.path("/proc", p$get_pid(), "status")
    if (!file.exists(status)) return(NA_real_)
    line <- grep("^VmRSS:", readLines(status), value = TRUE)
    as.numeric(gsub("[^0-9]", "", line)) / 1024
  }
  # the next line if one is there already, else NA: does not wait
  peek_line <- function() {
    pending <<- c(pending, p$read_output_lines())
    if (length(pending)) trimws(pending[1]) else NA_character_
  }
  list(process = p, read_line = read_line, peek_line = peek_line,
       interrupt = function() p$interrupt(),
       resident_mb = resident_mb, close = function() { p$kill(); unlink(script) })
}

skip_without_child_sessions <- function() {
  skip_on_os("windows")
  skip_if_not_installed("processx")
}
