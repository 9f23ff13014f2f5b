# Plain calls of qtm(), pelt() and op() are answered by one compiled call; every fit it builds must
# be identical() to the full R path's, which stays the reference (quick fits switched off).
quick_fits <- asNamespace("morvane")$quick_fits

# The result of `expr` evaluated in the caller's frame with quick fits on and off: the fit or the
# condition's message, with the same random numbers.
both_paths <- function(expr, env = parent.frame()) {
  run <- function() {
    set.seed(9)
    tryCatch(eval(expr, env), error = conditionMessage,
             warning = function(w) paste("warning:", conditionMessage(w)))
  }
  quick <- run()
  old <- quick_fits(FALSE)
  on.exit(quick_fits(old))
  list(quick = quick, full = run())
}

test_that("quick fits equal the full R path on a table of calls", {
  set.seed(3)
  x <- rep(c(0, 2, -1, 1), each = 25) + rnorm(100)
  xi <- as.integer(round(3 * x))
  one <- 5
  long_named_series_abcdefghijklmnopqrstuvwxyz <- x
  calls <- alist(
    # the threshold from alpha or gamma, below, inside and beyond the table, and n < 2
    qtm(x), qtm(x, 20), qtm(x, gamma = 30L), qtm(x, gamma = 1e-3), qtm(x, gamma = 1e6),
    qtm(x, alpha = 0.2), qtm(x, alpha = 0.01), qtm(x, alpha = 0.5), qtm(one),
    qtm(one, gamma = 3), qtm(c(1, 2)), qtm(rnorm(3e5), subtests = "right"),
    # rules, given variances, integer data, argument matching and data labels
    qtm(x, subtests = "right"), qtm(x, subtests = "none", sigma2 = 2), qtm(x, sigma2 = 1L),
    qtm(xi), qtm(x = x, alpha = 0.1), qtm(alpha = 0.1, x), qtm(x, a = 0.1), qtm(rnorm(10)),
    qtm(long_named_series_abcdefghijklmnopqrstuvwxyz), qtm(rep(1, 10)),
    qtm(x[1:50], cost = "gaussian", rho = 0.3, quantile = NA, r_min = 2, calib_a = 1L),
    # calls the quick entry leaves to the R path: other tests, time series, errors, warnings
    qtm(x, test = "gamma_rate"), qtm(abs(x) + 1, test = "gamma_rate"), qtm(ts(x)),
    qtm(x, gamma = 0), qtm(x, alpha = 0.9), qtm(x, alpha = NA), qtm(c(x, NA)),
    qtm(x * 1e160), qtm(x, sub = "both_msl"), qtm(x, test = "AR1"),
    pelt(x), pelt(x, 3), pelt(x, penalty = 0), pelt(x, 3L, sigma2 = 2L), pelt(x, sigma2 = 2L),
    pelt(xi), pelt(one), pelt(rep(1, 10)), pelt(x, penalty = -1), pelt(ts(x)), pelt(x * 1e160),
    pelt(rep(c(1e153, 0), each = 50), penalty = 1),
    op(x), op(x, 3), op(x, sigma2 = 0.5), op(rnorm(7)), op(x, penalty = NA))
  for (call in calls) {
    fits <- both_paths(call)
    expect_identical(fits$quick, fits$full, info = deparse(call))
  }
})

test_that("calls through lapply() and `...` are matched as match.call() matches them", {
  x <- rnorm(40)
  through_dots <- function(...) qtm(...)
  for (call in alist(lapply(list(x), qtm)[[1L]], through_dots(x, alpha = 0.1),
                     lapply(list(x), pelt, penalty = 2)[[1L]])) {
    fits <- both_paths(call)
    expect_identical(fits$quick, fits$full, info = deparse(call))
  }
  expect_identical(through_dots(x, alpha = 0.1)$call, quote(qtm(x = ..1, alpha = 0.1)))
})

test_that("the quick entries answer plain calls and decline the others", {
  x <- rnorm(30)
  quick_qtm <- function(x, gamma = NULL, test = "gaussian_mean") {
    .Call(`_morvane_qtm_quick`, x, gamma, 0.05, test, "both", NULL, NA, 0.5, "auto", FALSE, 1L, 0,
          NA, NA, NA, quote(qtm(x)), quote(x))
  }
  quick_pelt <- function(x, penalty = NULL) {
    .Call(`_morvane_penalised_quick`, x, penalty, NULL, TRUE, quote(pelt(x)), quote(x))
  }
  expect_s3_class(quick_qtm(x), "morvane_segmentation")
  expect_s3_class(quick_pelt(x), "morvane_segmentation")
  for (declined in list(quick_qtm(ts(x)), quick_qtm(x, test = "quantile"), quick_qtm(x, -1),
                        quick_qtm(c(x, Inf)), quick_pelt(x, "1"), quick_pelt(x * 1e160))) {
    expect_null(declined)
  }
})
