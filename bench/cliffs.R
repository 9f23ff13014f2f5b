# Cliffs of the families on the pruned engine: qtm() CPU time at growing n against one FOCuS pass
# over the same series (focus_valid(x, 1e300)), timed in alternating rounds, for every mean test
# and multiscale subtest ("both_empirical" accepts only its calibrated length), the scale tests
# ("gamma_rate" on qexp(pnorm(x)), exponential where x is standard; "gaussian_variance") and the
# AR(1) tests, under "both" and "right" (the subtests imply "both"), on the three series of
# shape_series (change-free, ten changes, a change every 200), and the AR(1) series of the
# example (set.seed(1); arima.sim(list(ar = 0.5), n)) at the sizes where it used to jump. For
# each case: the min and median over the rounds of qtm()'s time and of the ratio to the FOCuS
# pass, the segments found, then the fitted exponent of time against n over the lengths
# measured. Each call runs in a forked child (its own CPU
# time, which at n = 1e4 carries a few milliseconds of the fork's page copies), stopped when it
# has not finished within 3 * `budget` seconds; the larger lengths of a case are skipped once a
# call took over budget / 4 CPU seconds.
# Run from the repository root after `make test`:
#   Rscript bench/cliffs.R [rounds] [budget] [lengths (comma-separated)] [families...]
# families: names of the list below (all when none is given).
source("bench/common.R")

args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[1]) else 3L
budget <- if (length(args) >= 2) as.numeric(args[2]) else 60
lengths <- if (length(args) >= 3) as.numeric(strsplit(args[3], ",")[[1]]) else
  c(1e4, 1e5, 2e5, 5e5, 1e6)
picked <- if (length(args) >= 4) args[-(1:3)] else NULL

# One case: its call on a series x under a rule, and the series it is timed on.
mean_case <- function(subtests) function(x, rule) {
  qtm(x, subtests = if (is.na(subtests)) rule else subtests, sigma2 = 1)
}
families <- list(
  gaussian_mean = list(call = function(x, rule) qtm(x, subtests = rule, sigma2 = 1)),
  both_msl = list(call = mean_case("both_msl"), rules = "both"),
  both_ms_refined = list(call = mean_case("both_ms_refined"), rules = "both"),
  both_focus_lil = list(call = mean_case("both_focus_lil"), rules = "both"),
  both_rmin = list(call = mean_case("both_rmin"), rules = "both"),
  both_calibrated = list(call = mean_case("both_calibrated"), rules = "both"),
  both_correction = list(call = mean_case("both_correction"), rules = "both"),
  both_lengthonly = list(call = mean_case("both_lengthonly"), rules = "both"),
  both_mosum_sqrt = list(call = mean_case("both_mosum_sqrt"), rules = "both"),
  both_mosum = list(call = mean_case("both_mosum"), rules = "both"),
  both_mosum_adaptive = list(call = mean_case("both_mosum_adaptive"), rules = "both"),
  gamma_rate = list(call = function(x, rule) {
    qtm(stats::qexp(stats::pnorm(x)), test = "gamma_rate", subtests = rule)
  }),
  gaussian_variance = list(call = function(x, rule) {
    qtm(x, test = "gaussian_variance", subtests = rule)
  }),
  AR1 = list(call = function(x, rule) qtm(x, test = "AR1", subtests = rule)),
  AR1Profile = list(call = function(x, rule) qtm(x, test = "AR1Profile", subtests = rule)),
  AR1Focus = list(call = function(x, rule) qtm(x, test = "AR1Focus", subtests = rule))
)
if (!is.null(picked)) families <- families[intersect(picked, names(families))]

ar1_series <- function(n) {
  set.seed(1)
  as.numeric(arima.sim(list(ar = 0.5), n))
}

