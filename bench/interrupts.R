# Time from a user interrupt (SIGINT, as Ctrl-C sends) to the end of a long call. Each call runs
# in its own child R session, is interrupted about a second after it started and must end as an
# R interrupt; the latency runs from the signal to the child's line that reports the interrupt
# condition. Every call is interrupted in `rounds` rounds; the median and the largest latency are
# printed, or "not stopped" when the call was still running `patience` seconds after the signal.
# The latency is wall-clock time: the child's CPU time says nothing about how soon it answers.
# Run from the repository root after `make test`: Rscript bench/interrupts.R [rounds] [patience]
source("bench/common.R")
lib <- if (dir.exists(".rlib")) normalizePath(".rlib") else ""
args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[[1]]) else 3L
patience <- if (length(args) >= 2) as.numeric(args[[2]]) else 10

# each call with the length n of the series x of standard normal noise it runs on; none can end
# by itself within minutes
cases <- list(
  list(3e5, "op(x)"),
  list(1e7, "pelt(x, 2 * log(1e7))"),
  list(3e4, "seg_neigh(x, max_segments = 300)"),
  list(1e6, "smuce(x, sigma2 = 1)"),
  list(1e6, "smuce(x, sigma2 = 1, dyadic = TRUE)"),
  list(3e6, "qtm(x, 1e300, test = 'WilcoxonCost', subtests = 'none')"),
  list(3e6, "qtm(x, 1e300, test = 'MedianMoodCost', subtests = 'none')"),
  list(3e6, "qtm(x, 1e300, test = 'AR1', subtests = 'none', rho = 0.3, sigma2 = 1)"),
  list(1e6, "qtm_dyadic(x, 1e300)"),
  list(3e5, "qtm(x, 20, subtests = 'verzelen', sigma2 = 1)"),
  list(6000, "verzelen_statistic(x, 1, use_bound = FALSE)"),
  list(1e7, "qtm(x, sigma2 = 1)"),
  list(1e6, "qtm(x, test = 'gaussian_variance')"),
  list(1e6, "qtm(x, test = 'AR1Focus', rho = 0.3, sigma2 = 1)"))

# A child session that runs `call` each time it reads a line, reporting how the call ended.
start_child <- function(setup, call) {
  script <- tempfile(fileext = ".R")
  writeLines(c(
    sprintf("if (nzchar(%s)) .libPaths(c(%s, .libPaths()))", deparse(lib), deparse(lib)),
    "suppressPackageStartupMessages(library(morvane))",
    "set.seed(1)", setup,
    "input <- file('stdin', open = 'r')",
    "while (length(readLines(input, n = 1))) {",
    "  cat('running\\n')",
    sprintf("  r <- tryCatch({ %s; 'finished' }, interrupt = function(e) 'interrupted')", call),
    "  cat(r, '\\n')",
    "}"), script)
  processx::process$new(file.path(R.home("bin"), "Rscript"), script, stdin = "|",
                        stdout = "|", stderr = "|", cleanup = TRUE)
}

next_line <- function(p, wait) {
  until <- Sys.time() + wait
  repeat {
    line <- p$read_output_lines(n = 1)
    if (length(line)) return(trimws(line))
    if (Sys.time() > until || !p$is_alive()) return(NA_character_)
    p$poll_io(20)
  }
}

cat(sprintf("%-78s %9s %9s\n", "call (interrupted after 1 s); wall-clock latency", "median s",
            "max s"))
for (cs in cases) {
  label <- sprintf("%s, n = %g", cs[[2]], cs[[1]])
  p <- start_child(sprintf("x <- rnorm(%.0f)", cs[[1]]), cs[[2]])
  latency <- numeric(0)
  stopped <- TRUE
  for (round in seq_len(rounds)) {
    p$write_input("go\n")
    if (!identical(next_line(p, 120), "running")) stop("the child did not start: ", label)
    Sys.sleep(1)
    sent <- Sys.time()
    p$interrupt()
    stopped <- identical(next_line(p, patience), "interrupted")
    if (!stopped) break
    latency <- c(latency, as.numeric(Sys.time() - sent, units = "secs"))
  }
  p$kill()
  cat(sprintf("%-78s %s\n", label,
              if (stopped) sprintf("%9.3f %9.3f", median(latency), max(latency))
              else sprintf("not stopped within %g s", patience)))
}
