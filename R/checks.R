# Argument handling shared by the exported functions. Each check names the offending argument
# and reports the call of the exported function (the caller of the check), as R's own functions do.

# Messages about the series, which every exported function receives as `x`.
msg_data_finite <- "'x' must contain only finite observations."
msg_data_empty <- "'x' must contain at least one observation."

stop_arg <- function(msg, call) stop(simpleError(msg, call))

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

# One double, integer or logical NA without attributes: a value every check of a number takes as
# it is, without the closer look that other values get.
is_plain_number <- function(value) {
  length(value) == 1L && is.null(attributes(value)) &&
    (is.double(value) || is.integer(value) || is.logical(value) && is.na(value))
}

# `value` must be one number (NA allowed unless `na_ok` is FALSE); NULL passes when `null_ok`.
check_number <- function(value, arg, null_ok = FALSE, na_ok = TRUE, call = sys.call(-1)) {
  if (missing(value)) stop_arg(sprintf("'%s' must be given: a single number", arg), call)
  if (is.null(value) && null_ok) return(invisible(NULL))
  if (is_plain_number(value) && (na_ok || !is.na(value))) return(invisible(as.double(value)))
  ok <- (is.numeric(value) || is.logical(value) && all(is.na(value))) && length(value) == 1L &&
    is.null(dim(value))
  if (!ok || (!na_ok && is.na(value))) {
    stop_arg(sprintf("'%s' must be a single number%s", arg, if (null_ok) " or NULL" else ""), call)
  }
  invisible(as.double(value))
}

# `value` must be one finite number: greater than 0 for bound "positive", at least 0 for
# "nonnegative", any for "finite". NULL passes when `null_ok`; a value that is not one number
# gets check_number's message.
check_bounded <- function(value, arg, bound = "positive", null_ok = FALSE, call = sys.call(-1)) {
  if (!missing(value)) {
    if (is.null(value) && null_ok) return(invisible(NULL))
    if (is_plain_number(value) && is.finite(value) &&
        switch(bound, positive = value > 0, nonnegative = value >= 0, finite = TRUE)) {
      return(invisible(as.double(value)))
    }
  }
  force(call)
  check_number(value, arg, null_ok = null_ok, call = call)
  if (is.null(value)) return(invisible(NULL))
  v <- as.double(value)
  ok <- is.finite(v) && switch(bound, positive = v > 0, nonnegative = v >= 0, finite = TRUE)
  if (!ok) {
    what <- switch(bound, positive = "a finite positive number",
                   nonnegative = "a finite number of at least 0", finite = "a finite number")
    stop_arg(sprintf("'%s' must be %s%s, not %s", arg, what, if (null_ok) " or NULL" else "",
                     format(v)), call)
  }
  invisible(v)
}

# Evaluates `expr`, the call of a compiled routine (or of R code calling one) made for the exported
# function whose call is `call`. An error raised in compiled code is raised again from that call,
# with the routine's names of the arguments replaced by the user's (`names` maps each routine
# name to the user's name) and the argument that opens a message quoted: "sigma2 must be"
# becomes "'sigma2' must be". Errors of R code that the routine ran, such as the test function
# of qtm_custom(), and interrupts pass unchanged.
run_routine <- function(expr, call, names = c(data = "x")) {
  force(call)
  # a calling handler costs less than an exiting one on every call; it raises the user's error
  # in place of the routine's, which therefore never reaches the handlers outside
  withCallingHandlers(expr, "C++Error" = function(e) {
    msg <- conditionMessage(e)
    if (inherits(e, "std::bad_alloc")) msg <- "not enough memory for this call (std::bad_alloc)"
    stop_arg(user_message(msg, names), call)
  })
}

user_message <- function(msg, names) {
  for (from in names(names)) {
    to <- sprintf("'%s'", names[[from]])
    msg <- gsub(sprintf("'%s'", from), to, msg, fixed = TRUE)
    msg <- sub(sprintf("^%s (must|is) ", from), paste0(to, " \\1 "), msg)
  }
  sub("^([A-Za-z_][A-Za-z0-9_]*) (must|is) ", "'\\1' \\2 ", msg)
}

# An NA (the default the routine supplies or estimates) or a finite number: an infinite constant
# would be taken at face value by the routine.
check_na_or_finite <- function(value, arg, call = sys.call(-1)) {
  if (is_plain_number(value) && (is.na(value) || is.finite(value))) {
    return(invisible(as.double(value)))
  }
  check_number(value, arg, call = call)
  if (!is.na(value) && !is.finite(value)) {
    stop_arg(sprintf("'%s' must be a finite number or NA, not %s", arg, format(value)), call)
  }
  invisible(as.double(value))
}

# An AR(1) coefficient: NA (estimate it) or finite and strictly between -1 and 1.
check_rho <- function(rho, call = sys.call(-1)) {
  check_number(rho, "rho", call = call)
  if (!is.na(rho) && !(is.finite(rho) && abs(rho) < 1)) {
    stop_arg("'rho' must be finite and strictly between -1 and 1", call)
  }
  invisible(as.double(rho))
}

check_flag <- function(value, arg, call = sys.call(-1)) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    stop_arg(sprintf("'%s' must be TRUE or FALSE", arg), call)
  }
  invisible(value)
}

# A whole number within R's integers and at least `lower` (no bound when `lower` is NULL).
check_whole <- function(value, arg, lower = NULL, call = sys.call(-1)) {
  # an integer without attributes needs only its bound
  if (is.integer(value) && length(value) == 1L && is.null(attributes(value)) && !is.na(value) &&
      (is.null(lower) || value >= lower)) {
    return(invisible(value))
  }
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
  if (any(choices == value)) return(value)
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
