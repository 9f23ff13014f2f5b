# Penalties per change by the names changepoint users type, for a change in the mean of Gaussian
# noise of variance sigma2 (one parameter per change): the criterion's penalty on the scale of
# -2 log-likelihood, which is the residual sum of squares over sigma2, times sigma2.
#   "BIC" (or "SIC"): log n        "MBIC": 3 log n      "AIC": 2      "Hannan-Quinn": 2 log log n
penalty_names <- c("BIC", "SIC", "MBIC", "AIC", "Hannan-Quinn")

named_penalty <- function(name, n, sigma2, call = sys.call(-1)) {
  if (!(length(name) == 1L && !is.na(name) && name %in% penalty_names)) {
    stop_arg(sprintf("'penalty' must be a single number or NULL, or one of %s, not %s",
                     paste0("\"", penalty_names, "\"", collapse = ", "),
                     if (is.character(name) && length(name) == 1L) sprintf("\"%s\"", name)
                     else describe(name)), call)
  }
  per_change <- switch(name, BIC = , SIC = log(n), MBIC = 3 * log(n), AIC = 2,
                       "Hannan-Quinn" = 2 * log(log(n)))
  # log log n is negative below n = 3, where no criterion asks for a negative penalty
  max(per_change, 0) * sigma2
}
