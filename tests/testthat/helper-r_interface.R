# Helpers for the tests of the R functions.

# The message of an error raised by `expr`, or NA when it runs.
error_message <- function(expr) {
  tryCatch({ expr; NA_character_ }, error = function(e) conditionMessage(e))
}

# The routine's own elements of an R-level result, in the routine's order.
routine_part <- function(result, raw) {
  unclass(result)[names(raw)]
}
