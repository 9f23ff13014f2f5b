# The quantile-spread and variance tests on long segments: qtm(test = "quantileExact"), "varCost"
# and "quantile" under the rules "both" and "right", at their default thresholds (alpha = 0.05),
# on change-free series, ten changes and a change of 3 every 200 (shape_series() of
# bench/common.R), n = 1e4, 1e5, 1e6. For each case: CPU time of qtm() and of one FOCuS pass over
# the same series (focus_valid(x, 1e300)), taken in alternating rounds, their ratio (min and
# median over the rounds), the peak memory a qtm() call adds per observation (in a fresh R
# process, from the kernel's high-water mark), and per test and rule the fitted exponent of the
# least time against n. Then the literal candidate program against the same call at n = 1e4 in
# alternating rounds. A length is skipped when the time the last two lengths predict (their
# exponent, or 2 after the first) exceeds `budget` seconds a call. Not a test: it prints the
# figures.
#
#   Rscript bench/quantile_variance.R [rounds, default 3] [tests, default all three]
#     [lengths, default 10000,100000,1000000] [budget, default 30] [rules, default both,right]
source("bench/common.R")
args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1L && nzchar(args[1L])) as.integer(args[1L]) else 3L
tests <- if (length(args) >= 2L && nzchar(args[2L])) strsplit(args[2L], ",")[[1L]] else
  c("quantileExact", "varCost", "quantile")
lengths <- int_list_arg(args, 3L, c(10000L, 100000L, 1000000L))
budget <- if (length(args) >= 4L && nzchar(args[4L])) as.numeric(args[4L]) else 30
rules <- if (length(args) >= 5L) strsplit(args[5L], ",")[[1L]] else c("both", "right")
shapes <- c("change-free", "ten changes", "a change every 200")

# Peak resident memory (bytes) added by qtm(x, test = test, subtests = rule) on
# shape_series(n, shape), in a fresh R process.
added_memory <- function(n, shape, test, rule) {
  code <- sprintf(paste(
    "source('bench/common.R'); x <- shape_series(%d, '%s');",
    "hwm <- function() 1024 * as.numeric(gsub('[^0-9]', '',",
    "grep('^VmHWM', readLines('/proc/self/status'), value = TRUE)));",
    "invisible(gc()); before <- hwm();",
    "fit <- suppressWarnings(qtm(x, test = '%s', subtests = '%s')); cat(hwm() - before, '\\n')"),
    as.integer(n), shape, test, rule)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE)
  as.numeric(tail(out, 1L))
}

# Per-call CPU times of `call` and `floor_pass` in alternating rounds, each side repeated enough
# to take about 0.2 s a round (its first call tells how often).
paired_rounds <- function(call, floor_pass, rounds) {
  reps <- function(f) max(1L, ceiling(0.2 / max(cpu_time(f()), 1e-4)))
  ra <- reps(call)
  rb <- reps(floor_pass)
  times <- vapply(seq_len(rounds), function(r) c(cpu_per_call(call, ra), cpu_per_call(floor_pass, rb)),
                  c(0, 0))
  list(a = times[1L, ], b = times[2L, ])
}

cat(sprintf("Load average at the start: %s\n", paste(readLines("/proc/loadavg"), collapse = " ")))
cat(sprintf("%d alternating rounds; CPU seconds\n\n", rounds))
cat("| test | rule | series | n | qtm() min | qtm() median | focus_valid min | ratio (min) |",
    "ratio (median of rounds) | segments | bytes added / obs |\n")
cat("|---|---|---|---|---|---|---|---|---|---|---|\n")
exponents <- character()
for (test in tests) for (rule in rules) {
  least <- matrix(NA_real_, length(shapes), length(lengths))
  for (i in seq_along(shapes)) for (j in seq_along(lengths)) {
    n <- lengths[j]
    if (j > 1L) {
      slope <- if (j > 2L) log(least[i, j - 1L] / least[i, j - 2L]) /
        log(lengths[j - 1L] / lengths[j - 2L]) else 2
      predicted <- least[i, j - 1L] * (n / lengths[j - 1L])^slope
      if (!is.finite(predicted) || predicted > budget) {
        why <- if (is.finite(predicted)) sprintf("about %.0f s predicted", predicted) else
          "the shorter length was skipped"
        cat(sprintf("| %s | %s | %s | %g | skipped: %s | | | | | | |\n", test, rule, shapes[i],
                    n, why))
        next
      }
    }
    x <- shape_series(n, shapes[i])
    fit <- NULL
    call <- function() fit <<- suppressWarnings(qtm(x, test = test, subtests = rule))
    floor_pass <- function() focus_valid(x, 1e300)
    times <- paired_rounds(call, floor_pass, rounds)
    least[i, j] <- min(times$a)
    mem <- added_memory(n, shapes[i], test, rule)
    cat(sprintf("| %s | %s | %s | %g | %.4f | %.4f | %.4f | %.1f | %.1f | %d | %.0f |\n", test,
                rule, shapes[i], n, min(times$a), stats::median(times$a), min(times$b),
                min(times$a) / min(times$b), stats::median(times$a / times$b),
                length(changepoints(fit)) + 1L, mem / n))
  }
  for (i in seq_along(shapes)) {
    measured <- is.finite(least[i, ])
    if (sum(measured) < 2L) next
    slope <- stats::coef(stats::lm(log(least[i, measured]) ~ log(lengths[measured])))[[2L]]
    exponents <- c(exponents, sprintf("%s, %s, %s: %.2f", test, rule, shapes[i], slope))
  }
}
cat("\nFitted exponent of the least CPU time against n, over the lengths measured:\n")
cat(paste0("  ", exponents, "\n"), sep = "")

cat("\nThe literal candidate program against qtm() at n = 1e4, at the default threshold\n")
for (test in tests) for (rule in rules) for (shape in shapes) {
  x <- shape_series(1e4, shape)
  gamma <- suppressWarnings(qtm(x, test = test, subtests = rule))$gamma
  literal <- function() .Call("_morvane_QTM_literal", x, gamma, test, rule, 1, NA_real_, FALSE,
                              0.25, "auto", 1L, 0, NA_real_, NA_real_, NA_real_)
  pruned <- function() .Call("_morvane_QTM", x, gamma, test, rule, 1, NA_real_, FALSE, 0.25,
                             "auto", 1L, 0, NA_real_, NA_real_, NA_real_)
  stopifnot(identical(literal(), pruned()))
  report_rounds(sprintf("%s, %s, %s", test, rule, shape), paired_rounds(literal, pruned, 2L),
                unit = 1e3, unit_name = "ms", names = c("literal", "qtm()"))
}
cat(sprintf("\nLoad average at the end: %s\n", paste(readLines("/proc/loadavg"), collapse = " ")))
