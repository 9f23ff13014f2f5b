# Series with times and gaps: every accepted input class gives the segments of the plain vector
# and the methods report them in the series' own times; missing observations are refused or
# dropped, and then reported at the positions and times of the input.

set.seed(17)
y <- c(rnorm(24, 0), rnorm(18, 4), rnorm(18, 1))
n <- length(y)
days <- as.Date("2021-03-01") + 0:(n - 1)
hours <- as.POSIXct("2022-06-01 08:00", tz = "UTC") + 3600 * (0:(n - 1))
monthly <- ts(y, start = c(2018, 3), frequency = 12)

# The procedures, each with settings that find the changes of `y`; seg_neigh gives its best
# three segments.
procedures <- list(
  qtm = function(x, ...) qtm(x, ...),
  qtm_dyadic = function(x, ...) qtm_dyadic(x, ...),
  qtm_custom = function(x, ...) {
    qtm_custom(x, function(s, g) max(abs(cumsum(s - mean(s)))) / sqrt(length(s)) <= g, 2.5,
               ...)
  },
  smuce = function(x, ...) smuce(x, ...),
  op = function(x, ...) op(x, penalty = 20, ...),
  pelt = function(x, ...) pelt(x, penalty = 20, ...),
  fpop = function(x, ...) fpop(x, penalty = 20, ...),
  seg_neigh = function(x, ...) neighbourhood_best(seg_neigh(x, 4L, ...))
)
neighbourhood_best <- function(nb) morvane:::neighbourhood_segmentation(nb, 3L)

# Each input class with the times its observations carry, built without the package.
timed_inputs <- function() {
  cases <- list(
    list(name = "ts", x = monthly, time = as.vector(time(monthly))),
    list(name = "data frame, Date", x = data.frame(day = days, level = y), time = days),
    list(name = "data frame, numeric time", x = data.frame(time = 1990 + (1:n) / 4, level = y),
         time = 1990 + (1:n) / 4))
  if (requireNamespace("zoo", quietly = TRUE)) {
    cases <- c(cases, list(
      list(name = "zoo, Date", x = zoo::zoo(y, days), time = days),
      list(name = "zoo, yearmon", x = zoo::zoo(y, zoo::as.yearmon(2018 + (0:(n - 1)) / 12)),
           time = zoo::as.yearmon(2018 + (0:(n - 1)) / 12))))
  }
  if (requireNamespace("xts", quietly = TRUE)) {
    cases <- c(cases, list(
      list(name = "xts, POSIXct", x = xts::xts(y, hours), time = hours),
      list(name = "xts, Date", x = xts::xts(y, days), time = days)))
  }
  if (requireNamespace("tsibble", quietly = TRUE)) {
    months <- tsibble::yearmonth("2018 Mar") + 0:(n - 1)
    cases <- c(cases, list(
      list(name = "tsibble, no key", x = tsibble::tsibble(month = months, level = y,
                                                          index = month), time = months),
      list(name = "tsibble, one key value",
           x = tsibble::tsibble(site = "a", day = days, level = y, key = site, index = day),
           time = days)))
  }
  cases
}

test_that("every input class gives the segments of the plain vector, in its own times", {
  for (case in timed_inputs()) {
    for (name in names(procedures)) {
      info <- paste(case$name, name)
      plain <- procedures[[name]](y)
      fit <- procedures[[name]](case$x)
      ends <- segment_ends(plain)
      expect_identical(segment_ends(fit), ends, info = info)
      expect_identical(changepoints(fit, positions = TRUE), ends[-length(ends)], info = info)
      expect_identical(changepoints(fit), case$time[ends[-length(ends)]], info = info)
      table <- tidy(fit)
      expect_identical(table$from, case$time[table$start], info = info)
      expect_identical(table$to, case$time[table$end], info = info)
      expect_equal(table$mean, tidy(plain)$mean, info = info)
      expect_identical(augment(fit)$time, case$time, info = info)
    }
  }
})

test_that("print and summary show the times at the series' resolution", {
  # month names and cycles from R's own cycle(), so a month is never rounded to its year
  label <- function(series) {
    switch(as.character(frequency(series)),
           "12" = paste(month.abb[cycle(series)], floor(time(series))),
           "4" = paste0(floor(time(series)), " Q", cycle(series)),
           "1" = format(time(series)))
  }
  for (series in list(monthly, ts(y, start = c(1961, 2), frequency = 4),
                      ts(y, start = 1900))) {
    fit <- qtm(series)
    ends <- segment_ends(fit)
    starts <- c(1L, ends[-length(ends)] + 1L)
    printed <- capture.output(print(fit))
    summarised <- capture.output(print(summary(fit)))
    for (k in seq_along(ends)) {
      row <- sprintf("^ *%d +%d +%d +%s +%s ", starts[k], ends[k], ends[k] - starts[k] + 1L,
                     label(series)[starts[k]], label(series)[ends[k]])
      expect_true(any(grepl(row, printed)), info = row)
      expect_true(any(grepl(row, summarised)), info = row)
    }
    expect_true(any(summarised == paste("Changes after times:",
                                        paste(label(series)[ends[-length(ends)]],
                                              collapse = ", "), "")))
  }
  fit <- qtm(data.frame(day = days, level = y))
  expect_true(any(grepl(paste(format(days[1]), format(days[segment_ends(fit)[1]])),
                        capture.output(print(fit)))))
})

