# What the R layer costs on top of the compiled routine: each exported segmentation function
# (qtm, qtm_dyadic, smuce, pelt, fpop, op) against its bare routine called with the options the
# function resolves, at n = 100 (where it matters most, when many short series are segmented)
# and n = 10^4, timed in alternating rounds of CPU time; min and median of each side and of
# their ratio. Each function is timed with its defaults (the robust variance estimate and the
# noise check included) and with the variance or penalty given (argument checks, the threshold
# lookup and the result object only). Then the R layer's time in qtm(x) at n = 100 is broken
# down. Run from the repository root after `make install` or `make test`:
#   Rscript bench/r_layer.R
source("bench/common.R")

routine <- function(name) getNativeSymbolInfo(paste0("_morvane_", name), "morvane")
QTM <- routine("QTM")
QTM_options <- routine("QTM_options")
PELT <- routine("PELT")
rounds <- 9L
cat(sprintf("load average at the start: %s\n", paste(readLines("/proc/loadavg"), collapse = "")))

# The cases of one series: each R call beside the routine call that does its segmentation.
layer_cases <- function(x) {
  fit <- qtm(x)
  given <- qtm(x, sigma2 = fit$sigma2)
  dy <- qtm_dyadic(x)
  sm <- smuce(x)
  p <- pelt(x)
  f <- fpop(x)
  o <- op(x)
  # the routine qtm() calls, with the options it resolves
  bare_qtm <- function(g) {
    options <- list(test = "gaussian_mean", subtests = "both", ar1_profile = FALSE,
                    quantile = 0.25, cost = "auto", r_min = 1L, r_min_frac = 0,
                    calib_a = NA_real_, calib_b = NA_real_, calib_c = NA_real_, min_length = 1L,
                    gamma = g$gamma, sigma2 = g$sigma2, rho = NA_real_)
    function() .Call(QTM_options, x, options)
  }
  dyadic <- routine("QTM_both_dyadic")
  smuce_routine <- routine("qtm_smuce_cpp")
  penalised <- function(name, penalty) {
    r <- routine(name)
    function() .Call(r, x, penalty)
  }
  list(
    list(label = "qtm(x)", a = function() qtm(x), b = bare_qtm(fit)),
    list(label = "qtm(x, sigma2 = s)", a = function() qtm(x, sigma2 = fit$sigma2),
         b = bare_qtm(given)),
    list(label = "qtm_dyadic(x)", a = function() qtm_dyadic(x),
         b = function() .Call(dyadic, x, dy$gamma)),
    list(label = "qtm_dyadic(x, sigma2 = s)", a = function() qtm_dyadic(x, sigma2 = dy$sigma2),
         b = function() .Call(dyadic, x, dy$gamma)),
    list(label = "smuce(x)", a = function() smuce(x),
         b = function() .Call(smuce_routine, x, sm$q, sm$sigma2)),
    list(label = "smuce(x, sigma2 = s)", a = function() smuce(x, sigma2 = sm$sigma2),
         b = function() .Call(smuce_routine, x, sm$q, sm$sigma2)),
    list(label = "pelt(x)", a = function() pelt(x), b = penalised("PELT", p$penalty)),
    list(label = "pelt(x, penalty = p)", a = function() pelt(x, penalty = p$penalty),
         b = penalised("PELT", p$penalty)),
    list(label = "fpop(x)", a = function() fpop(x), b = penalised("FPOP", f$penalty)),
    list(label = "fpop(x, penalty = p)", a = function() fpop(x, penalty = f$penalty),
         b = penalised("FPOP", f$penalty)),
    list(label = "op(x)", a = function() op(x), b = penalised("OP", o$penalty)),
    list(label = "op(x, penalty = p)", a = function() op(x, penalty = o$penalty),
         b = penalised("OP", o$penalty)))
}

# The number of calls of f that take about `seconds` of CPU time, from calls timed together until
# they take at least a twentieth of it.
calls_for <- function(f, seconds) {
  reps <- 1L
  repeat {
    spent <- cpu_per_call(f, reps) * reps
    if (spent >= seconds / 20) return(max(1L, as.integer(ceiling(reps * seconds / spent))))
    reps <- 4L * reps
  }
}

summary_rows <- list()
for (n in c(100L, 10000L)) {
  set.seed(1)
  x <- rep(c(0, 2, -1, 1), each = n / 4) + rnorm(n)
  cat(sprintf("\nn = %d, %d rounds; CPU time per call\n", n, rounds))
  for (case in layer_cases(x)) {
    # enough calls a round for about 0.2 s of the routine, so that the CPU clock's ticks
    # (a millisecond or more) stay below 1 % of a round
    reps <- calls_for(case$b, 0.2)
    times <- alternate_rounds(case$a, case$b, rounds = rounds, reps = reps)
    report_rounds(sprintf("%s, %d calls a round", case$label, reps), times,
                  names = c("R function", "routine"))
    summary_rows[[length(summary_rows) + 1L]] <- data.frame(
      n = n, call = case$label, ratio_min = min(times$a) / min(times$b),
      ratio_median = stats::median(times$a) / stats::median(times$b))
  }
}
cat("\nratio of the R function to its routine (min over rounds, median over rounds)\n")
print(do.call(rbind, summary_rows), digits = 3, row.names = FALSE)

