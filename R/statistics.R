focus_valid <- function(x, gamma, every_prefix = FALSE) {
  call <- sys.call()
  series <- as_series(x, msg_data_finite)
  if (length(series$values) == 0L) stop_arg(msg_data_empty, call)
  check_bounded(gamma, "gamma", "positive")
  check_flag(every_prefix, "every_prefix")
  run_routine(focus_valid_cpp(series$values, as.double(gamma), every_prefix), call)
}

# The two scan statistics share their arguments; N = 0 lets the routine use the series length.
scan_statistic <- function(run, x, sigma2, N, use_bound, call) {
  series <- as_series(x, msg_data_finite, call = call)
  if (length(series$values) == 0L) stop_arg(msg_data_empty, call)
  check_bounded(sigma2, "sigma2", "positive", null_ok = TRUE, call = call)
  sg <- resolve_sigma2(sigma2, series$values, call = call)
  N <- check_whole(N, "N", call = call)
  check_flag(use_bound, "use_bound", call = call)
  statistic <- run_routine(run(series$values, as.double(sg$value), N, use_bound), call)
  attr(statistic, "sigma2") <- sg$value
  statistic
}

verzelen_statistic <- function(x, sigma2 = NULL, N = 0L, use_bound = TRUE) {
  scan_statistic(verzelen_statistic_cpp, x, sigma2, N, use_bound, sys.call())
}

consistency_sharp_statistic <- function(x, sigma2 = NULL, N = 0L, use_bound = TRUE) {
  scan_statistic(consistency_sharp_statistic_cpp, x, sigma2, N, use_bound, sys.call())
}

ar1_rho <- function(x) {
  call <- sys.call()
  estimate_ar1_rho(as_series(x, msg_data_finite)$values, call)
}

# The default threshold 2 log n is the Schwarz penalty of the two extra parameters of one
# change; for white noise a series without change exceeds it in a few percent of runs.
ar1_single_change <- function(x, gamma = NULL, rho = NA, sigma2 = NULL, profile = FALSE) {
  call <- sys.call()
  series <- as_series(x, msg_data_finite)
  values <- series$values
  check_bounded(gamma, "gamma", "positive", null_ok = TRUE)
  check_rho(rho)
  check_bounded(sigma2, "sigma2", "positive", null_ok = TRUE)
  check_flag(profile, "profile")
  estimated <- is.null(sigma2) && !profile
  if (estimated) {
    # estimating rho on the way, which has its own conditions on the series
    sigma2 <- ar1_innovation_sigma2(values, rho, call)
  }
  if (is.null(gamma)) gamma <- 2 * log(max(length(values), 2))
  result <- run_routine(AR1_single_change(values, as.double(gamma), as.double(rho),
                                          if (is.null(sigma2)) NA_real_ else as.double(sigma2),
                                          profile),
                        call, c(data = "x", profile_sigma = "profile"))
  result <- add_elements(result, list(gamma = as.double(gamma), sigma2_estimated = estimated,
                                      n = length(values), tsp = series$tsp))
  class(result) <- "morvane_ar1_change"
  result
}

print.morvane_ar1_change <- function(x, digits = getOption("digits") - 3L, ...) {
  cat("Test for one change in mean under AR(1) noise\n")
  cat(sprintf("  %d observations, rho = %s, sigma2 = %s%s\n", x$n, format(x$rho, digits = digits),
              if (isTRUE(x$profile_sigma)) "profiled out" else format(x$sigma2, digits = digits),
              if (isTRUE(x$sigma2_estimated)) " (estimated)" else ""))
  cat(sprintf("  statistic = %s, threshold gamma = %s: %s\n",
              format(x$statistic, digits = digits), format(x$gamma, digits = digits),
              if (isTRUE(x$valid)) "no change (the statistic does not exceed gamma)"
              else "change detected"))
  if (!is.na(x$changepoint)) {
    cat(sprintf("  best split after observation %d%s\n", x$changepoint,
                if (is.null(x$tsp)) "" else
                  sprintf(" (time %s)", format(x$tsp[1L] + (x$changepoint - 1) / x$tsp[3L]))))
  }
  invisible(x)
}
