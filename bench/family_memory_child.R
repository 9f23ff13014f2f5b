# Child process of bench/family_memory.R: one qtm() call on a change-free series, run with the
# morvane installed in the library given first; prints the peak resident memory it added (bytes),
# its CPU time (seconds) and the number of segments found.
args <- commandArgs(TRUE)
suppressPackageStartupMessages(library(morvane, lib.loc = args[1]))
# after the build under test is attached, so that the helpers' library() leaves it in place
source("bench/common.R")
test <- args[2]
subtests <- args[3]
n <- as.integer(args[4])
hwm <- function() {
  line <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
  1024 * as.numeric(gsub("[^0-9]", "", line))
}
set.seed(1)
x <- rnorm(n)
# a first short call loads and initialises everything the measured call uses
invisible(qtm(x[1:50], test = test, subtests = subtests))
invisible(gc())
before <- hwm()
cpu <- cpu_time(res <- suppressWarnings(qtm(x, test = test, subtests = subtests)))
cat(hwm() - before, cpu, length(res$changepoints), "\n")
