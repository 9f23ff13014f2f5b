# Long segments, every family: each test of qtm() under the rules "both" and "right", every
# multiscale subtest, qtm_dyadic(), smuce() in both forms and the two scan statistics (the calls
# of bench/long_segments_families.R), on bench/common.R's change-free series, ten changes and a
# change every 200 (the procedures and statistics change-free only), at n = 1e4, 1e5 and 1e6.
# For each cell: CPU time of the call and of one FOCuS pass over the same series
# (focus_valid(x, 1e300)) in alternating rounds, their ratio at the largest n (the ratio of the
# least times, and the median of the rounds' ratios), the fitted exponent of the least time
# against n, and the peak memory the call adds per observation at the largest n, measured in a
# child process (bench/long_segments_child.R). Rule "none" keeps the literal candidate program
# and is not timed.
#
# A call runs under a CPU-time limit (BENCH_BUDGET seconds, default 60): one that reaches it, or
# whose time at the previous length times ten (growth can be no slower than linear) would, is
# reported "over budget at n = ..." and the cell is not taken further.
#
# Run from the repository root after `make test` (which installs into .rlib):
#   BENCH_CORES=12 Rscript bench/long_segments.R [rounds]
# rounds (default 3) alternating rounds per length; BENCH_CORES cells at a time, each cell's
# rounds inside one worker; BENCH_FAMILIES narrows the families (comma-separated, "family" or
# "family/rule" as printed), BENCH_LENGTHS the lengths. Progress and the figures at every length
# go to standard error, the markdown table to standard output.
#
# Two earlier sections stay available as a second argument: "small-changes" (the default on ten
# changes of 0.15 sigma, where detection is slow) and "multiscale-literal" (the literal candidate
# program against the pruned one at 1e4, optionally for the subtests named after it).
source("bench/common.R")
source("bench/long_segments_families.R")

args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[1]) else 3L
part <- if (length(args) >= 2) args[2] else "table"
cores <- as.integer(Sys.getenv("BENCH_CORES", "1"))
budget <- as.numeric(Sys.getenv("BENCH_BUDGET", "60"))
lengths_env <- Sys.getenv("BENCH_LENGTHS")
lengths <- if (nzchar(lengths_env)) as.numeric(strsplit(lengths_env, ",")[[1]]) else 10^(4:6)

# Each timed block lasts at least this long: calls shorter than that are timed together.
block_seconds <- 0.2

say <- function(...) {
  cat(sprintf(...), "\n", sep = "", file = stderr())
}

# CPU seconds of `call` on `x`, or NA when it reached the budget (an interrupt from the time
# limit, which the compiled loops poll for, or an error raised at an R-level check).
limited_time <- function(call, x, limit) {
  setTimeLimit(cpu = limit, transient = TRUE)
  on.exit(setTimeLimit(cpu = Inf))
  tryCatch(cpu_time(suppressWarnings(eval(call, list(x = x)))),
           interrupt = function(e) NA_real_,
           error = function(e) {
             if (grepl("time limit", conditionMessage(e))) NA_real_ else stop(e)
           })
}

# Segments a call found (the scan statistics find none: NA).
segments_of <- function(res) {
  if (is.list(res) && !is.null(res$changepoints)) return(length(res$changepoints))
  if (is.numeric(res) && length(res) > 1) return(length(res))
  NA_integer_
}

