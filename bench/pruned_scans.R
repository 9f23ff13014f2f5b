# qtm()'s "verzelen" and "both_correction" procedures on long segments, at the default thresholds
# of alpha = 0.05 with sigma2 = 1: change-free series and series with ten changes. For each case:
# CPU time of qtm() and of one FOCuS pass over the same series (focus_valid), taken in
# alternating rounds, their ratio (min and median over the rounds), the exponent of qtm()'s time
# fitted from the previous n of the row (log of the ratio of the min times over log of the ratio
# of the n), and the peak memory a qtm() call adds per observation (a fresh R process, the
# kernel's high-water mark). A case whose first
# call takes more than `budget` CPU seconds is reported once and larger n of that row skipped.
# Then the candidate-queue form that qtm() ran before (bench/scan_queue.cpp) against qtm() at
# n = 1e4, in alternating rounds.
# Run from the repository root after installing into .rlib:
#   Rscript bench/pruned_scans.R [rounds] [budget] [largest n]
source("bench/common.R")

args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[1]) else 3L
budget <- if (length(args) >= 2) as.numeric(args[2]) else 120
largest <- if (length(args) >= 3) as.numeric(args[3]) else 1e6

# The value of expr, or NULL when it has not ended within `limit` CPU seconds (the procedures
# poll for interrupts, which is where R's time limit stops them).
within_budget <- function(expr, limit) {
  on.exit(setTimeLimit(cpu = Inf, transient = FALSE))
  setTimeLimit(cpu = limit, transient = TRUE)
  tryCatch(expr, interrupt = function(e) NULL, error = function(e) NULL)
}

cat(sprintf("%d alternating rounds; CPU seconds (user + system)\n\n", rounds))
cat("| subtests | series | n | qtm() min | qtm() median | focus_valid min | ratio (min) | ratio (median of rounds) | exponent | segments | bytes added / obs |\n")
cat("|---|---|---|---|---|---|---|---|---|---|---|\n")
for (subtests in c("verzelen", "both_correction")) {
  for (shape in c("change-free", "ten changes")) {
    previous <- NULL
    for (n in c(1e4, 1e5, 1e6)[c(1e4, 1e5, 1e6) <= largest]) {
      x <- shape_series(n, shape)
      fit <- within_budget(qtm(x, subtests = subtests, sigma2 = 1), budget)
      if (is.null(fit)) {
        cat(sprintf("| %s | %s | %g | stopped at the budget of %g s | | | | | | | |\n",
                    subtests, shape, n, budget))
        break
      }
      qt <- ft <- numeric(rounds)
      for (r in seq_len(rounds)) {
        ft[r] <- cpu_time(focus_valid(x, 4 * log(n)))
        qt[r] <- cpu_time(qtm(x, subtests = subtests, sigma2 = 1))
      }
      ft <- pmax(ft, 1e-3)
      mem <- added_bytes(n, shape, sprintf("qtm(x, subtests = '%s', sigma2 = 1)", subtests))
      exponent <- if (is.null(previous)) "" else
        sprintf("%.2f", log(min(qt) / previous[2]) / log(n / previous[1]))
      previous <- c(n, min(qt))
      cat(sprintf("| %s | %s | %g | %.3f | %.3f | %.4f | %.1f | %.1f | %s | %d | %.0f |\n",
                  subtests, shape, n, min(qt), median(qt), min(ft), min(qt) / min(ft),
                  median(qt / ft), exponent, length(changepoints(fit)) + 1L, mem / n))
    }
  }
}

# The queue, compiled in a scratch copy of the sources so that no object file lands in src/.
hook_dir <- tempfile("scan_queue_")
dir.create(hook_dir)
invisible(file.copy(c(Sys.glob("src/*.h"), Sys.glob("src/*.cpp"), "bench/scan_queue.cpp"),
                    hook_dir))
# sourceCpp compiles the source named after each included header: the R layer's definitions of
# fail() and check_user_interrupt() live in *_routines.cpp
invisible(file.copy(c("src/failure_routines.cpp", "src/interrupt_routines.cpp"),
                    file.path(hook_dir, c("failure.cpp", "interrupt.cpp"))))
Rcpp::sourceCpp(file.path(hook_dir, "scan_queue.cpp"), rebuild = TRUE, env = environment())
cat("\nThe queue against qtm() at n = 1e4, default thresholds\n\n")
for (subtests in c("verzelen", "both_correction")) {
  for (shape in c("change-free", "ten changes")) {
    x <- shape_series(1e4, shape)
    gamma <- qtm(x, subtests = subtests, sigma2 = 1)$gamma
    sharp <- subtests == "both_correction"
    stopifnot(scan_queue_segments(x, gamma, 1, sharp) ==
              length(changepoints(qtm(x, gamma = gamma, subtests = subtests, sigma2 = 1))) + 1L)
    times <- alternate_rounds(function() scan_queue_segments(x, gamma, 1, sharp),
                              function() qtm(x, gamma = gamma, subtests = subtests, sigma2 = 1),
                              rounds = rounds)
    report_rounds(sprintf("%s, %s", subtests, shape), times, unit = 1e3, unit_name = "ms",
                  names = c("queue", "qtm()"))
  }
}
