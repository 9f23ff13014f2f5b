# The series every exported function receives as `x`, with the times of its observations: plain
# numeric vectors, univariate `ts`, `zoo` and `xts` objects, a `tsibble` of one series and a data
# frame of one time column and one numeric column. The observations go to the routines as a
# plain double vector; the times stay on the fit, so that its methods can speak in them.

# The ways of treating missing observations (NA and NaN) that every procedure offers.
na_actions <- c("fail", "omit")

# The observations of `x` as a plain double vector (`values`) with, where `x` has them, the
# time-series attributes (`tsp`) or the times of the observations (`index`), and, when missing
# observations were dropped, the positions in `x` of the observations kept (`positions`).
# Under na_action "fail" `finite_msg` is raised for NA, NaN and +-Inf; under "omit" NA and NaN
# are dropped and only +-Inf is refused. The call reported is that of the function from which
# as_series was called, also when the call of as_series is an argument evaluated lazily inside
# another function.
as_series <- function(x, finite_msg, arg = "x", call = sys.call(sys.parent()), na_action = "fail") {
  force(call)
  # a double vector without attributes is the series itself
  if (is.double(x) && is.null(attributes(x)) && identical(na_action, "fail")) {
    # a finite least and greatest value bound every other, and NA or NaN would be either: two
    # passes over the series without allocating a logical vector of its length
    if (length(x) > 0L && !(is.finite(min(x)) && is.finite(max(x)))) stop_arg(finite_msg, call)
    return(list(values = x, tsp = NULL))
  }
  parts <- series_parts(x, arg, call)
  values <- parts$values
  if (identical(na_action, "omit")) {
    missing <- is.na(values)
    if (any(missing)) {
      parts$positions <- which(!missing)
      values <- values[!missing]
      if (!is.null(parts$index)) parts$index <- parts$index[!missing]
    }
  }
  if (!all(is.finite(values))) stop_arg(finite_msg, call)
  parts$values <- values
  parts
}

# The observations and the time base of each accepted kind of input, before missing values are
# looked at.
series_parts <- function(x, arg, call) {
  univariate_ts <- stats::is.ts(x) && is.null(dim(x))
  plain_vector <- is.numeric(x) && is.null(dim(x)) && !is.object(x)
  if (plain_vector || univariate_ts && is.numeric(x)) {
    return(list(values = plain_double(x), tsp = if (univariate_ts) stats::tsp(x)))
  }
  if (inherits(x, "zoo")) return(zoo_parts(x, arg, call))
  if (inherits(x, "tbl_ts")) return(tsibble_parts(x, arg, call))
  if (is.data.frame(x)) {
    time <- time_column(x)
    value <- setdiff(names(x)[vapply(x, is.numeric, NA)], time)
    if (length(time) == 1L && length(value) == 1L) {
      return(timed_parts(x[[value]], x[[time]], arg, call))
    }
    if (length(time) == 1L || length(value) == 1L && ncol(x) > 1L) {
      stop_arg(sprintf(paste0(
        "'%s' as a data frame must hold one time column (Date, POSIXct, yearmon or a column ",
        "named \"time\") and one numeric column of observations; it has %s"), arg,
        describe_columns(x)), call)
    }
  }
  stop_arg(sprintf("'%s' must be a numeric vector or a univariate time series, not %s",
                   arg, describe(x)), call)
}

plain_double <- function(v) {
  values <- as.double(unclass(v))
  attributes(values) <- NULL
  values
}

# Classes whose values are times; a data frame's time column is of one of them or is named
# "time" (a numeric time such as a decimal year).
time_classes <- c("Date", "POSIXt", "yearmon", "yearqtr")

time_column <- function(x) {
  timed <- names(x)[vapply(x, function(column) inherits(column, time_classes), NA)]
  if (length(timed)) timed else intersect("time", names(x))
}

describe_columns <- function(x) {
  kinds <- vapply(x, function(column) class(column)[1L], "")
  paste(sprintf("%s (%s)", names(x), kinds), collapse = ", ")
}

zoo_parts <- function(x, arg, call) {
  values <- zoo::coredata(x)
  if (!is.null(dim(values)) && ncol(values) != 1L || !is.numeric(values)) {
    stop_arg(sprintf("'%s' must be a numeric vector or a univariate time series, not %s",
                     arg, if (is.numeric(values)) "a multivariate time series" else describe(x)),
             call)
  }
  timed_parts(values, zoo::index(x), arg, call)
}