# One cell: the family's call on one shape at every length, while it stays within the budget.
run_cell <- function(f, shape) {
  call <- str2lang(f$call)
  times <- ratio_min <- ratio_med <- segs <- numeric()
  measured <- numeric()
  over <- NA_real_
  over_why <- ""
  previous <- NA_real_
  for (n in if (is.null(f$only)) lengths else f$only) {
    if (!is.na(previous) && previous * n / max(measured) > budget) {
      over <- n
      over_why <- "predicted"
      say("%s/%s, %s: over budget at n = %g (predicted from %.2f s)", f$family, f$rule, shape,
          n, previous)
      break
    }
    x <- shape_series(n, shape)
    # warm-up (a procedure that accepts one length only refuses it)
    try(suppressWarnings(eval(call, list(x = x[seq_len(min(n, 50))]))), silent = TRUE)
    probe <- limited_time(call, x, budget)
    if (is.na(probe)) {
      over <- n
      over_why <- sprintf("reached %g s", budget)
      say("%s/%s, %s: over budget at n = %g (the call reached %g s)", f$family, f$rule, shape, n,
          budget)
      break
    }
    focus <- function() focus_valid(x, 1e300)
    focus_probe <- cpu_time(focus())
    q_reps <- max(1L, min(1000L, ceiling(block_seconds / max(probe, 1e-4))))
    f_reps <- max(1L, min(1000L, ceiling(block_seconds / max(focus_probe, 1e-4))))
    qt <- ft <- numeric(rounds)
    res <- NULL
    for (r in seq_len(rounds)) {
      ft[r] <- cpu_per_call(focus, f_reps)
      qt[r] <- cpu_per_call(function() res <<- suppressWarnings(eval(call, list(x = x))), q_reps)
    }
    measured <- c(measured, n)
    times <- c(times, min(qt))
    ratio_min <- c(ratio_min, min(qt) / min(ft))
    ratio_med <- c(ratio_med, median(qt / ft))
    segs <- c(segs, segments_of(res))
    previous <- min(qt)
    say("%s/%s, %s, n = %g: %.4f / %.4f s, FOCuS %.5f s, ratio %.1f / %.1f, %s segments",
        f$family, f$rule, shape, n, min(qt), median(qt), min(ft), min(qt) / min(ft),
        median(qt / ft), segs[length(segs)])
  }
  bytes <- NA_real_
  if (length(measured) > 0) {
    n <- max(measured)
    out <- system2(file.path(R.home("bin"), "Rscript"),
                   c("bench/long_segments_child.R", format(n, scientific = FALSE), shQuote(shape),
                     shQuote(f$call)), stdout = TRUE)
    bytes <- as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])[1] / n
  }
  list(family = f$family, rule = f$rule, shape = shape, target = f$target, n = measured,
       times = times, ratio_min = ratio_min, ratio_med = ratio_med, segments = segs,
       bytes = bytes, over = over, over_why = over_why, only = f$only)
}

# The slope of log time against log n over the lengths measured, and their range.
exponent_of <- function(cell) {
  if (length(cell$n) < 2) return(NA_real_)
  coef(lm(log(cell$times) ~ log(cell$n)))[[2]]
}

row_of <- function(cell) {
  top <- length(cell$n)
  full <- top > 0 && max(cell$n) == max(lengths)
  e <- exponent_of(cell)
  span <- if (top >= 2) sprintf(" (%g to %g)", min(cell$n), max(cell$n)) else ""
  ratio <- if (full || !is.null(cell$only)) {
    sprintf("%.0f / %.0f%s", cell$ratio_min[top], cell$ratio_med[top],
            if (full) "" else sprintf(" (n = %g)", cell$n[top]))
  } else if (!is.na(cell$over)) {
    sprintf("over budget at n = %g (%s)", cell$over, cell$over_why)
  } else {
    "-"
  }
  seconds <- if (top > 0) sprintf("%.3g (n = %g)", cell$times[top], cell$n[top]) else "-"
  bytes <- if (is.na(cell$bytes)) "-" else
    sprintf("%.0f%s", cell$bytes, if (full) "" else sprintf(" (n = %g)", max(cell$n)))
  meets <- full && !is.na(e) && e <= 1.2 && cell$ratio_med[top] <= cell$target &&
    cell$bytes <= 300
  why <- character()
  if (!full) why <- "not run to the largest n"
  else {
    if (is.na(e) || e > 1.2) why <- c(why, "exponent")
    if (cell$ratio_med[top] > cell$target) why <- c(why, sprintf("ratio > %g", cell$target))
    if (is.na(cell$bytes) || cell$bytes > 300) why <- c(why, "memory")
  }
  verdict <- if (meets) "yes" else paste0("no: ", paste(why, collapse = ", "))
  if (!is.null(cell$only)) verdict <- sprintf("n/a: accepts n = %g only", cell$only)
  segs <- if (top > 0 && !is.na(cell$segments[top])) sprintf("%d", cell$segments[top]) else "-"
  sprintf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |", cell$family, cell$rule, cell$shape,
          ratio, if (is.na(e)) "-" else sprintf("%.2f%s", e, span), bytes, seconds, segs, verdict)
}

