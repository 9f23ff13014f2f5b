# Helpers for the tests of the R functions.

routine_registered <- function(name) {
  paste0("_morvane_", name) %in% names(getDLLRegisteredRoutines("morvane")$.Call)
}

skip_without_routine <- function(...) {
  for (name in c(...)) skip_if_not(routine_registered(name), paste("routine", name, "not in this build"))
}

# Whether this build runs QTM for (test, subtests): a build lacking the procedure says so.
skip_without_qtm <- function(test, subtests = "both") {
  err <- tryCatch({
    qtm_call(c(1, 3, 2, 5, 4, 6, 5, 8, 7, 9, 8, 10), 1, test = test, subtests = subtests,
             rho = 0.1)
    NULL
  }, error = function(e) conditionMessage(e))
  skip_if(!is.null(err) && grepl("not available in this build", err),
          paste("QTM procedure", test, subtests, "not in this build"))
}

# The message of an error raised by `expr`, or NA when it runs.
error_message <- function(expr) {
  tryCatch({ expr; NA_character_ }, error = function(e) conditionMessage(e))
}

# The routine's own elements of an R-level result, in the routine's order.
routine_part <- function(result, raw) {
  unclass(result)[names(raw)]
}
