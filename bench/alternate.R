# Two sides timed in alternating rounds (sourced by bench/r_layer.R and bench/many_series.R).
# Each round runs side a `reps` times, then side b `reps` times, and records the CPU time (user +
# system, of this process and its finished children) per run of each; alternating spreads any
# drift of a shared machine over both sides. Returns the per-run times of every round.
alternate_rounds <- function(a, b, rounds = 7L, reps = 1L) {
  cpu <- function(f) {
    t <- system.time(for (i in seq_len(reps)) f(), gcFirst = FALSE)
    sum(t[c("user.self", "sys.self", "user.child", "sys.child")], na.rm = TRUE) / reps
  }
  a(); b()  # warm-up: byte compilation, lazy loading, first allocations
  times <- vapply(seq_len(rounds), function(r) c(a = cpu(a), b = cpu(b)), c(a = 0, b = 0))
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
