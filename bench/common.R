# Helpers shared by bench/scaling.R and bench/peers.R (sourced, not run on its own).
if (dir.exists(".rlib")) .libPaths(c(normalizePath(".rlib"), .libPaths()))
suppressPackageStartupMessages(library(morvane))

# Least CPU time (user + system, children included) over `times` evaluations of expr in the
# caller's frame. CPU time rather than elapsed time: other work on a shared machine inflates it
# far less. The code measured is single-threaded.
best_time <- function(expr, times = 3) {
  expr <- substitute(expr)
  env <- parent.frame()
  one <- function() {
    t <- system.time(eval(expr, env), gcFirst = FALSE)
    sum(t[c("user.self", "sys.self")])
  }
  min(vapply(seq_len(times), function(i) one(), 0))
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
