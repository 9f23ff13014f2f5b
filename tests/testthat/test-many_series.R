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
  expect_same_fits(segment_many(columns, "pelt", penalty = 8, keep = "fit"), columns, pelt,
                   penalty = 8)
  expect_same_fits(segment_many(columns, qtm, gamma = 40, subtests = "right", keep = "fit"),
                   columns, qtm, gamma = 40, subtests = "right")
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

# 1,000 short series of which 10 cannot be fitted: a missing value, an infinite one, no
# observation at all, a string.
batch_with_bad_series <- function() {
  set.seed(3)
  batch <- lapply(1:1000, function(i) c(rnorm(20), rnorm(20, 3)))
  names(batch) <- sprintf("s%04d", seq_along(batch))
  bad <- names(batch)[seq(37, 1000, by = 100)]
  faults <- list(function(s) replace(s, 5, NA), function(s) replace(s, 9, Inf),
                 function(s) numeric(0), function(s) as.character(s))
  for (k in seq_along(bad)) batch[[bad[k]]] <- faults[[(k - 1) %% 4 + 1]](batch[[bad[k]]])
  list(series = batch, bad = bad)
}

expect_batch_kept <- function(many, batch) {
  # each failure carries its series' name and the message of the procedure itself
  expect_identical(many$failures$series, batch$bad)
  expect_identical(many$failures$message, unname(vapply(batch$series[batch$bad], function(s) {
    tryCatch({
      qtm(s)
      NA_character_
    }, error = conditionMessage)
  }, "")))
  good <- batch$series[setdiff(names(batch$series), batch$bad)]
  expect_identical(unique(tidy(many)$series), names(good))
  # the segment tables kept are those of tidy() and glance() on each fit
  fits <- lapply(good, qtm)
  expect_equal(tidy(many)[-1], do.call(rbind, unname(lapply(fits, tidy))),
               ignore_attr = "row.names")
  expect_equal(glance(many)[-1], do.call(rbind, unname(lapply(fits, glance))),
               ignore_attr = "row.names")
  expect_null(many$fits)
}

test_that("an error in one series is recorded for it and the other fits are kept", {
  batch <- batch_with_bad_series()
  expect_warning(many <- segment_many(batch$series),
                 paste("10 of 1000 series failed; their messages are in $failures, the other",
                       "fits are kept"), fixed = TRUE)
  expect_batch_kept(many, batch)
  printed <- capture.output(print(many))
  expect_true("10 of 1000 series failed:" %in% printed)
  expect_identical(printed[1],
                   "990 series segmented by qtm, test \"gaussian_mean\", subtests \"both\"")
  # a long data frame names the failed series by its keys
  long <- data.frame(site = rep(c("a", "b", "c"), each = 40),
                     level = c(batch$series[[1]], replace(batch$series[[2]], 3, NA),
                               batch$series[[3]]))
  expect_warning(many <- segment_many(long, by = "site"), "1 of 3 series failed")
  expect_identical(many$failures,
                   data.frame(site = "b", message = "'x' must contain only finite observations."))
  expect_identical(unique(tidy(many)$site), c("a", "c"))
  # the procedure's own arguments reach every series: here the missing values are dropped
  expect_silent(many <- segment_many(long, by = "site", na_action = "omit"))
  expect_identical(nrow(many$failures), 0L)
  expect_identical(glance(many)$nobs, c(40L, 39L, 40L))
})

test_that("with two workers the batch keeps the same fits and records the same failures", {
  skip_on_cran()
  skip_if_not_installed("future")
  batch <- batch_with_bad_series()
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan))
  expect_warning(many <- segment_many(batch$series), "10 of 1000 series failed", fixed = TRUE)
  expect_batch_kept(many, batch)
})

test_that("a worker lost mid-run costs only the series it was fitting", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("future")
  set.seed(8)
  batch <- lapply(1:40, function(i) c(rnorm(30), rnorm(30, 4)))
  names(batch) <- paste0("s", 1:40)
  batch$s23[1] <- 1000
  main <- Sys.getpid()
  # ends the worker that fits series s23, each time it is tried
  fatal <- function(x, ...) {
    if (x[1] == 1000 && Sys.getpid() != main) tools::pskill(Sys.getpid(), tools::SIGKILL)
    pelt(x, ...)
  }
  sequential <- suppressWarnings(segment_many(batch, fatal, penalty = 15))
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan))
  expect_warning(parallel <- segment_many(batch, fatal, penalty = 15), "1 of 40 series failed")
  expect_identical(parallel$failures$series, "s23")
  expect_match(parallel$failures$message,
               "^the worker fitting this series stopped, also when tried again: ")
  others <- sequential$tidy[sequential$tidy$series != "s23", ]
  rownames(others) <- NULL
  expect_identical(parallel$tidy, others)
  # the plan's workers were started afresh: the next batch runs on them
  again <- segment_many(batch[1:4], "fpop", penalty = 15)
  expect_identical(again$tidy, segment_many(batch[1:4], fpop, penalty = 15)$tidy)
  pids <- future::value(lapply(1:2, function(i) future::future(Sys.getpid())))
  expect_false(main %in% unlist(pids))
})

