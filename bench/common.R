# Helpers shared by the bench/ scripts (sourced, not run on its own): the package from ./.rlib,
# the CPU-time timers, alternating rounds, the peer installer and the CSV of bench/run.R's plot.
#
# Every time a script reports is CPU time: user + system of this process and of its finished
# children, never elapsed time. Other work on a shared machine inflates CPU time far less than
# wall time, and the code measured is single-threaded (a child process started and waited for
# inside a timing counts, a process left running does not).
if (dir.exists(".rlib")) .libPaths(c(normalizePath(".rlib"), .libPaths()))
suppressPackageStartupMessages(library(morvane))

# CPU seconds of a proc_time (from system.time() or a difference of proc.time()).
cpu_seconds <- function(t) {
  sum(t[c("user.self", "sys.self", "user.child", "sys.child")], na.rm = TRUE)
}

# CPU seconds of one evaluation of expr, evaluated in the caller's frame (assignments in it land
# there: cpu_time(fit <- PELT(x, beta)) keeps fit).
cpu_time <- function(expr) cpu_seconds(system.time(expr, gcFirst = FALSE))

# CPU seconds per call of f over `reps` calls timed together, for calls too short to time alone.
cpu_per_call <- function(f, reps = 1L) {
  cpu_seconds(system.time(for (i in seq_len(reps)) f(), gcFirst = FALSE)) / reps
}

# Least CPU time over `times` evaluations of expr in the caller's frame.
best_time <- function(expr, times = 3) {
  expr <- substitute(expr)
  env <- parent.frame()
  min(vapply(seq_len(times), function(i) cpu_time(eval(expr, env)), 0))
}

# Two sides timed in alternating rounds. Each round runs side a `reps` times, then side b `reps`
# times, and records the CPU time per run of each; alternating spreads any drift of a shared
# machine over both sides. Returns the per-run times of every round.
alternate_rounds <- function(a, b, rounds = 7L, reps = 1L) {
  a(); b()  # warm-up: byte compilation, lazy loading, first allocations
  times <- vapply(seq_len(rounds), function(r) c(a = cpu_per_call(a, reps),
                                                 b = cpu_per_call(b, reps)), c(a = 0, b = 0))
  list(a = times["a", ], b = times["b", ])
}

# "label: a min .. median .., b min .. median ..; ratio a/b min .., median .."
report_rounds <- function(label, times, unit = 1e6, unit_name = "us", names = c("a", "b")) {
  fmt <- function(v) sprintf("min %.1f median %.1f %s", unit * min(v), unit * stats::median(v),
                             unit_name)
  cat(sprintf("%s\n  %s: %s\n  %s: %s\n  ratio %s/%s: min %.2f, median %.2f\n", label,
              names[1L], fmt(times$a), names[2L], fmt(times$b), names[1L], names[2L],
              min(times$a) / min(times$b), stats::median(times$a) / stats::median(times$b)))
}

routine_available <- function(name) {
  paste0("_morvane_", name) %in% names(getDLLRegisteredRoutines("morvane")$.Call)
}

# A peer from CRAN, installed when missing; FALSE (with a message saying so) when it cannot be had.
have_peer <- function(pkg) {
  if (requireNamespace(pkg, quietly = TRUE)) return(TRUE)
  cat(sprintf("%s is not installed; installing it from CRAN\n", pkg))
  try(install.packages(pkg, quiet = TRUE), silent = TRUE)
  ok <- requireNamespace(pkg, quietly = TRUE)
  if (!ok) cat(sprintf("%s could not be installed: its comparisons are not available\n", pkg))
  ok
}

# "yes" when two sets of segment ends (or change points) are the same, else how they differ.
agree_text <- function(a, b) {
  if (identical(as.integer(a), as.integer(b))) return("yes")
  sprintf("NO (%d vs %d ends, %d differ)", length(a), length(b),
          length(union(setdiff(a, b), setdiff(b, a))))
}

# One timing for bench/run.R's plot: appended to the CSV named by BENCH_CSV when that is set.
record <- function(group, routine, n, cpu) {
  path <- Sys.getenv("BENCH_CSV")
  if (!nzchar(path)) return(invisible())
  row <- data.frame(group = group, routine = routine, n = n, cpu = cpu)
  write.table(row, path, sep = ",", append = file.exists(path), row.names = FALSE,
              col.names = !file.exists(path))
}

# Piecewise-constant series with a new level every `seg` observations.
blocks <- function(n, seg) rep(seq_len(ceiling(n / seg)), each = seg)[seq_len(n)]

# The long-segment series of bench/long_segments.R and bench/pruned_scans.R (and of their child,
# bench/long_segments_child.R): change-free, ten changes of level at equal spacing, or a change
# of 3 every 200 observations.
shape_series <- function(n, shape, seed = 1) {
  set.seed(seed)
  x <- rnorm(n)
  if (shape == "ten changes") {
    level <- rep(c(0, 2, -1, 1.5, -0.5, 2.5, 0, 1, -1.5, 0.5, 2), length.out = 11)
    x <- x + level[pmin(11L, ceiling(seq_len(n) / (n / 11)))]
  }
  if (shape == "a change every 200") x <- x + 3 * (blocks(n, 200) %% 2)
  x
}

# Peak resident memory added by one call on shape_series(n, shape), in a fresh R process.
added_bytes <- function(n, shape, call) {
  code <- sprintf(
    "source('bench/long_segments_child.R'); child_peak(%d, '%s', quote(%s))",
    as.integer(n), shape, call)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE)
  as.numeric(tail(out, 1))
}

# The comma-separated integers of command argument i, or `default` when it is missing or empty.
int_list_arg <- function(args, i, default) {
  if (length(args) >= i && nzchar(args[i])) as.integer(strsplit(args[i], ",", fixed = TRUE)[[1L]])
  else default
}
