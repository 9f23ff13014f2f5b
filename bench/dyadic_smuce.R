# qtm_dyadic() and smuce() (every interval, and the dyadic-length intervals) on long segments:
# a change-free series, ten mean changes and a change every 200 (bench/common.R's shape_series),
# n = 1e4, 1e5, 1e6, sigma2 = 1 given and the threshold from alpha = 0.05. For each case: CPU time
# of the call and of one FOCuS pass over the same series (focus_valid(x, 1e300)), taken in
# alternating rounds, their ratio (min over min, and the median of the per-round ratios), the
# fitted exponent of time against n, and the peak memory one call adds per observation (in a
# fresh R process, from the kernel's high-water mark). Then the literal programs (the candidate
# program of the dyadic bands, the multiscale program that rescans every feasible start) against
# the routines at n = 1e4, in alternating rounds, with a check that the results are identical.
# Then smuce() with a minimum length: min_length = 5 against min_length = 1 on the same series
# and q at the largest n (both forms, the three shapes), and min_length = 5 against the program
# that rescans every feasible start at every end at n = 2e4, in alternating rounds, with a check
# that the results are identical.
# Then a change after a long stretch at a q below alpha's (part "cliff"): the change-free series
# `set.seed(3); rnorm(1e5); x <- rnorm(2e5)` at q = 1, which both forms split by a false change,
# cut to its first n values, and a series with a shift of 0.12 after 0.6 n at q = 1 (a real
# change), n = 1e4, 2e4, 4e4 up to the largest n, min_length 1 and 5: CPU time of the call and of
# one FOCuS pass in alternating rounds (each repeated to about 0.1 s), the segments, the fitted
# exponent.
# Run from the repository root after `make test`:
#   Rscript bench/dyadic_smuce.R [rounds] [largest n] [part]
# (part "scaling", "literal", "min_length" or "cliff" runs that section alone; "all" leaves the
# cliff out, whose calls take minutes at n = 2e5 before its cause is removed).
source("bench/common.R")

args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[1]) else 3L
largest <- if (length(args) >= 2) as.numeric(args[2]) else 1e6
part <- if (length(args) >= 3) args[3] else "all"

# Two sides timed in alternating rounds, each repeated within a round until it has run for about
# 0.1 s (its repetitions fixed from a first timing), so that short calls are not read at the
# timer's resolution. Returns the CPU time per call of every round.
alternate_repeated <- function(a, b, rounds) {
  reps <- vapply(list(a, b), function(f) max(1L, as.integer(ceiling(0.1 / max(cpu_time(f()),
                                                                                1e-3)))), 1L)
  times <- vapply(seq_len(rounds), function(r) c(a = cpu_per_call(a, reps[1]),
                                                 b = cpu_per_call(b, reps[2])), c(a = 0, b = 0))
  list(a = times["a", ], b = times["b", ])
}

procedures <- list(
  "qtm_dyadic()" = "suppressWarnings(qtm_dyadic(x, sigma2 = 1))",
  "smuce()" = "smuce(x, sigma2 = 1)",
  "smuce(dyadic = TRUE)" = "smuce(x, sigma2 = 1, dyadic = TRUE)")
shapes <- c("change-free", "ten changes", "a change every 200")

# Peak resident memory added by one call on shape_series(n, shape), in a fresh R process.
added_per_obs <- function(n, shape, call) {
  code <- sprintf(paste0(
    "source('bench/common.R'); x <- shape_series(%d, '%s'); invisible(gc()); ",
    "hwm <- function() 1024 * as.numeric(gsub('[^0-9]', '', ",
    "grep('^VmHWM', readLines('/proc/self/status'), value = TRUE))); ",
    "before <- hwm(); res <- %s; cat(hwm() - before, '\\n')"), as.integer(n), shape, call)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE)
  as.numeric(tail(out, 1)) / n
}

