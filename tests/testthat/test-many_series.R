# segment_many() against one call per series, sequentially and on two worker processes.

set.seed(13)
matrix_of_series <- cbind(a = c(rnorm(30), rnorm(30, 5)), b = rnorm(60),
                          c = c(rnorm(20, 3), rnorm(40)))

# A fit without the two elements that name the series and the call that made it.
fit_body <- function(fit) unclass(fit)[setdiff(names(fit), c("data_name", "call"))]

expect_same_fits <- function(many, series, procedure, ...) {
  expect_identical(names(many$fits), names(series))
  for (name in names(series)) {
    one <- procedure(series[[name]], ...)
    expect_identical(fit_body(many$fits[[name]]), fit_body(one))
    expect_identical(many$fits[[name]]$data_name, name)
  }
}

test_that("each input layout gives the fits of one call per series", {
  skip_if_not_installed("future.apply")
  columns <- lapply(colnames(matrix_of_series), function(j) matrix_of_series[, j])
  names(columns) <- colnames(matrix_of_series)
  expect_same_fits(segment_many(matrix_of_series, keep = "fit"), columns, qtm)
  expect_same_fits(segment_many(t(matrix_of_series), margin = 1, keep = "fit"), columns, qtm)
  expect_same_fits(segment_many(columns, "pelt", penalty = 8, keep = "fit"), columns, pelt, penalty = 8)
  expect_same_fits(segment_many(columns, qtm, gamma = 40, subtests = "right", keep = "fit"), columns, qtm,
                   gamma = 40, subtests = "right")
  unnamed <- segment_many(unname(columns), smuce, keep = "fit")
  expect_same_fits(unnamed, setNames(columns, c("1", "2", "3")), smuce)

  # a multivariate time series: every column keeps the time base
  mts <- ts(matrix_of_series, start = 1950)
  expect_same_fits(segment_many(mts, keep = "fit"), lapply(columns, ts, start = 1950), qtm)

  # a long data frame, one series per combination of the key columns
  long <- data.frame(site = rep(c("x", "y"), each = 90), sensor = rep(1:3, each = 30, times = 2),
                     reading = c(matrix_of_series[1:30, ], matrix_of_series[31:60, ]))
  many <- segment_many(long, by = c("site", "sensor"), keep = "fit")
  expect_identical(many$keys, data.frame(site = rep(c("x", "y"), each = 3),
                                         sensor = rep(1:3, times = 2)))
  series <- split(long$reading, paste(long$site, long$sensor, sep = "/"))
  expect_same_fits(many, series, qtm)
  # a grouped data frame names its own keys
  grouped <- structure(long, groups = data.frame(site = "x", sensor = 1L, .rows = I(list(1L))))
  expect_identical(segment_many(grouped)$keys, many$keys)
})

test_that("the tidy and glance tables stack one table per series under its keys", {
  skip_if_not_installed("future.apply")
  many <- segment_many(matrix_of_series, pelt, keep = "fit")
  per_series <- lapply(many$fits, tidy)
  expect_identical(tidy(many)$series, rep(names(per_series), vapply(per_series, nrow, 1L)))
  expect_equal(tidy(many)[-1], do.call(rbind, unname(per_series)), ignore_attr = "row.names")
  expect_identical(as.data.frame(many), tidy(many))
  expect_identical(glance(many)$segments, unname(vapply(many$fits, function(f) nrow(tidy(f)), 1L)))
  expect_output(print(many), "3 series segmented by pelt, penalty per change")
  # results without a table keep their fits
  valid <- segment_many(matrix_of_series, focus_valid, gamma = 20)
  expect_null(valid$tidy)
  expect_identical(unlist(valid$fits),
                   apply(matrix_of_series, 2L, function(s) focus_valid(s, 20)))
})

test_that("progress is signalled once per series", {
  skip_if_not_installed("future.apply")
  skip_if_not_installed("progressr")
  # progressr reports nothing outside interactive sessions unless asked to
  old <- options(progressr.enable = TRUE)
  updates <- 0L
  tryCatch(withCallingHandlers(segment_many(matrix_of_series), progression = function(p) {
    if (identical(p$type, "update")) updates <<- updates + 1L
  }), finally = options(old))
  expect_identical(updates, ncol(matrix_of_series))
})

test_that("two worker processes give the fits and random numbers of a sequential run", {
  skip_if_not_installed("future.apply")
  skip_on_cran()
  jitter <- function(x, ...) qtm(x + stats::rnorm(length(x), sd = 0.5), ...)
  set.seed(99)
  sequential <- segment_many(matrix_of_series, jitter, gamma = 30, keep = "fit")
  old_plan <- future::plan(future::multisession, workers = 2)
  set.seed(99)
  parallel <- tryCatch(segment_many(matrix_of_series, jitter, gamma = 30, keep = "fit"),
                       finally = future::plan(old_plan))
  expect_identical(lapply(parallel$fits, fit_body), lapply(sequential$fits, fit_body))
  expect_identical(tidy(parallel), tidy(sequential))
})

test_that("inputs that are not many series are refused with the argument named", {
  skip_if_not_installed("future.apply")
  long <- data.frame(id = rep(1:2, each = 5), v = rnorm(10), w = rnorm(10))
  cases <- list(
    list(call = quote(segment_many(1:10)), msg = paste0(
      "'x' must be a matrix, a list of series or a data frame, not an integer vector; for one ",
      "series call the procedure itself")),
    list(call = quote(segment_many(matrix_of_series, margin = 3)),
         msg = "'margin' must be 1 (one series a row) or 2 (a column)"),
    list(call = quote(segment_many(long)),
         msg = "'by' must name the columns of 'x' that identify the series"),
    list(call = quote(segment_many(long, by = "id")),
         msg = "'value' must name the column of 'x' that holds the observations"),
    list(call = quote(segment_many(matrix_of_series, "qtn")), msg = "Unknown procedure: 'qtn'."),
    list(call = quote(segment_many(matrix_of_series, 3)),
         msg = "'procedure' must be a function or the name of a procedure, not a double vector"))
  for (case in cases) {
    expect_error(eval(case$call), case$msg, fixed = TRUE)
  }
  expect_identical(names(segment_many(long, by = "id", value = "w", keep = "fit")$fits),
                   c("1", "2"))
})
