# Argument handling shared by the exported functions. Each check names the offending argument
# and reports the call of the exported function (the caller of the check), as R's own functions do.

# Messages the compiled routines give for non-finite observations; the R layer repeats them so
# that a series is rejected with the same words whichever function received it.
msg_data_finite <- "'data' must contain only finite observations."
msg_data_empty <- "'data' must contain at least one observation."
msg_scan_data <- "'data' must contain finite observations and be nonempty."
msg_smuce_data <- "y must contain only finite values"
msg_ar1_data <- "Cannot estimate AR(1) correlation from constant or non-finite data"

stop_arg <- function(msg, call) stop(simpleError(msg, call))

# The observations of `x` as a plain double vector, with the time-series attributes kept aside.
# Numeric and integer vectors and univariate `ts` objects are accepted; `finite_msg` is the
# message of the routine that will receive the series, raised for NA, NaN and +-Inf.
as_series <- function(x, finite_msg, arg = "x", call = sys.call(-1)) {
  univariate_ts <- stats::is.ts(x) && is.null(dim(x))
  plain_vector <- is.numeric(x) && is.null(dim(x)) && !is.object(x)
  if (!(plain_vector || univariate_ts && is.numeric(x))) {
    stop_arg(sprintf("'%s' must be a numeric vector or a univariate time series, not %s",
                     arg, describe(x)), call)
  }
  values <- as.double(unclass(x))
  attributes(values) <- NULL
  if (!all(is.finite(values))) stop_arg(finite_msg, call)
  list(values = values, tsp = if (univariate_ts) stats::tsp(x) else NULL)
}

# "a character vector", "a factor", "NULL", ... for messages about a wrong kind of argument.
describe <- function(x) {
  article <- function(what) paste(if (grepl("^[aeiou]", what)) "an" else "a", what)
  if (is.null(x)) return("NULL")
  if (is.function(x)) return("a function")
  if (stats::is.ts(x)) return("a multivariate time series")
  if (is.object(x)) return(article(class(x)[1L]))
  if (is.matrix(x) || is.array(x)) return(article(if (is.matrix(x)) "matrix" else "array"))
  if (is.atomic(x)) return(article(paste(typeof(x), "vector")))
  article(typeof(x))
}

# `value` must be one number (NA allowed unless `na_ok` is FALSE); NULL passes when `null_ok`.
check_number <- function(value, arg, null_ok = FALSE, na_ok = TRUE, call = sys.call(-1)) {
  if (missing(value)) stop_arg(sprintf("'%s' must be given: a single number", arg), call)
  if (is.null(value) && null_ok) return(invisible(NULL))
  ok <- (is.numeric(value) || is.logical(value) && all(is.na(value))) && length(value) == 1L &&
    is.null(dim(value))
  if (!ok || (!na_ok && is.na(value))) {
    stop_arg(sprintf("'%s' must be a single number%s", arg, if (null_ok) " or NULL" else ""), call)
  }
  invisible(as.double(value))
}

check_flag <- function(value, arg, call = sys.call(-1)) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    stop_arg(sprintf("'%s' must be TRUE or FALSE", arg), call)
  }
  invisible(value)
}

# A whole number within R's integers and at least `lower` (no bound when `lower` is NULL).
check_whole <- function(value, arg, lower = NULL, call = sys.call(-1)) {
  ok <- is.numeric(value) && length(value) == 1L && !is.na(value) && value == round(value) &&
    abs(value) <= .Machine$integer.max && (is.null(lower) || value >= lower)
  if (!ok) {
    stop_arg(sprintf("'%s' must be a single whole number%s", arg,
                     if (is.null(lower)) "" else sprintf(" of at least %d", lower)), call)
  }
  invisible(as.integer(value))
}

# Resolves an option string against `choices`: an exact name wins; otherwise a prefix that
# names exactly one choice is taken. An ambiguous prefix is refused with the candidates listed,
# and an unknown name with `unknown_msg` (a format taking the given name), the routine's own
# message for it.
match_choice <- function(value, choices, arg, unknown_msg, call = sys.call(-1)) {
  if (!is.character(value) || length(value) != 1L || is.na(value)) {
    stop_arg(sprintf("'%s' must be a single string", arg), call)
  }
  if (value %in% choices) return(value)
  hits <- if (nzchar(value)) choices[startsWith(choices, value)] else character(0)
  if (length(hits) == 1L) return(hits)
  if (length(hits) > 1L) {
    stop_arg(sprintf("'%s' = \"%s\" is ambiguous: it could be %s", arg, value,
                     paste0("\"", hits, "\"", collapse = ", ")), call)
  }
  stop_arg(if (grepl("%s", unknown_msg, fixed = TRUE)) sprintf(unknown_msg, value)
           else unknown_msg, call)
}

# The name of the argument a user passed as data, for plot labels.
data_label <- function(expr) {
  # a name needs no deparsing, which costs more than a short series' segmentation
  label <- if (is.symbol(expr)) as.character(expr)
           else paste(deparse(expr, width.cutoff = 60L, nlines = 1L), collapse = "")
  if (nchar(label) > 30L) "data" else label
}