cat(sprintf("Load average at the start: %s\n", paste(readLines("/proc/loadavg"), collapse = "")))
cat(sprintf("%d alternating rounds; CPU seconds; sigma2 = 1, alpha = 0.05\n\n", rounds))
if (part %in% c("all", "scaling")) {
cat("| procedure | series | n | call min | call median | FOCuS pass min | ratio (min) | ratio (median of rounds) | segments | bytes added / obs |\n")
cat("|---|---|---|---|---|---|---|---|---|---|\n")
exponents <- character()
for (proc in names(procedures)) {
  call <- parse(text = procedures[[proc]])[[1]]
  for (shape in shapes) {
    lengths <- times <- numeric()
    for (n in c(1e4, 1e5, 1e6)[c(1e4, 1e5, 1e6) <= largest]) {
      x <- shape_series(n, shape)
      fit <- eval(call)
      reps <- max(1L, as.integer(2e5 / n))
      times_n <- alternate_rounds(function() eval(call), function() focus_valid(x, 1e300),
                                  rounds = rounds, reps = reps)
      mem <- added_per_obs(n, shape, procedures[[proc]])
      cat(sprintf("| %s | %s | %g | %.4f | %.4f | %.4f | %.1f | %.1f | %d | %.0f |\n", proc, shape,
                  n, min(times_n$a), median(times_n$a), min(times_n$b),
                  min(times_n$a) / min(times_n$b), median(times_n$a / times_n$b),
                  length(segment_ends(fit)), mem))
      lengths <- c(lengths, n)
      times <- c(times, min(times_n$a))
    }
    if (length(lengths) >= 2) {
      exponents <- c(exponents, sprintf("%s, %s: %.2f (%g to %g)", proc, shape,
                                        coef(lm(log(times) ~ log(lengths)))[[2]], min(lengths),
                                        max(lengths)))
    }
  }
}
cat("\nFitted exponent of the call's time against n (least times):\n",
    paste0("  ", exponents, "\n"), sep = "")
}

