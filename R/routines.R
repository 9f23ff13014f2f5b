# The compiled routines are reached through their registered native symbols, looked up by
# name, so that one place reports a routine that a build lacks.
routine <- function(name) {
  symbol <- get0(paste0("_morvane_", name), envir = topenv(environment()), inherits = FALSE)
  if (is.null(symbol)) {
    stop(sprintf("the routine '%s' is not available in this build of morvane", name),
         call. = FALSE)
  }
  symbol
}

# The routine's result with `extra` appended: elements the routine already returned are never
# replaced, so every element of the routine reaches the user unchanged.
add_elements <- function(result, extra) {
  extra <- extra[!vapply(extra, is.null, TRUE)]
  for (name in setdiff(names(extra), names(result))) result[[name]] <- extra[[name]]
  result
}