table_part <- function() {
  picked <- pick_families(long_segment_families(), Sys.getenv("BENCH_FAMILIES"))
  jobs <- unlist(lapply(picked, function(f) lapply(f$shapes, function(s) list(f = f, shape = s))),
                 recursive = FALSE)
  say("%d cells, %d at a time, %d rounds, budget %g s per call", length(jobs), cores, rounds,
      budget)
  run <- function(j) {
    tryCatch(run_cell(j$f, j$shape), error = function(e) {
      say("%s/%s, %s: error %s", j$f$family, j$f$rule, j$shape, conditionMessage(e))
      list(family = j$f$family, rule = j$f$rule, shape = j$shape, target = j$f$target,
           n = numeric(), times = numeric(), bytes = NA_real_, over = NA_real_,
           error = conditionMessage(e))
    })
  }
  started <- proc.time()[["elapsed"]]
  cells <- if (cores > 1) {
    parallel::mclapply(jobs, run, mc.cores = cores, mc.preschedule = FALSE)
  } else {
    lapply(jobs, run)
  }
  commit <- tryCatch(system2("git", c("rev-parse", "--short", "HEAD"), stdout = TRUE),
                     error = function(e) "unknown")
  # the build timed is the one installed, which may predate the checkout's commit
  built <- utils::packageDescription("morvane")$Built
  cat(sprintf("%s UTC, checkout at commit %s, package built %s, load average at the end %s; %d rounds, %d cores, budget %g s per call, %.0f s elapsed\n\n",
              format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC"), commit,
              sub("^[^;]*; [^;]*; ([^;]*);.*$", "\\1", built),
              paste(readLines("/proc/loadavg", warn = FALSE), collapse = " "), rounds, cores,
              budget, proc.time()[["elapsed"]] - started))
  cat(sprintf("| family | rule | shape | ratio to FOCuS at n = %g (min / median) | exponent | bytes / obs | CPU s (min, largest n) | segments | meets targets |\n",
              max(lengths)))
  cat("|---|---|---|---|---|---|---|---|---|\n")
  for (cell in cells) {
    if (inherits(cell, "try-error") || !is.list(cell)) {
      cat(sprintf("| (worker failed: %s) | | | | | | | | |\n", as.character(cell)))
    } else if (!is.null(cell$error)) {
      cat(sprintf("| %s | %s | %s | error: %s | | | | | no |\n", cell$family, cell$rule,
                  cell$shape, cell$error))
    } else {
      cat(row_of(cell), "\n", sep = "")
    }
  }
  cat("| every test | none | every shape | literal candidate program, as specified: not timed | | | | | |\n")
}

# The default on ten changes of 0.15 sigma: the candidates near a change stay close to the
# threshold for thousands of steps before it is detected, so many are judged exactly.
small_changes_part <- function() {
  cat("## Ten changes of 0.15 sigma\n\n| n | qtm() min | segments |\n|---|---|---|\n")
  for (n in c(1e5, 1e6)) {
    set.seed(2)
    x <- rnorm(n) + 0.15 * (ceiling(seq_len(n) / (n / 11)) %% 2)
    qt <- numeric(rounds)
    for (r in seq_len(rounds)) qt[r] <- cpu_time(fit <- qtm(x))
    cat(sprintf("| %g | %.2f | %d |\n", n, min(qt), length(changepoints(fit)) + 1L))
  }
}

# The literal candidate program against the pruned one at n = 1e4, reached through the same call
# on the series scaled by 2^-340 with sigma2 scaled by 2^-680: every decision is the same bit for
# bit, but that noise variance lies below the pruned engine's range.
multiscale_literal_part <- function(subtests = c("both_msl", "both_ms_refined", "both_rmin",
                                                 "both_mosum", "both_mosum_adaptive")) {
  cat("The literal candidate program against qtm() at n = 1e4 (same threshold, 2 rounds)\n\n")
  k <- 2^-340
  for (st in subtests) {
    for (shape in c("change-free", "ten changes")) {
      x <- shape_series(1e4, shape)
      gamma <- qtm(x, subtests = st, sigma2 = 1)$gamma
      literal <- function() qtm(x * k, gamma = gamma, subtests = st, sigma2 = k^2)
      pruned <- function() qtm(x, gamma = gamma, subtests = st, sigma2 = 1)
      times <- alternate_rounds(literal, pruned, rounds = 2L)
      report_rounds(sprintf("%s, %s", st, shape), times, unit = 1, unit_name = "s",
                    names = c("literal", "qtm()"))
    }
  }
}

if (part == "table") {
  table_part()
} else if (part == "small-changes") {
  small_changes_part()
} else if (part == "multiscale-literal") {
  if (length(args) >= 3) multiscale_literal_part(args[-(1:2)]) else multiscale_literal_part()
} else {
  stop("part must be 'table', 'small-changes' or 'multiscale-literal'")
}
