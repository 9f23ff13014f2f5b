# segment_many() on many series: sequential against a plan of two background R sessions
# (future's multisession), timed in alternating rounds. The series are piecewise constant with a
# new level every 500 observations plus Gaussian noise. Wall-clock time is the measure that a
# parallel plan improves, so the speed-up is a ratio of wall times; the CPU time of the main
# process (which only splits the work and collects the fits under the parallel plan; the
# workers are not its children) is printed beside it. Run from the repository root after
# `make test`, optionally with the number of series, their length and the number of rounds:
#   Rscript bench/many_series.R [1000] [10000] [3]
source("bench/common.R")
args <- as.numeric(commandArgs(trailingOnly = TRUE))
n_series <- if (length(args) >= 1L) args[[1L]] else 1000
n <- if (length(args) >= 2L) args[[2L]] else 1e4
rounds <- if (length(args) >= 3L) args[[3L]] else 3

set.seed(1)
levels <- matrix(rnorm(n_series * ceiling(n / 500), sd = 2), ncol = n_series)
x <- levels[rep(seq_len(nrow(levels)), each = 500)[seq_len(n)], , drop = FALSE] +
  matrix(rnorm(n * n_series), n, n_series)

# Setting a plan starts its sessions: they are started, and have loaded the package, before the
# clock starts, as in a user's session that has set its plan once.
start_workers <- function() {
  invisible(future::value(future::future(requireNamespace("morvane", quietly = TRUE))))
}
run <- function(plan) {
  old <- future::plan(plan)
  on.exit(future::plan(old))
  start_workers()
  t <- system.time(fit <- segment_many(x, qtm), gcFirst = FALSE)
  list(wall = t[["elapsed"]], cpu = cpu_seconds(t),
       ends = lapply(fit$fits, segment_ends))
}
sequential <- future::sequential
parallel <- future::tweak(future::multisession, workers = 2)

# the machine's load, which wall-clock times depend on
load_average <- function() {
  if (file.exists("/proc/loadavg")) strsplit(readLines("/proc/loadavg"), " ")[[1L]][1L] else "?"
}
cat(sprintf("%d series of %d observations, qtm() with its defaults, %d alternating rounds\n",
            n_series, n, rounds))
cat(sprintf("load average at the start: %s\n", load_average()))
results <- list(sequential = list(), parallel = list())
for (r in seq_len(rounds)) {
  results$sequential[[r]] <- run(sequential)
  results$parallel[[r]] <- run(parallel)
}
stopifnot(identical(results$sequential[[1L]]$ends, results$parallel[[1L]]$ends))
per_series <- function(side, what) 1e3 * vapply(results[[side]], `[[`, 0, what) / n_series
for (side in names(results)) {
  wall <- per_series(side, "wall")
  cpu <- per_series(side, "cpu")
  cat(sprintf("%-10s wall min %.3f median %.3f ms per series; main-process CPU min %.3f median %.3f\n",
              side, min(wall), stats::median(wall), min(cpu), stats::median(cpu)))
}
ratio <- function(f) f(per_series("sequential", "wall")) / f(per_series("parallel", "wall"))
cat(sprintf("speed-up of two workers (sequential / parallel wall time): min %.2f, median %.2f\n",
            ratio(min), ratio(stats::median)))
cat("the two plans gave the same segment ends for every series\n")
cat(sprintf("load average at the end: %s\n", load_average()))
