# segment_many() on many series, in three measures:
#   1. its overhead: segment_many() under the sequential plan against a plain loop of qtm() over
#      the same 1,000 series of 1,000 observations, both in this process, timed in alternating
#      rounds in CPU time;
#   2. two workers (future's multisession) against the sequential plan on 1,000 series of 1,000
#      and of 10,000 observations, timed in alternating rounds in wall-clock time, the measure
#      that a parallel plan improves (the workers are not children of this process, so their
#      CPU time is not this process's); the main process's CPU time is printed beside it;
#   3. the peak resident memory (VmHWM) of a child process that segments 50 series of 10^6
#      observations with qtm(), keeping segments only, beside the size of its input.
# The series are piecewise constant with a new level every 500 observations plus Gaussian noise.
# Run from the repository root after `make test`, optionally with the number of rounds:
#   Rscript bench/many_series.R [5]
source("bench/common.R")
args <- as.numeric(commandArgs(trailingOnly = TRUE))
rounds <- if (length(args) >= 1L) args[[1L]] else 5

series_matrix <- function(n_series, n) {
  set.seed(1)
  levels <- matrix(rnorm(n_series * ceiling(n / 500), sd = 2), ncol = n_series)
  levels[rep(seq_len(nrow(levels)), each = 500)[seq_len(n)], , drop = FALSE] +
    matrix(rnorm(n * n_series), n, n_series)
}
load_average <- function() {
  if (file.exists("/proc/loadavg")) strsplit(readLines("/proc/loadavg"), " ")[[1L]][1L] else "?"
}
cat(sprintf("load average at the start: %s; %d alternating rounds\n", load_average(), rounds))

# 1. overhead of the batch against a plain loop
x <- series_matrix(1000, 1000)
columns <- lapply(seq_len(ncol(x)), function(j) x[, j])
loop <- function() for (s in columns) qtm(s)
batch <- function() segment_many(x, qtm)
stopifnot(identical(unlist(lapply(columns, function(s) segment_ends(qtm(s)))),
                    tidy(batch())$end))
times <- alternate_rounds(batch, loop, rounds = rounds)
report_rounds("1,000 series of 1,000 observations, CPU time per batch", times, unit = 1e3,
              unit_name = "ms", names = c("segment_many", "plain loop"))

# 2. two workers against the sequential plan, wall-clock time
start_workers <- function() {
  invisible(future::value(future::future(requireNamespace("morvane", quietly = TRUE))))
}
wall_rounds <- function(x) {
  wall <- function(plan) {
    old <- future::plan(plan)
    on.exit(future::plan(old))
    start_workers()
    t <- system.time(fit <- segment_many(x, qtm), gcFirst = FALSE)
    list(wall = t[["elapsed"]], cpu = cpu_seconds(t), ends = tidy(fit)$end)
  }
  sides <- list(sequential = future::sequential,
                two = future::tweak(future::multisession, workers = 2))
  results <- list(sequential = list(), two = list())
  for (r in seq_len(rounds)) for (side in names(sides)) results[[side]][[r]] <- wall(sides[[side]])
  stopifnot(identical(results$sequential[[1L]]$ends, results$two[[1L]]$ends))
  results
}
for (n in c(1000, 10000)) {
  results <- wall_rounds(series_matrix(1000, n))
  pick <- function(side, what) vapply(results[[side]], `[[`, 0, what)
  cat(sprintf("1,000 series of %d observations, wall-clock time per batch\n", n))
  for (side in names(results)) {
    cat(sprintf("  %-10s wall min %.3f median %.3f s; main-process CPU min %.3f median %.3f s\n",
                side, min(pick(side, "wall")), stats::median(pick(side, "wall")),
                min(pick(side, "cpu")), stats::median(pick(side, "cpu"))))
  }
  cat(sprintf("  speed-up of two workers (sequential / two wall time): min %.2f, median %.2f\n",
              min(pick("sequential", "wall")) / min(pick("two", "wall")),
              stats::median(pick("sequential", "wall")) / stats::median(pick("two", "wall"))))
}

# 3. peak memory of 50 series of 10^6 observations in a child process
child <- c(
  sprintf("suppressPackageStartupMessages(library(morvane, lib.loc = %s))",
          deparse(dirname(find.package("morvane")))),
  "hwm <- function() {",
  "  line <- grep('^VmHWM', readLines('/proc/self/status'), value = TRUE)",
  "  as.numeric(gsub('[^0-9]', '', line)) / 1024^2",
  "}",
  "set.seed(2)",
  "x <- matrix(rnorm(50 * 1e6), 1e6, 50) + rep(rep(c(0, 3), each = 5e5), 50)",
  "input <- as.numeric(object.size(x)) / 1024^3",
  "before <- hwm()",
  "t <- system.time(many <- segment_many(x, qtm))",
  "cat(sprintf('%.2f %.2f %.2f %.1f %d %d\\n', input, before, hwm(), t[['elapsed']],",
  "            nrow(many$glance), nrow(many$failures)))")
script <- tempfile(fileext = ".R")
writeLines(child, script)
out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE)
v <- as.numeric(strsplit(out[length(out)], " ")[[1L]])
cat(sprintf(paste0("50 series of 10^6 observations through qtm(), segments kept: input %.2f GB, ",
                   "peak resident memory %.2f GB before the batch and %.2f GB at its end ",
                   "(VmHWM), %.1f s, %d fits, %d failures\n"), v[1], v[2], v[3], v[4], v[5], v[6]))
cat(sprintf("load average at the end: %s\n", load_average()))