# A tsibble of one series: no key, or a key with one value; its one numeric measured variable
# holds the observations.
tsibble_parts <- function(x, arg, call) {
  keys <- tsibble::key_vars(x)
  if (length(keys) && nrow(unique(as.data.frame(x)[keys])) > 1L) {
    stop_arg(sprintf(paste0(
      "'%s' holds several series (key %s): segment each with segment_many(), or select one"),
      arg, paste(keys, collapse = ", ")), call)
  }
  measured <- tsibble::measured_vars(x)
  value <- measured[vapply(measured, function(v) is.numeric(x[[v]]), NA)]
  if (length(value) != 1L) {
    stop_arg(sprintf(paste0(
      "'%s' must have one numeric measured variable, the observations; it has %s"), arg,
      if (length(value)) paste(value, collapse = ", ") else "none"), call)
  }
  timed_parts(x[[value]], x[[tsibble::index_var(x)]], arg, call)
}

# Observations with a time each; the times must be known and increasing.
timed_parts <- function(values, time, arg, call) {
  if (inherits(time, "POSIXlt")) time <- as.POSIXct(time)
  if (anyNA(time)) stop_arg(sprintf("the times of '%s' must not be missing", arg), call)
  if (is.unsorted(time_numeric(time), strictly = TRUE)) {
    stop_arg(sprintf("the times of '%s' must be increasing", arg), call)
  }
  # the class (and the time zone of date-times) make the times; other attributes, such as those
  # xts adds, do not
  made_of <- if (inherits(time, "POSIXct")) c("class", "tzone") else "class"
  attributes(time) <- attributes(time)[intersect(made_of, names(attributes(time)))]
  list(values = plain_double(values), tsp = NULL, index = time)
}

# The times of a fit's observations: those of its index, of its `ts` time base, or their
# positions in the input.
series_time <- function(object) {
  if (!is.null(object$index)) return(object$index)
  if (is.null(object$tsp)) return(fit_positions(object))
  # as stats::time() computes them, to the last bit
  tsp <- object$tsp
  times <- as.double(seq.int(tsp[1L], tsp[2L],
                              length.out = round((tsp[2L] - tsp[1L]) * tsp[3L]) + 1))
  if (is.null(object$positions)) times else times[object$positions]
}

# The positions in the input of the observations a fit used (fewer than the input's when
# missing values were dropped).
fit_positions <- function(object) {
  if (is.null(object$positions)) seq_along(object$data) else object$positions
}

has_time <- function(object) !is.null(object$index) || !is.null(object$tsp)

# Times on a number line: days for Date, seconds for POSIXct, years for yearmon and ts times.
time_numeric <- function(time) {
  if (is.numeric(time) && !is.object(time)) return(time)
  as.double(unclass(time))
}

# The times of a fit as they are drawn: Date and POSIXct as they are, other classes of times
# (yearmon, yearqtr, yearmonth, ...) as the Date of their start where they have one, and
# numbers (ts times, positions) as numbers.
drawn_time <- function(object) {
  time <- series_time(object)
  if (!is.object(time) || inherits(time, c("Date", "POSIXct"))) return(time)
  tryCatch(as.Date(time), error = function(e) time_numeric(time))
}

# Numbers on the number line of `like` back in its class (Date, POSIXct, ...), for drawing.
time_like <- function(value, like) {
  if (inherits(like, "Date")) return(structure(value, class = "Date"))
  if (inherits(like, "POSIXct")) return(.POSIXct(value, tz = attr(like, "tzone")))
  value
}

# The times of a fit as text at their resolution: "Aug 2020" for a monthly ts, "2020 Q3" for a
# quarterly one, "1950" for a yearly one, "2020-08-01" for a Date, and the format() of any other
# class of times (yearmon, POSIXct, ...).
format_time <- function(object, time) {
  if (is.null(object$tsp) || !is.null(object$index)) {
    return(if (is.numeric(time) && !is.object(time)) format(time, digits = 10L) else format(time))
  }
  frequency <- object$tsp[3L]
  steps <- time * frequency
  if (frequency != round(frequency) || any(abs(steps - round(steps)) > 1e-6)) {
    return(format(time, digits = 10L))
  }
  steps <- round(steps)
  year <- steps %/% frequency
  cycle <- steps %% frequency + 1
  if (frequency == 1) return(format(year))
  if (frequency == 12) return(paste(month.abb[cycle], year))
  if (frequency == 4) return(paste0(year, " Q", cycle))
  sprintf("%d(%d)", year, cycle)
}

# The missing-value rule of a procedure's call, checked.
check_na_action <- function(na_action, call = sys.call(-1)) {
  if (identical(na_action, "fail")) return("fail")
  match_choice(na_action, na_actions, "na_action",
               "'na_action' must be \"fail\" (refuse missing observations) or \"omit\" (drop them)",
               call = call)
}
