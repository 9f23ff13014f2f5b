# Where the scale of the data leaves no finite answer, the message names the user's arguments
# rather than one the user never gave or the procedure's internals.
test_that("a default threshold that overflows on the data's scale names 'x'", {
  set.seed(1)
  x <- rnorm(200) * 1e154
  err <- tryCatch(qtm(x), error = identity)
  expect_match(conditionMessage(err), paste0(
    "^'alpha' gives no finite threshold: the noise scale [0-9.e+]+ of 'x' \\(or of the ",
    "'sigma2' given\\) is too large; scale 'x' down$"))
  expect_identical(conditionCall(err)[[1]], as.name("qtm"))
  # a threshold of its own then meets the segment costs' range, as the routine reports it
  expect_error(qtm(x, gamma = 10), "The data range is too large for stable segment costs.",
               fixed = TRUE)
  # a scale large but with finite costs runs, with the decisions of the same series near 1
  y <- c(rnorm(100), rnorm(100, 3))
  expect_identical(qtm(y * 2^450, gamma = 10 * 2^900)$changepoints,
                   qtm(y, gamma = 10)$changepoints)
})

test_that("a sigma2 too small for the data's scale in smuce names 'sigma2' and 'x'", {
  msg <- paste0("'sigma2' is too small for the scale of 'x': the segment costs (residual sums ",
                "of squares over sigma2) overflow")
  for (dyadic in c(FALSE, TRUE)) {
    err <- tryCatch(smuce(rnorm(100), sigma2 = 5e-324, dyadic = dyadic), error = identity)
    expect_identical(conditionMessage(err), msg, info = dyadic)
    expect_identical(conditionCall(err)[[1]], as.name("smuce"), info = dyadic)
  }
})
