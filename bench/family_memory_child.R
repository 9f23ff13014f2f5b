# Child process of bench/family_memory.R and bench/candidate_memory.R: one qtm() call on a
# series of the shape BENCH_SHAPE names ("change-free", the default, or "ten changes", as in
# bench/long_segments.R; its exponential for "gamma_rate", which reads positive data), run with the
# morvane installed in the library given first; prints the peak resident memory it added (bytes),
# its CPU time (seconds), the number of segments found and the live candidates at the end.
# Arguments: library, test, subtests, n [, gamma (the default threshold when absent)].
args <- commandArgs(TRUE)
suppressPackageStartupMessages(library(morvane, lib.loc = args[1]))
# after the build under test is attached, so that the helpers' library() leaves it in place
source("bench/common.R")
test <- args[2]
subtests <- args[3]
n <- as.integer(args[4])
gamma <- if (length(args) >= 5) as.numeric(args[5]) else NULL
hwm <- function() {
  line <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
  1024 * as.numeric(gsub("[^0-9]", "", line))
}
x <- shape_series(n, Sys.getenv("BENCH_SHAPE", "change-free"))
if (test == "gamma_rate") x <- exp(x / 2)
call <- function(x) suppressWarnings(qtm(x, test = test, subtests = subtests, gamma = gamma))
# a first short call loads and initialises everything the measured call uses
invisible(call(x[1:50]))
invisible(gc())
before <- hwm()
cpu <- cpu_time(res <- call(x))
cat(hwm() - before, cpu, length(res$changepoints), length(res$lastIndexSet), "\n")