test_that("plot and autoplot draw on the series' time axis", {
  # the change lines lie halfway between the last observation of a segment and the first of
  # the next, on the axis of days (Date) or seconds (POSIXct)
  midway <- function(time, ends) {
    (as.numeric(time[ends[-length(ends)]]) + as.numeric(time[ends[-length(ends)] + 1L])) / 2
  }
  inputs <- list(list(x = monthly, time = as.vector(time(monthly))),
                 list(x = data.frame(day = days, level = y), time = days),
                 list(x = data.frame(at = hours, level = y), time = hours))
  for (input in inputs) {
    fit <- qtm(input$x)
    ends <- segment_ends(fit)
    ops <- drawing_of(plot(fit))
    expect_equal(ops_named(ops, "C_abline")[[1]]$args[[4]], midway(input$time, ends))
    expect_equal(ops_named(ops, "C_plotXY")[[1]]$args[[1]]$x, as.numeric(input$time))
    expect_identical(ops_named(ops, "C_title")[[1]]$args[[3]], "Time")
    if (requireNamespace("ggplot2", quietly = TRUE)) {
      plotted <- ggplot2::autoplot(fit)
      layer_data <- function(i) ggplot2::layer_data(plotted, i)
      expect_equal(as.numeric(layer_data(1L)$x), as.numeric(input$time))
      expect_equal(as.numeric(layer_data(2L)$xintercept), midway(input$time, ends))
      expect_equal(layer_data(3L)$y, coef(fit))
      if (inherits(input$time, "Date")) expect_s3_class(plotted$data$time, "Date")
      if (inherits(input$time, "POSIXct")) expect_s3_class(plotted$data$time, "POSIXct")
    }
  }
})

test_that("missing observations are refused by default and dropped by na_action = \"omit\"", {
  holes <- c(3L, 24L, 25L, 40L, n)
  gappy <- y
  gappy[holes] <- c(NA, NaN, NA, NA, NA)
  kept <- setdiff(seq_len(n), holes)
  for (name in names(procedures)) {
    expect_error(procedures[[name]](gappy), "'x' must contain only finite observations.",
                 fixed = TRUE, info = name)
    expect_error(procedures[[name]](gappy, na_action = "drop"), paste0(
      "'na_action' must be \"fail\" (refuse missing observations) or \"omit\" (drop them)"),
      fixed = TRUE, info = name)
    # the oracle: the fit of the observations left, its segment ends moved to the input's
    # positions
    oracle <- procedures[[name]](y[kept])
    fit <- procedures[[name]](gappy, na_action = "omit")
    expect_identical(segment_ends(fit), kept[segment_ends(oracle)], info = name)
    ends <- segment_ends(oracle)
    expect_identical(changepoints(fit), kept[ends[-length(ends)]], info = name)
    table <- tidy(fit)
    expect_identical(table$length, tidy(oracle)$length, info = name)
    expect_identical(table$start, kept[c(1L, ends[-length(ends)] + 1L)], info = name)
    expect_equal(table$mean, tidy(oracle)$mean, info = name)
    expect_identical(augment(fit)$index, kept, info = name)
    # with times, the changes are at the times of the observations kept
    dated <- procedures[[name]](data.frame(day = days, level = gappy), na_action = "omit")
    expect_identical(changepoints(dated), days[kept][ends[-length(ends)]], info = name)
  }
  # infinite values are no missing values
  expect_error(qtm(c(y, Inf), na_action = "omit"), "'x' must contain only finite observations.",
               fixed = TRUE)
  # the plot of a series with gaps leaves them empty
  fit <- qtm(gappy, na_action = "omit")
  expect_equal(ops_named(drawing_of(plot(fit)), "C_plotXY")[[1]]$args[[1]]$x, kept)
})

test_that("inputs that hold no single timed series are refused with their fault named", {
  cases <- list(
    list(x = data.frame(day = days, a = y, b = y), msg = paste0(
      "'x' as a data frame must hold one time column (Date, POSIXct, yearmon or a column ",
      "named \"time\") and one numeric column of observations; it has day (Date), a (numeric), ",
      "b (numeric)")),
    list(x = data.frame(day = rev(days), level = y), msg = "the times of 'x' must be increasing"),
    list(x = data.frame(day = c(days[1], days[-n]), level = y),
         msg = "the times of 'x' must be increasing"),
    list(x = data.frame(day = replace(days, 5, NA), level = y),
         msg = "the times of 'x' must not be missing"))
  if (requireNamespace("zoo", quietly = TRUE)) {
    cases <- c(cases, list(list(x = zoo::zoo(cbind(y, y), days),
                                msg = paste("'x' must be a numeric vector or a univariate time",
                                            "series, not a multivariate time series"))))
  }
  if (requireNamespace("tsibble", quietly = TRUE)) {
    two <- tsibble::tsibble(site = rep(c("a", "b"), each = n), day = rep(days, 2),
                            level = c(y, y), key = site, index = day)
    cases <- c(cases, list(list(x = two, msg = paste0(
      "'x' holds several series (key site): segment each with segment_many(), or select one"))))
  }
  for (case in cases) {
    for (name in c("qtm", "pelt", "seg_neigh")) {
      expect_error(procedures[[name]](case$x), case$msg, fixed = TRUE, info = name)
    }
  }
})
