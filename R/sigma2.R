# Robust noise variance of a series with changes in mean.
#
# A first difference x[t+1] - x[t] of Gaussian noise with variance sigma^2 has variance
# 2 sigma^2, and a mean change disturbs only one difference, so (mad(diff(x)) / sqrt(2))^2
# estimates sigma^2 without being pulled up by the changes. Ties can make that median zero
# (integer counts, rounded data); then the mean square of the differences over 2 is used, and
# a series without any variation (or of one observation) gets 1, which leaves every
# segmentation of it unchanged.
robust_sigma2 <- function(x) {
  sigma2_of(as_series(x, msg_data_finite)$values)
}

# The estimate above, compiled (src/robust_variance.cpp) with R's own arithmetic, so that it
# equals the formula in R to the last bit. A series that varies but whose variance over- or
# underflows (its median difference an infinity, or NaN between -Inf and Inf, or squares out of
# range) has no usable scale: an error.
sigma2_of <- function(values) .Call(`_morvane_robust_noise_variance`, values)

# The median of a vector without missing values, computed as median.default computes it.
median_of <- function(v) {
  half <- (length(v) + 1L) %/% 2L
  if (length(v) %% 2L == 1L) return(sort.int(v, partial = half)[half])
  mean(sort.int(v, partial = c(half, half + 1L))[c(half, half + 1L)])
}

# sigma2 given by the user, or the robust estimate; `estimated` records which.
resolve_sigma2 <- function(sigma2, values, call = sys.call(-1)) {
  check_number(sigma2, "sigma2", null_ok = TRUE, call = call)
  if (is.null(sigma2)) list(value = sigma2_of(values), estimated = TRUE)
  else list(value = as.double(sigma2), estimated = FALSE)
}

# Innovation variance of AR(1) noise with coefficient rho: the robust variance of the residuals
# x[t] - rho x[t-1], which are white noise with the same isolated disturbances at the changes.
# An NA rho is estimated from the values first.
ar1_innovation_sigma2 <- function(values, rho, call = sys.call(-1)) {
  n <- length(values)
  if (n < 2L) return(1)
  if (is.na(rho)) rho <- estimate_ar1_rho(values, call)
  sigma2_of(values[-1L] - rho * values[-n])
}

# The robust AR(1) coefficient, with a warning when it sits at the bound +-0.999: there the
# series is far from a stationary AR(1) (a trend, a smooth signal, many changes) and the
# estimate says only that.
estimate_ar1_rho <- function(values, call = sys.call(-1)) {
  rho <- run_routine(AR1_rho(values), call)
  if (abs(rho) >= 0.999) {
    warning(simpleWarning(sprintf(paste0(
      "the AR(1) coefficient estimate is %g, at its bound: the series is far from a stationary ",
      "AR(1) (a trend, a smooth signal or many changes); give 'rho' to choose it"), rho), call))
  }
  rho
}
