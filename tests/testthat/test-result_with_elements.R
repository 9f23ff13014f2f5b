# The compiled builder of result objects against c() and match() in plain R.
ns <- asNamespace("morvane")

# c(result, extra) without extra's NULL elements and without those named as one of result's
appended_in_r <- function(result, extra) {
  extra <- extra[!vapply(extra, is.null, NA)]
  c(result, extra[is.na(match(names(extra), names(result)))])
}

test_that("elements are appended as c() appends them, NULLs and the routine's names left out", {
  call <- quote(f(x, 1))
  result <- list(changepoints = c(3, 7), nb = 1:7, costQ = NULL)
  cases <- list(
    list(data = 1:7, tsp = NULL, method = "m", nb = "not taken", call = call),
    list(empty = numeric(0), none = list(), na = NA, fn = mean, env = globalenv()),
    list(a = NULL, b = NULL),
    list(),
    list(costQ = 1, a = 1, a = 2))        # a NULL of the routine's is not replaced either
  for (i in seq_along(cases)) {
    expect_identical(ns$add_elements(result, cases[[i]]), appended_in_r(result, cases[[i]]),
                     info = i)
  }
  # the parts are concatenated first; the class is set when given, other attributes dropped
  classed <- structure(list(changepoints = 7), class = "routine_list", extra_attr = 1)
  got <- ns$result_with_elements(classed, cases[c(1L, 3L, 2L)], "morvane_segmentation")
  want <- appended_in_r(classed, do.call(c, cases[c(1L, 3L, 2L)]))
  class(want) <- "morvane_segmentation"
  expect_identical(got, want)
  expect_identical(ns$result_with_elements(list(), list(NULL, list(a = 1)), NULL), list(a = 1))
})

test_that("arguments that are not lists of named lists are refused", {
  bad <- list(
    list(list(1, 2), list(), NULL, "result must be a named list"),
    list(NULL, list(), NULL, "result must be a named list"),
    list(list(a = 1), list(1), NULL, "parts must be a list of named lists"),
    list(list(a = 1), list(list(2)), NULL, "parts must be a list of named lists"),
    list(list(a = 1), "x", NULL, "parts must be a list of named lists"),
    list(list(a = 1), list(), 3, "class_ must be a character vector or NULL"))
  for (case in bad) {
    expect_error(ns$result_with_elements(case[[1L]], case[[2L]], case[[3L]]), case[[4L]],
                 fixed = TRUE)
  }
})
