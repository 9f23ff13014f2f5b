# A segmentation: the routine's own result with the series and the settings used appended
# (`extra`, then `more`).
new_segmentation <- function(result, series, method, extra, data_name, call, more = NULL) {
  result_with_elements(result, list(list(data = series$values, tsp = series$tsp,
                                         index = series$index, positions = series$positions,
                                         method = method),
                                    extra, more, list(data_name = data_name, call = call)),
                       "morvane_segmentation")
}

segment_ends <- function(object, ...) UseMethod("segment_ends")

# Segment ends as positions in the input, also when missing observations were dropped.
segment_ends.morvane_segmentation <- function(object, ...) {
  ends <- fit_ends(object)
  if (is.null(object$positions)) ends else object$positions[ends]
}

# Segment ends among the observations the routine saw.
fit_ends <- function(object) as.integer(object$changepoints)

changepoints <- function(object, ...) UseMethod("changepoints")

# The last observation before each change: its time when the series has times, unless
# `positions` asks for its position in the input.
changepoints.morvane_segmentation <- function(object, positions = FALSE, ...) {
  check_flag(positions, "positions")
  ends <- fit_ends(object)
  ends <- ends[-length(ends)]
  if (!positions && has_time(object)) return(series_time(object)[ends])
  if (is.null(object$positions)) ends else object$positions[ends]
}

# Start, end, length and mean of every segment; the means are exact sums divided by lengths.
# Start and end are positions in the input and `length` counts the observations used, which
# is fewer than end - start + 1 where missing observations were dropped.
segment_table <- function(object) as_table(segment_columns(object))

# The columns of segment_table() as a list.
segment_columns <- function(object) {
  ends <- fit_ends(object)
  starts <- c(1L, ends[-length(ends)] + 1L)
  lengths <- ends - starts + 1L
  group <- rep.int(seq_along(ends), lengths)
  means <- as.vector(rowsum(object$data, group, reorder = FALSE)) / lengths
  # the squared deviations from the segment means are of the size of the noise, so that
  # differences of their running sum keep the precision of sums over each segment
  rss <- diff(c(0, cumsum((object$data - rep.int(means, lengths))^2)[ends]))
  at <- if (is.null(object$positions)) function(i) i else function(i) object$positions[i]
  columns <- list(start = at(starts), end = at(ends), length = lengths)
  if (has_time(object)) {
    times <- series_time(object)
    columns <- c(columns, list(from = times[starts], to = times[ends]))
  }
  c(columns, list(mean = means, rss = rss))
}

# A data frame of equally long columns, without the checks and conversions of data.frame().
as_table <- function(columns) {
  structure(columns, class = "data.frame", row.names = .set_row_names(length(columns[[1L]])))
}

# Fitted values and residuals as the input held them: a ts for a ts with every observation,
# otherwise a plain vector of the observations used.
as_like_input <- function(object, values) {
  if (is.null(object$tsp) || !is.null(object$positions)) values
  else stats::ts(values, start = object$tsp[1L], frequency = object$tsp[3L])
}

# The parameter the segment test judges, one row per segment: the mean (mean tests, and with
# the common rho for the AR(1) tests), the variance and standard deviation about the series'
# common level (variance test), the rate 1 / mean (rate test), the population variance
# ("varCost"), the sample quantiles of the tested tail probabilities, of 0-based ranks
# floor(tau (m - 1)) and floor((1 - tau)(m - 1)) (quantile tests), or the median (rank tests).
segment_parameters <- function(object, table = segment_table(object)) {
  test <- if (is.null(object$test)) "gaussian_mean" else object$test
  pieces <- split(object$data, rep.int(seq_len(nrow(table)), table$length))
  per_segment <- function(f) unname(vapply(pieces, f, 0))
  switch(test,
    gaussian_variance = {
      centre <- if (is.null(object$centre)) 0 else object$centre
      v <- per_segment(function(s) mean((s - centre)^2))
      data.frame(variance = v, sd = sqrt(v))
    },
    gamma_rate = data.frame(rate = 1 / table$mean),
    varCost = data.frame(variance = table$rss / table$length),
    quantile = , quantileExact = {
      tau <- object$quantile
      at_rank <- function(p) per_segment(function(s) sort(s)[floor(p * (length(s) - 1)) + 1])
      stats::setNames(data.frame(at_rank(tau), at_rank(1 - tau)),
                      paste0("q", format(c(tau, 1 - tau))))
    },
    WilcoxonCost = , MedianMoodCost = data.frame(median = per_segment(median_of)),
    AR1 = , AR1Profile = , AR1Focus = data.frame(mean = table$mean, rho = object$rho),
    data.frame(mean = table$mean))
}

# The tested parameter of every segment: a vector when the test judges one, otherwise a matrix
# with one row per segment.
coef.morvane_segmentation <- function(object, ...) {
  params <- segment_parameters(object)
  params$sd <- NULL  # the variance test's standard deviation is shown, not a second parameter
  if (ncol(params) == 1L) params[[1L]] else as.matrix(params)
}

# Positions and times of every segment with its tested parameters.
segment_parameter_table <- function(object) {
  table <- segment_table(object)
  cbind(table[setdiff(names(table), c("mean", "rss"))], segment_parameters(object, table))
}

