# Fuzzes every registered routine of the package with random argument values and types. Run in a
# child R process by test-fuzz.R: every call must return a value or signal an R error condition;
# a crash or abort of the process is the failure being looked for. Prints "FUZZ DONE <calls>".
args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1 && nzchar(args[[1]])) .libPaths(c(args[[1]], .libPaths()))
seconds <- if (length(args) >= 2) as.numeric(args[[2]]) else 20
suppressPackageStartupMessages(library(morvane))
set.seed(20261215)

routines <- getDLLRegisteredRoutines("morvane")$.Call
specials <- c(NA, NaN, Inf, -Inf, 1e308, -1e308, 1.7976931348623157e308, 5e-324, -5e-324, 0, -0,
              1, -1, 0.5, 2, 1e-300, 1e300)
ints <- c(NA_integer_, .Machine$integer.max, -.Machine$integer.max, 0L, 1L, -1L, 2L, 3L, 10L)
strings <- c("both", "right", "none", "verzelen", "both_msl", "both_ms_refined", "both_focus_lil",
             "both_rmin", "both_calibrated", "both_correction", "both_empirical",
             "both_lengthonly", "both_mosum_sqrt", "both_mosum", "both_mosum_adaptive",
             "gaussian_mean", "gamma_rate", "gaussian_variance", "quantile", "quantileExact",
             "varCost", "WilcoxonCost", "MedianMoodCost", "AR1", "AR1Profile", "AR1Focus",
             "auto", "gaussian", "ar1", "", "BOTH", NA_character_, "\u00e9")
test_fns <- list(
  function(seg, gamma) TRUE, function(seg, gamma) FALSE, function(seg, gamma) NA,
  function(seg, gamma) stop("boom"), function(seg, gamma) c(TRUE, FALSE),
  function(seg, gamma) "yes", function(seg, gamma) NULL, function(seg, gamma) list(1),
  function(seg, gamma) var(seg) <= gamma, function(seg, gamma) 1L, function(seg, gamma) NaN,
  function(seg, gamma) sum, function(...) logical(0), sum, function(seg, gamma) invisible(TRUE)
)

rand_series <- function() {
  n <- sample(c(0:12, 25, 60), 1)
  x <- switch(sample(5, 1),
    rnorm(n), round(rnorm(n, sd = 3)), rexp(n), rep(sample(specials, 1), n),
    sample(c(specials, rnorm(5)), n, replace = TRUE))
  if (n > 0 && runif(1) < 0.2) x[sample(n, 1)] <- sample(specials, 1)
  x
}

rand_value <- function() {
  switch(sample(12, 1),
    rand_series(), rand_series(), sample(specials, 1), sample(specials, 1), sample(ints, 1),
    sample(strings, 1), sample(strings, 2), NULL, list(1, "a"), sample(c(TRUE, FALSE, NA), 1),
    sample(test_fns, 1)[[1]], as.complex(1))
}

# A plausible argument most of the time, anything at all otherwise, so that calls get past the
# conversions and into the routines' own checks.
plausible <- function(name, pos) {
  if (runif(1) < 0.25) return(rand_value())
  if (pos == 1) return(rand_series())
  if (name %in% c("_morvane_QTM", "_morvane_QTM_literal", "_morvane_QTM_min_length",
                  "_morvane_QTM_literal_min_length")) {
    return(switch(as.character(pos),
      "3" = sample(strings[16:26], 1), "4" = sample(strings[1:15], 1),
      "9" = sample(c("auto", "gaussian", "ar1"), 1), "7" = sample(c(TRUE, FALSE), 1),
      "10" = sample(ints[-1], 1), sample(specials, 1)))
  }
  if (name == "_morvane_QTM_options" && pos == 2) {
    # some of QTM's options, each plausible or not, under their names or a wrong one
    fields <- c("gamma", "test", "subtests", "sigma2", "rho", "ar1_profile", "quantile", "cost",
                "r_min", "r_min_frac", "calib_a", "calib_b", "calib_c", "min_length", "literal")
    picked <- sample(fields, sample(0:length(fields), 1))
    values <- lapply(match(picked, fields), function(i) plausible("_morvane_QTM", i + 1L))
    if (length(picked) > 0 && runif(1) < 0.1) picked[1] <- sample(c("gama", "", NA), 1)
    return(stats::setNames(values, picked))
  }
  if (name == "_morvane_qtm0") {
    return(switch(as.character(pos),
      "3" = sample(test_fns, 1)[[1]], "4" = sample(strings[1:3], 1),
      "5" = sample(c(TRUE, FALSE), 1), sample(specials, 1)))
  }
  if (name == "_morvane_QTM_both_dyadic" && pos == 2) return(runif(sample(0:6, 1), -2, 20))
  if (name == "_morvane_SN" && pos == 2) return(sample(c(ints[-(1:3)], 5L, 100L), 1))
  if (name %in% c("_morvane_verzelen_statistic_cpp", "_morvane_consistency_sharp_statistic_cpp") &&
      pos == 3) return(sample(c(0L, 1L, 5L, 100L, -3L), 1))
  if (runif(1) < 0.3) sample(c(TRUE, FALSE), 1) else sample(specials, 1)
}

calls <- 0
deadline <- Sys.time() + seconds
repeat {
  for (name in names(routines)) {
    arity <- routines[[name]]$numParameters
    arity <- if (runif(1) < 0.03) sample(0:16, 1) else arity
    a <- lapply(seq_len(arity), function(i) plausible(name, i))
    res <- tryCatch(do.call(.Call, c(list(name), a, list(PACKAGE = "morvane"))),
                    error = function(e) e, warning = function(w) w)
    calls <- calls + 1
  }
  if (Sys.time() > deadline) break
}
cat("FUZZ DONE", calls, "\n")