set.seed(1)
n <- 100L
x <- rep(c(0, 2, -1, 1), each = n / 4) + rnorm(n)
fit <- qtm(x)
reps <- 2000L
bare_qtm <- function() {
  .Call(QTM, x, fit$gamma, "gaussian_mean", "both", fit$sigma2, NA_real_, FALSE, 0.5, "auto",
        1L, 0, NA_real_, NA_real_, NA_real_)
}
t_sigma2 <- alternate_rounds(function() robust_sigma2(x), function() .Call(PELT, x, 1),
                             rounds = rounds, reps = reps)
report_rounds("\nrobust_sigma2(x) against the PELT routine, n = 100", t_sigma2,
              names = c("robust_sigma2", "PELT routine"))

# Where the R layer's time goes in qtm(x): the internal steps of a call with the defaults, each
# timed alone against the routine, as a share of the routine's time.
ns <- asNamespace("morvane")
call <- quote(qtm(x))
series <- ns$as_series(x, ns$msg_data_finite)
noise <- ns$qtm_noise(x, "gaussian_mean", "both", NULL, NA, "auto", FALSE, call)
th <- ns$resolve_alpha(NULL, 0.05, n, "gaussian_mean/both", noise$sigma2)
raw <- bare_qtm()
steps <- list(
  "series check (as_series)" = function() ns$as_series(x, ns$msg_data_finite, call = call),
  "option strings at their defaults (one identical())" = function() {
    identical(list("gaussian_mean", "both", "auto", "auto"), ns$qtm_named_defaults)
  },
  "option strings given (4 match_choice)" = function() {
    ns$match_choice("gaussian_mean", ns$qtm_tests, "test", "")
    ns$match_choice("both", ns$qtm_subtests, "subtests", "")
    ns$match_choice("auto", ns$qtm_costs, "cost", "")
    ns$match_choice("auto", ns$noise_models, "noise", "")
  },
  "number checks at their defaults (2 bounded, identical(), whole)" = function() {
    ns$check_bounded(NULL, "gamma", "positive", null_ok = TRUE)
    ns$check_bounded(NULL, "sigma2", "positive", null_ok = TRUE)
    identical(list(NA, 0.25, 0, NA, NA, NA, FALSE, 1L), ns$qtm_number_defaults)
    ns$check_whole(1L, "min_length", lower = 1L)
  },
  "number checks given (2 bounded, 6 numbers, flag, 2 whole)" = function() {
    ns$check_bounded(NULL, "gamma", "positive", null_ok = TRUE)
    ns$check_bounded(NULL, "sigma2", "positive", null_ok = TRUE)
    for (v in list(NA, 0.5, 0)) ns$check_number(v, "v")
    for (v in list(NA, NA, NA)) ns$check_na_or_finite(v, "v")
    ns$check_flag(FALSE, "ar1_profile")
    ns$check_whole(1L, "r_min")
    ns$check_whole(1L, "min_length", lower = 1L)
  },
  "noise of the test (qtm_noise: the robust variance)" = function() {
    ns$qtm_noise(x, "gaussian_mean", "both", NULL, NA, "auto", FALSE, call)
  },
  "noise model check (noise_fit around a fit that does nothing)" = function() {
    ns$noise_fit(x, "auto", function(judged, s2) raw, NULL)
  },
  "threshold from alpha (family, lookup)" = function() {
    ns$resolve_alpha(NULL, 0.05, n, ns$qtm_null_family("gaussian_mean", "both"), noise$sigma2)
  },
  "error handler around the routine" = function() ns$run_routine(raw, call),
  "result object (new_segmentation, match.call)" = function() {
    ns$new_segmentation(raw, series, method = "qtm", extra = list(
      test = "gaussian_mean", alpha = 0.05, alpha_note = NULL, gamma = th$gamma,
      sigma2 = noise$sigma2, sigma2_estimated = TRUE, centre = NULL, quantile = NULL),
      data_name = ns$data_label(quote(x)), call = match.call(qtm, call))
  })
cat("\nsteps of qtm(x) with its defaults on the full R path at n = 100, each timed alone:",
    "median CPU time, and as a share of the routine's\n")
for (label in names(steps)) {
  times <- alternate_rounds(steps[[label]], bare_qtm, rounds = rounds, reps = reps)
  cat(sprintf("  %-62s %6.1f us  %5.2f of the routine\n", label, 1e6 * stats::median(times$a),
              stats::median(times$a) / stats::median(times$b)))
}