test_that("procedures are taken by name or as functions, and fits kept on request", {
  columns <- lapply(seq_len(ncol(matrix_of_series)), function(j) matrix_of_series[, j])
  names(columns) <- colnames(matrix_of_series)
  by_name <- segment_many(columns, "fpop", penalty = 8)
  expect_identical(by_name$tidy, segment_many(columns, fpop, penalty = 8)$tidy)
  expect_identical(by_name$method, "fpop, penalty per change")
  expect_null(by_name$fits)
  expect_identical(names(segment_many(columns, "fpop", keep = "fit")$fits), names(columns))
  expect_error(segment_many(columns, keep = "all"), "'keep' must be \"segments\" or \"fit\"",
               fixed = TRUE)
})

test_that("a long data frame with a time column gives dated series", {
  days <- as.Date("2023-01-01") + 0:59
  long <- data.frame(site = rep(c("a", "b"), each = 60), day = rep(days, 2),
                     flow = c(matrix_of_series[, "a"], matrix_of_series[, "c"]))
  many <- segment_many(long, by = "site", time = "day")
  for (site in c("a", "b")) {
    one <- qtm(data.frame(day = days, flow = long$flow[long$site == site]))
    rows <- many$tidy[many$tidy$site == site, -1]
    rownames(rows) <- NULL
    expect_equal(rows, tidy(one))
    expect_s3_class(rows$from, "Date")
  }
  expect_error(segment_many(long, by = "site", time = "when"),
               "'time' must name the column of 'x' that holds the times", fixed = TRUE)
  skip_if_not_installed("tsibble")
  tsb <- tsibble::as_tsibble(long, key = site, index = day)
  expect_equal(segment_many(tsb)$tidy, many$tidy)
})

test_that("an interrupt stops the workers, and the next batch runs on fresh ones", {
  skip_on_cran()
  skip_without_child_sessions()
  skip_if_not_installed("future")
  skip_if_not(file.exists("/proc/self/status"), "no /proc to tell whether a worker runs")
  s <- child_session(c(
    # the workers load the package from the library paths of the session that starts them
    ".libPaths(c(dirname(find.package('morvane')), .libPaths()))",
    "future::plan(future::multisession, workers = 2)",
    "started <- tempfile()",
    "cat('file', started, '\\n')",
    # a series whose fit runs for a minute unless stopped
    "slow <- function(x) {",
    "  cat(Sys.getpid(), '\\n', file = started, append = TRUE)",
    "  t0 <- Sys.time()",
    "  while (Sys.time() - t0 < 60) NULL",
    "  qtm(x)",
    "}",
    "series <- list(a = rnorm(20), b = rnorm(20))",
    "r <- tryCatch(segment_many(series, slow), interrupt = function(e) 'interrupted')",
    "cat('result', if (identical(r, 'interrupted')) r else 'finished', '\\n')",
    "running <- function(pid) {",
    "  status <- file.path('/proc', pid, 'status')",
    "  file.exists(status) && !any(grepl('^State:\\\\s+Z', readLines(status)))",
    "}",
    "left <- function() sum(vapply(scan(started, quiet = TRUE), running, NA))",
    # a stopped worker may take a moment to exit on a loaded machine
    "deadline <- Sys.time() + 30",
    "while (left() > 0 && Sys.time() < deadline) Sys.sleep(0.1)",
    "cat('workers left running', left(), '\\n')",
    "again <- segment_many(series, qtm)",
    "cat('again', nrow(again$glance), '\\n')"), timeout = 120)
  on.exit(s$close(), add = TRUE)
  started <- sub("^file ", "", s$read_line())
  deadline <- Sys.time() + 60
  while (!(file.exists(started) && length(readLines(started))) && Sys.time() < deadline) {
    Sys.sleep(0.05)
  }
  expect_true(file.exists(started))
  s$interrupt()
  expect_identical(s$read_line(), "result interrupted")
  expect_identical(s$read_line(), "workers left running 0")
  expect_identical(s$read_line(), "again 2")
})

test_that("loading the package leaves the random number state alone", {
  # a worker that loads it for its first chunk would otherwise be taken for one that drew
  # random numbers without a seed
  skip_without_child_sessions()
  s <- child_session("cat('seeded', exists('.Random.seed', envir = globalenv()), '\\n')")
  on.exit(s$close(), add = TRUE)
  expect_identical(s$read_line(), "seeded FALSE")
})