# The literal programs against the routines on the same arguments, n = 1e4.
if (part %in% c("all", "literal")) {
cat("\nLiteral programs against the routines at n = 1e4 (same thresholds)\n\n")
for (shape in shapes) {
  x <- shape_series(1e4, shape)
  gamma <- suppressWarnings(qtm_dyadic(x, sigma2 = 1))$gamma
  sides <- list(
    "QTM_both_dyadic" = list(
      literal = function() .Call("_morvane_QTM_both_dyadic_literal", x, gamma, 1L),
      routine = function() .Call("_morvane_QTM_both_dyadic", x, gamma)))
  for (dyadic in c(FALSE, TRUE)) {
    q <- smuce(x, sigma2 = 1, dyadic = dyadic)$q
    name <- if (dyadic) "qtm_smuce_dyadic_cpp" else "qtm_smuce_cpp"
    sides[[name]] <- local({
      q <- q
      dyadic <- dyadic
      name <- name
      list(literal = function() .Call("_morvane_qtm_smuce_literal_cpp", x, q, 1, dyadic, 1L),
           routine = function() .Call(paste0("_morvane_", name), x, q, 1))
    })
  }
  for (name in names(sides)) {
    same <- identical(sides[[name]]$literal(), sides[[name]]$routine())
    times <- alternate_repeated(sides[[name]]$literal, sides[[name]]$routine, rounds = rounds)
    report_rounds(sprintf("%s, %s (identical results: %s)", name, shape, same), times,
                  unit = 1e3, unit_name = "ms", names = c("literal", "routine"))
  }
}
}
# min_length = 5 against min_length = 1 at the largest n, and against the reference at 2e4.
if (part %in% c("all", "min_length")) {
smuce_min_length <- function(x, q, dyadic, m) {
  .Call("_morvane_qtm_smuce_min_length_cpp", x, q, 1, dyadic, as.integer(m))
}
cat(sprintf("\nsmuce(): min_length = 5 against min_length = 1 at n = %g (same q)\n\n", largest))
for (shape in shapes) {
  x <- shape_series(largest, shape)
  for (dyadic in c(FALSE, TRUE)) {
    q <- smuce(x, sigma2 = 1, dyadic = dyadic)$q
    five <- smuce_min_length(x, q, dyadic, 5)
    one <- smuce_min_length(x, q, dyadic, 1)
    times <- alternate_rounds(function() smuce_min_length(x, q, dyadic, 5),
                              function() smuce_min_length(x, q, dyadic, 1), rounds = rounds)
    report_rounds(sprintf("%s, %s (segments: %d with min_length 5, %d with 1)",
                          if (dyadic) "dyadic" else "all intervals", shape, length(five),
                          length(one)), times, unit = 1e3, unit_name = "ms",
                  names = c("min_length 5", "min_length 1"))
  }
}
cat("\nsmuce(): min_length = 5, the routine against the rescanning program at n = 2e4\n\n")
for (shape in shapes) {
  x <- shape_series(2e4, shape)
  for (dyadic in c(FALSE, TRUE)) {
    q <- smuce(x, sigma2 = 1, dyadic = dyadic)$q
    literal <- function() .Call("_morvane_qtm_smuce_literal_cpp", x, q, 1, dyadic, 5L)
    routine <- function() smuce_min_length(x, q, dyadic, 5)
    same <- identical(literal(), routine())
    times <- alternate_repeated(literal, routine, rounds = rounds)
    report_rounds(sprintf("%s, %s (identical results: %s)",
                          if (dyadic) "dyadic" else "all intervals", shape, same), times,
                  unit = 1e3, unit_name = "ms", names = c("literal", "routine"))
  }
}
}
# A change after a long stretch, at q = 1.
if (part == "cliff") {
set.seed(3)
invisible(rnorm(1e5))
false_change <- rnorm(2e5)
cliff_series <- list(
  "false change (seed 3)" = function(n) false_change[seq_len(n)],
  "shift 0.12 after 0.6 n" = function(n) {
    set.seed(41)
    rnorm(n) + 0.12 * (seq_len(n) > 0.6 * n)
  })
cat("\nA change after a long stretch, q = 1, sigma2 = 1\n\n")
cat("| series | form | min_length | n | call min | call median | FOCuS pass min | ratio (min) | ratio (median of rounds) | segments |\n")
cat("|---|---|---|---|---|---|---|---|---|---|\n")
exponents <- character()
for (name in names(cliff_series)) {
  for (dyadic in c(FALSE, TRUE)) {
    for (m in c(1L, 5L)) {
      lengths <- times <- numeric()
      for (n in c(1e4, 2e4, 4e4, 1e5, 2e5)[c(1e4, 2e4, 4e4, 1e5, 2e5) <= min(largest, 2e5)]) {
        x <- cliff_series[[name]](n)
        call <- function() .Call("_morvane_qtm_smuce_min_length_cpp", x, 1, 1, dyadic, m)
        times_n <- alternate_repeated(call, function() focus_valid(x, 1e300), rounds = rounds)
        cat(sprintf("| %s | %s | %d | %g | %.4f | %.4f | %.4f | %.1f | %.1f | %d |\n", name,
                    if (dyadic) "dyadic" else "all intervals", m, n, min(times_n$a),
                    median(times_n$a), min(times_n$b), min(times_n$a) / min(times_n$b),
                    median(times_n$a / times_n$b), length(call())))
        lengths <- c(lengths, n)
        times <- c(times, min(times_n$a))
      }
      if (length(lengths) >= 2) {
        exponents <- c(exponents, sprintf("%s, %s, min_length %d: %.2f (%g to %g)", name,
                                          if (dyadic) "dyadic" else "all intervals", m,
                                          coef(lm(log(times) ~ log(lengths)))[[2]],
                                          min(lengths), max(lengths)))
      }
    }
  }
}
cat("\nFitted exponent of the call's time against n (least times):\n",
    paste0("  ", exponents, "\n"), sep = "")
}
cat(sprintf("\nLoad average at the end: %s\n", paste(readLines("/proc/loadavg"), collapse = "")))
