# What the R layer costs on top of the compiled routine on a short series (n = 100), where it
# matters most when many short series are segmented: qtm() and pelt() against their bare
# routines called with the options they resolve, timed in alternating rounds of CPU time.
# Each function is timed with its defaults (the robust variance estimate included) and with the
# variance or penalty given (argument checks and the result object only), and the R layer's time
# is broken down. Run from the
# repository root after `make install` or `make test`:
#   Rscript bench/r_layer.R
source("bench/common.R")

routine <- function(name) getNativeSymbolInfo(paste0("_morvane_", name), "morvane")
QTM <- routine("QTM")
PELT <- routine("PELT")

set.seed(1)
n <- 100L
x <- rep(c(0, 2, -1, 1), each = n / 4) + rnorm(n)
fit <- qtm(x)
p <- pelt(x)
reps <- 2000L
rounds <- 9L
cat(sprintf("n = %d, %d calls per side and round, %d rounds; CPU time per call\n\n", n, reps,
            rounds))

bare_qtm <- function() {
  .Call(QTM, x, fit$gamma, "gaussian_mean", "both", fit$sigma2, NA_real_, FALSE, 0.5, "auto",
        1L, 0, NA_real_, NA_real_, NA_real_)
}
bare_pelt <- function() .Call(PELT, x, p$penalty)
cases <- list(
  list(label = "qtm(x), defaults", a = function() qtm(x)),
  list(label = "qtm(x, sigma2 = s)", a = function() qtm(x, sigma2 = fit$sigma2)),
  list(label = "pelt(x), defaults", a = function() pelt(x)),
  list(label = "pelt(x, penalty = p)", a = function() pelt(x, penalty = p$penalty)))
bare <- list(bare_qtm, bare_qtm, bare_pelt, bare_pelt)
for (i in seq_along(cases)) {
  times <- alternate_rounds(cases[[i]]$a, bare[[i]], rounds = rounds, reps = reps)
  report_rounds(cases[[i]]$label, times, names = c("R function", "routine"))
}
t_sigma2 <- alternate_rounds(function() robust_sigma2(x), bare_pelt, rounds = rounds,
                             reps = reps)
report_rounds("robust_sigma2(x) against the PELT routine", t_sigma2,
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
  "series check (as_series)" = function() ns$as_series(x, ns$msg_data_finite),
  "option strings (3 match_choice)" = function() {
    ns$match_choice("gaussian_mean", ns$qtm_tests, "test", "")
    ns$match_choice("both", c(ns$qtm_rules, ns$qtm_multiscale), "subtests", "")
    ns$match_choice("auto", c("auto", "gaussian", "ar1"), "cost", "")
  },
  "number checks (2 bounded, 6 numbers, flag, whole)" = function() {
    ns$check_bounded(NULL, "gamma", "positive", null_ok = TRUE)
    ns$check_bounded(NULL, "sigma2", "positive", null_ok = TRUE)
    for (v in list(NA, 0.5, 0, NA, NA, NA)) ns$check_number(v, "v")
    ns$check_flag(FALSE, "ar1_profile")
    ns$check_whole(1L, "r_min")
  },
  "noise (robust variance)" = function() {
    ns$qtm_noise(x, "gaussian_mean", "both", NULL, NA, "auto", FALSE, call)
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
cat("\nsteps of qtm(x) with its defaults on the full R path, each timed alone: median CPU time as a share of the",
    "routine's\n")
for (label in names(steps)) {
  times <- alternate_rounds(steps[[label]], bare_qtm, rounds = rounds, reps = reps)
  cat(sprintf("  %-50s %6.1f us  %5.2f of the routine\n", label, 1e6 * stats::median(times$a),
              stats::median(times$a) / stats::median(times$b)))
}
