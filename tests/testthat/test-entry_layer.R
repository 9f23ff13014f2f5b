test_that("argument conversion errors reach R with Rcpp's messages", {
  expect_error(.Call("_morvane_focus_valid_cpp", c(1, 2), c(1, 2), FALSE),
               "Expecting a single value: [extent=2].", fixed = TRUE)
  expect_error(.Call("_morvane_focus_valid_cpp", c("a", "b"), 1, FALSE),
               "Not compatible with requested type: [type=character; target=double].",
               fixed = TRUE)
  expect_error(.Call("_morvane_focus_valid_cpp", NULL, 1, FALSE),
               "Not compatible with requested type: [type=NULL; target=double].", fixed = TRUE)
})

test_that("routines are registered with their arities and nothing else is callable", {
  routines <- getDLLRegisteredRoutines("morvane")$.Call
  expect_true("_morvane_focus_valid_cpp" %in% names(routines))
  expect_identical(routines[["_morvane_focus_valid_cpp"]]$numParameters, 3L)
  # a registered routine called with the wrong number of arguments is refused by R
  expect_error(.Call("_morvane_focus_valid_cpp", 1, 2))
  # dynamic lookup is off: an exported-but-unregistered C symbol cannot be reached
  expect_error(.Call("focus_valid_cpp", c(1, 2), 1, FALSE, PACKAGE = "morvane"))
  expect_error(.Call("R_init_morvane", NULL, PACKAGE = "morvane"))
})
