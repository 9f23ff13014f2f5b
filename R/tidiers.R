# Results as data frames, in the conventions of the broom package: tidy() gives one row per
# segment, glance() one row per fit, augment() one row per observation. The generics come from the
# generics package and are re-exported, so that library(morvane) alone makes them available.

# Every segment with its start, end, length, times (for a ts), mean, residual sum of squares,
# variance and the tested parameters of segment_parameters(): the variance is the mean square
# about the series' common level for the variance test, whose model takes it so, and otherwise
# the mean square about the segment mean.
segment_fit_table <- function(object) {
  table <- segment_table(object)
  table$variance <- if (identical(object$test, "gaussian_variance")) {
    centre <- if (is.null(object$centre)) 0 else object$centre
    table$rss / table$length + (table$mean - centre)^2
  } else {
    table$rss / table$length
  }
  params <- segment_parameters(object, table)
  cbind(table, params[setdiff(names(params), names(table))])
}

# With conf.int, the interval of confint() for each segment's end (NA for the last segment).
tidy.morvane_segmentation <- function(x, conf.int = FALSE, conf.level = NULL, ...) {
  table <- cbind(segment = seq_len(length(x$changepoints)), segment_fit_table(x))
  if (isTRUE(conf.int)) table <- cbind(table, segment_end_intervals(x, conf.level))
  table
}

as.data.frame.morvane_segmentation <- function(x, row.names = NULL, optional = FALSE, ...) {
  table <- tidy(x)
  if (!is.null(row.names)) rownames(table) <- row.names
  table
}

augment.morvane_segmentation <- function(x, ...) {
  ends <- fit_ends(x)
  out <- data.frame(index = fit_positions(x))
  if (has_time(x)) out$time <- series_time(x)
  out$value <- x$data
  out$.segment <- rep.int(seq_along(ends), diff(c(0L, ends)))
  out$.fitted <- as.vector(fitted(x))
  out$.resid <- x$data - out$.fitted
  out
}

glance.morvane_segmentation <- function(x, ...) {
  columns <- segment_columns(x)
  as_table(glance_columns(x, sum(columns$rss), segmentation_loglik(x), columns))
}

# The glance() row as a list, from the total residual sum of squares and the log-likelihood,
# with the check of the noise model on the segment columns.
glance_columns <- function(x, rss, ll, columns = segment_columns(x)) {
  segments <- length(x$changepoints)
  check <- noise_check(x, columns)
  n <- length(x$data)
  list(method = x$method, test = if (is.null(x$test)) NA_character_ else x$test,
       nobs = n, segments = segments, changes = segments - 1L, rss = rss,
       sigma2 = if (is.null(x$sigma2)) NA_real_ else x$sigma2,
       logLik = if (is.null(ll)) NA_real_ else as.numeric(ll),
       # the AIC and BIC of stats::AIC() and stats::BIC() for a logLik, without their dispatch
       AIC = if (is.null(ll)) NA_real_ else -2 * as.numeric(ll) + 2 * attr(ll, "df"),
       BIC = if (is.null(ll)) NA_real_ else -2 * as.numeric(ll) + log(n) * attr(ll, "df"),
       noise = assumed_noise(x), resid_acf1 = check$resid_acf1,
       resid_kurtosis = check$resid_kurtosis, variance_ratio = check$variance_ratio)
}

# A fit of a change in Gaussian mean, whose tidy() and glance() tables follow from the segment
# columns alone.
is_mean_fit <- function(object) identical(likelihood_model(object), "gaussian_mean")

# tidy() and glance() of a fit of a change in Gaussian mean as lists of columns, for the many
# fits of segment_many(); the data frames of the methods cost more than a short series' fit.
mean_fit_tables <- function(object) {
  columns <- segment_columns(object)
  ll <- gaussian_mean_loglik(length(object$data), sum(columns$rss), length(columns$rss))
  list(tidy = c(list(segment = seq_along(columns$start)), columns,
                list(variance = columns$rss / columns$length)),
       glance = glance_columns(object, sum(columns$rss), ll, columns))
}

nobs.morvane_segmentation <- function(object, ...) length(object$data)

# The likelihood model behind a segmentation, or NA when its test is no likelihood ratio of a
# piecewise-constant model: the rank, quantile and spread tests, the AR(1) tests (whose noise
# parameters are not part of the result for every variant) and tests written in R.
likelihood_model <- function(object) {
  if (startsWith(object$method, "qtm_custom")) return(NA_character_)
  test <- if (is.null(object$test)) "gaussian_mean" else object$test
  switch(test, gaussian_mean = "gaussian_mean", gaussian_variance = "gaussian_variance",
         gamma_rate = "exponential", NA_character_)
}

# Maximised log-likelihood of the piecewise model with the segments held fixed. Parameters: one
# level per segment, the change positions, and for the mean model one common noise variance:
#   mean:        -n/2 (log(2 pi RSS/n) + 1),                  df = 2K
#   variance:    sum over segments of -m/2 (log(2 pi v) + 1),  v the mean square, df = 2K - 1
#   exponential: sum over segments of -m (log(mean) + 1),      df = 2K - 1
segmentation_loglik <- function(object) {
  model <- likelihood_model(object)
  if (is.na(model)) return(NULL)
  table <- segment_fit_table(object)
  n <- length(object$data)
  k <- nrow(table)
  if (model == "gaussian_mean") return(gaussian_mean_loglik(n, sum(table$rss), k))
  value <- switch(model,
    gaussian_variance = sum(-table$length / 2 * (log(2 * pi * table$variance) + 1)),
    exponential = sum(-table$length * (log(table$mean) + 1)))
  structure(value, df = 2 * k - 1, nobs = n, class = "logLik")
}

gaussian_mean_loglik <- function(n, rss, k) {
  structure(-n / 2 * (log(2 * pi * rss / n) + 1), df = 2 * k, nobs = n, class = "logLik")
}

logLik.morvane_segmentation <- function(object, ...) {
  ll <- segmentation_loglik(object)
  if (is.null(ll)) {
    stop(simpleError(sprintf(paste0(
      "no likelihood for a segmentation by %s: logLik() covers changes in a Gaussian mean, in ",
      "a zero-mean Gaussian variance and in an exponential rate"), object$method), sys.call()))
  }
  ll
}

# Segment neighbourhood: one row per number of segments.
tidy.morvane_neighbourhood <- function(x, ...) {
  rss <- neighbourhood_rss(x)
  data.frame(segments = seq_along(rss), rss = rss)
}

glance.morvane_neighbourhood <- function(x, ...) {
  data.frame(method = x$method, nobs = length(x$data),
             max_segments = length(neighbourhood_rss(x)), stringsAsFactors = FALSE)
}

nobs.morvane_neighbourhood <- function(object, ...) length(object$data)

# The single-change test: its one result is both the tidy row and the glance row.
tidy.morvane_ar1_change <- function(x, ...) {
  data.frame(statistic = x$statistic, gamma = x$gamma, changed = !isTRUE(x$valid),
             changepoint = as.integer(x$changepoint), rho = x$rho,
             sigma2 = if (is.null(x$sigma2)) NA_real_ else x$sigma2)
}

glance.morvane_ar1_change <- function(x, ...) cbind(nobs = x$n, tidy(x))

nobs.morvane_ar1_change <- function(object, ...) object$n