fitted.morvane_segmentation <- function(object, ...) {
  table <- segment_table(object)
  as_like_input(object, rep.int(table$mean, table$length))
}

residuals.morvane_segmentation <- function(object, ...) {
  as_like_input(object, object$data - as.vector(fitted(object)))
}

# "gamma = 18.4, sigma2 = 1.51e+04 (estimated)": the settings a segmentation was made with.
settings_line <- function(object, digits) {
  shown <- intersect(c("alpha", "gamma", "penalty", "q", "rho", "sigma2", "noise"),
                     names(object))
  parts <- vapply(shown, function(name) {
    value <- object[[name]]
    text <- if (length(value) > 3L) {
      paste0("(", paste(format(value[1:3], digits = digits), collapse = ", "), ", ...)")
    } else if (length(value) > 1L) {
      paste0("(", paste(format(value, digits = digits), collapse = ", "), ")")
    } else {
      format(value, digits = digits)
    }
    paste0(name, " = ", text,
           if (name == "sigma2" && isTRUE(object$sigma2_estimated)) " (estimated)" else "",
           if (name == "alpha" && length(object$alpha_note)) sprintf(" (%s)", object$alpha_note),
           if (name == "noise" && !identical(object$noise, object$noise_model)) {
             sprintf(" (%s)", object$noise_model)
           } else "")
  }, "")
  paste(parts, collapse = ", ")
}

print.morvane_segmentation <- function(x, digits = getOption("digits") - 3L, max_rows = 10L,
                                       ...) {
  table <- segment_parameter_table(x)
  cat("Segmentation by ", x$method, "\n", sep = "")
  cat(sprintf("%s: %d observations, %d segment%s; %s\n", x$data_name, length(x$data),
              nrow(table), if (nrow(table) == 1L) "" else "s", settings_line(x, digits)))
  shown <- with_time_text(x, utils::head(table, max_rows))
  print(shown, digits = digits, row.names = FALSE)
  if (nrow(table) > max_rows) cat(sprintf("... %d more segments\n", nrow(table) - max_rows))
  cat("Segment ends are the last observation of each segment.\n")
  message_line <- noise_check_message(x)
  if (!is.null(message_line)) cat(message_line, "\n", sep = "")
  invisible(x)
}

summary.morvane_segmentation <- function(object, ...) {
  table <- segment_table(object)
  segments <- cbind(segment_parameter_table(object), rss = table$rss)
  structure(list(method = object$method, data_name = object$data_name,
                 n = length(object$data), settings = settings_line(object, 4L),
                 segments = segments, segments_shown = with_time_text(object, segments),
                 rss = sum(table$rss),
                 changepoints = changepoints(object, positions = TRUE),
                 change_times = if (has_time(object))
                   format_time(object, changepoints(object)),
                 noise_check = cbind(noise = assumed_noise(object), noise_check(object)),
                 noise_message = noise_check_message(object)),
            class = "summary.morvane_segmentation")
}

# A table's time columns as text at the series' resolution, which print() would round to its
# digits (a month of a monthly ts to its year).
with_time_text <- function(object, table) {
  for (column in intersect(c("from", "to"), names(table))) {
    table[[column]] <- format_time(object, table[[column]])
  }
  table
}

print.summary.morvane_segmentation <- function(x, digits = getOption("digits") - 3L, ...) {
  cat("Segmentation by ", x$method, "\n", sep = "")
  cat(sprintf("%s: %d observations; %s\n", x$data_name, x$n, x$settings))
  cat(sprintf("%d segment%s, %d change%s; residual sum of squares %s\n", nrow(x$segments),
              if (nrow(x$segments) == 1L) "" else "s", length(x$changepoints),
              if (length(x$changepoints) == 1L) "" else "s", format(x$rss, digits = digits)))
  cat("Changes after observations:",
      if (length(x$changepoints)) paste(x$changepoints, collapse = " ") else "none", "\n")
  if (length(x$change_times)) cat("Changes after times:", paste(x$change_times, collapse = ", "),
                                  "\n")
  print(if (is.null(x$segments_shown)) x$segments else x$segments_shown, digits = digits,
        row.names = FALSE)
  if (!is.null(x$noise_check)) {
    cat(sprintf(paste0("Noise model %s; residuals: lag-1 autocorrelation %s, excess kurtosis ",
                       "%s, segment variance ratio %s\n"), x$noise_check$noise,
      format(x$noise_check$resid_acf1, digits = digits),
      format(x$noise_check$resid_kurtosis, digits = digits),
      format(x$noise_check$variance_ratio, digits = digits)))
  }
  if (!is.null(x$noise_message)) cat(x$noise_message, "\n", sep = "")
  invisible(x)
}

# The routine's result with `extra` appended: elements the routine already returned are never
# replaced, so every element of the routine reaches the user unchanged.
# The NULL elements of `extra` are left out, other empty ones kept. Compiled
# (src/qtm_result_routines.cpp), since a short series' fit costs less than the R to build it.
add_elements <- function(result, extra) result_with_elements(result, list(extra), NULL)