# CPU seconds of f() and the segments it found, in a forked child stopped (by its process id)
# when it has not answered within 3 * budget seconds of wall time; NA when stopped.
limited_time <- function(f) {
  job <- parallel::mcparallel(tryCatch({
    # a collection first, untimed: the child's first one copies the pages it touches
    invisible(gc(FALSE))
    spent <- cpu_time(fit <- f())
    list(cpu = spent, segments = length(changepoints(fit)) + 1L)
  }, error = function(e) list(error = conditionMessage(e))))
  got <- parallel::mccollect(job, wait = FALSE, timeout = 3 * budget)
  if (is.null(got)) {
    tools::pskill(job$pid)
    parallel::mccollect(job)
    return(structure(NA_real_, segments = NA_integer_, error = "stopped"))
  }
  got <- got[[1]]
  if (!is.list(got) || !is.null(got$error)) {
    return(structure(NA_real_, segments = NA_integer_,
                     error = if (is.list(got)) got$error else "no result"))
  }
  structure(got$cpu, segments = got$segments)
}

# CPU seconds of this process alone per call of f over `reps` calls: the forked children's times,
# which the system adds to this process's once they are reaped, stay out.
own_per_call <- function(f, reps = 1L) {
  t <- system.time(for (i in seq_len(reps)) f(), gcFirst = FALSE)
  sum(t[c("user.self", "sys.self")]) / reps
}

# Rounds alternating one FOCuS pass (timed over enough calls to be above the clock's resolution)
# and the call; one round only for a call above 2 s.
time_case <- function(call, x) {
  n <- length(x)
  qt <- ft <- numeric()
  segments <- NA_integer_
  for (r in seq_len(rounds)) {
    ft <- c(ft, own_per_call(function() focus_valid(x, 1e300), max(1L, 2e6 / n)))
    t <- limited_time(function() suppressWarnings(call()))
    qt <- c(qt, t)
    segments <- attr(t, "segments")
    if (is.na(t) || t > 2) break
  }
  list(q = qt, f = ft[seq_along(qt)], segments = segments, error = attr(t, "error"))
}

cat("## Cliffs of the pruned families\n\n")
cat(sprintf("up to %d alternating rounds (one above 2 s); CPU seconds; a call stops at %g s of wall time; load average at the start %s\n\n",
            rounds, 3 * budget, paste(readLines("/proc/loadavg"), collapse = " ")))
cat("| family | rule | series | n | qtm() min | qtm() median | FOCuS pass min | ratio (min) | ratio (median) | segments |\n")
cat("|---|---|---|---|---|---|---|---|---|---|\n")
exponents <- character()
row <- function(name, rule, shape, n, tc) {
  q <- tc$q
  if (anyNA(q)) {
    what <- if (identical(tc$error, "stopped")) sprintf("stopped at %g s", 3 * budget) else
      paste("error:", gsub("[|\n]", " ", tc$error))
    cat(sprintf("| %s | %s | %s | %g | %s | | %.4f | | | |\n", name, rule, shape, n, what,
                min(tc$f)))
    return(invisible())
  }
  cat(sprintf("| %s | %s | %s | %g | %.3f | %.3f | %.4f | %.1f | %.1f | %d |\n", name, rule, shape,
              n, min(q), median(q), min(tc$f), min(q) / min(tc$f), median(q / tc$f),
              tc$segments))
}
for (name in names(families)) {
  fam <- families[[name]]
  rules <- if (is.null(fam$rules)) c("both", "right") else fam$rules
  shapes <- c("change-free", "ten changes", "a change every 200")
  if (startsWith(name, "AR1")) shapes <- c(shapes, "AR(1) example")
  for (rule in rules) for (shape in shapes) {
    measured <- times <- numeric()
    sizes <- if (shape == "AR(1) example") sort(c(237137, 316228, lengths)) else lengths
    for (n in sizes) {
      x <- if (shape == "AR(1) example") ar1_series(n) else shape_series(n, shape)
      tc <- time_case(function() fam$call(x, rule), x)
      row(name, rule, shape, n, tc)
      if (anyNA(tc$q)) break
      measured <- c(measured, n)
      times <- c(times, min(tc$q))
      if (min(tc$q) > budget / 4) break
    }
    # times below the clock's resolution carry no slope
    keep <- times > 0
    if (sum(keep) >= 2) {
      exponents <- c(exponents, sprintf("%s, %s, %s: %.2f (%g to %g)", name, rule, shape,
                                        coef(lm(log(times[keep]) ~ log(measured[keep])))[[2]],
                                        min(measured[keep]), max(measured[keep])))
    }
  }
}
cat("\nFitted exponent of qtm() time against n over the lengths measured:\n",
    paste0("  ", exponents, "\n"), sep = "")
