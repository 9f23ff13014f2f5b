# The three candidate-queue procedures that QTM runs for subtests "verzelen", "both_correction"
# and "both_empirical".

scan_kinds <- c(verzelen = "verzelen", both_correction = "sharp")

test_that("the scan procedures agree with the brute-force segmentation", {
  set.seed(21)
  got <- want <- list()
  for (rep in 1:40) {
    n <- sample(2:8, 1)
    x <- round(rnorm(n) + sample(c(0, 4, 8), 1) * (seq_len(n) > sample(n, 1)), 2)
    sigma2 <- sample(c(0.5, 1, 2), 1)
    for (subtests in names(scan_kinds)) {
      kind <- scan_kinds[[subtests]]
      gamma <- if (kind == "verzelen") runif(1, -9, 3) else runif(1, -3.2, 1.5)
      values <- unlist(lapply(seq_len(n - 1), function(s) vapply((s + 1):n, function(e)
        brute_scan_segment(x[s:e], sigma2, n, kind), 0)))
      if (min(abs(values - gamma)) < 1e-7) next  # decisions within rounding of gamma
      pass <- function(seg) brute_scan_segment(seg, sigma2, n, kind) <= gamma
      best <- brute_segmentation(x, "both", pass)
      res <- qtm_call(x, gamma, subtests = subtests, sigma2 = sigma2)
      label <- sprintf("%s: x = c(%s), gamma = %.17g, sigma2 = %g", subtests,
                       paste(x, collapse = ", "), gamma, sigma2)
      got[[label]] <- list(ends = res$changepoints, cost = res$R[n, 1])
      want[[label]] <- list(ends = as.numeric(best$ends), cost = best$cost)
    }
  }
  expect_gt(length(got), 60)
  expect_equal(got, want, tolerance = 1e-9)
})

test_that("the scan procedures agree with the table-driven segmentation on a longer series", {
  set.seed(4)
  x <- rnorm(120) + rep(c(0, 3, 1, 4, 0), c(30, 20, 25, 25, 20))
  n <- length(x)
  for (subtests in names(scan_kinds)) {
    gamma <- if (subtests == "verzelen") 1 else 0.4
    want <- dp_segmentation(x, function(s, e)
      brute_scan_segment(x[(s + 1):e], 1, n, scan_kinds[[subtests]]) <= gamma)
    got <- qtm_call(x, gamma, subtests = subtests)
    expect_identical(got$changepoints, as.numeric(want$ends))
    expect_identical(got$R[, 3], as.numeric(want$last))
    expect_identical(got$R[, 2], want$count)
    expect_equal(got$R[, 1], want$cost, tolerance = 1e-9)
  }
})

test_that("one observation, a threshold passing everything and one rejecting every pair", {
  n <- 9
  x <- c(0.5, 2, -1, 3, 3.5, 0, 1, 8, 7.5)
  # the smallest value of a two-observation segment is -2 log(2n), resp. -sqrt(2 log(2n))
  floor_value <- c(verzelen = -2 * log(2 * n), both_correction = -sqrt(2 * log(2 * n)))
  for (subtests in names(scan_kinds)) {
    one <- qtm_call(2.5, 0, subtests = subtests)
    expect_identical(one$changepoints, 1)
    expect_identical(one$lastIndexSet, c(1, 0))
    expect_identical(one$nb, 1)

    all_in <- qtm_call(x, 1e6, subtests = subtests)
    expect_identical(all_in$changepoints, n)
    expect_identical(all_in$lastIndexSet, as.numeric(n:0))
    expect_identical(all_in$nb, as.numeric(1:n))
    expect_named(all_in, c("changepoints", "lastIndexSet", "nb", "costQ", "R"))
    expect_null(all_in$costQ)

    none_in <- qtm_call(x, floor_value[[subtests]] - 1e-9, subtests = subtests)
    expect_identical(none_in$changepoints, as.numeric(1:n))
    expect_identical(none_in$nb, c(1, rep(2, n - 1)))
    # just above the floor an equal pair is admissible: the two equal last observations join
    floor3 <- if (subtests == "verzelen") -2 * log(6) else -sqrt(2 * log(6))
    near <- qtm_call(c(1, 5, 5), floor3 + 1e-9, subtests = subtests)
    expect_identical(near$changepoints, c(1, 3))
  }
})

test_that("scan procedures stop on data beyond the double range", {
  x <- c(0, 1e150, 2e150, 0)
  expect_error(qtm_call(x, 0, subtests = "verzelen", sigma2 = 5e-324),
               "The data range is too large for the Verzelen statistic.", fixed = TRUE)
  expect_error(qtm_call(x, 0, subtests = "both_correction", sigma2 = 5e-324),
               "The data range is too large for the consistency-sharp statistic.", fixed = TRUE)
})

# --- both_empirical -----------------------------------------------------------------------------

test_that("'both_empirical' accepts only series of the calibrated length", {
  for (n in c(1, 999, 1001)) {
    expect_error(qtm_call(rep(0, n), 0, subtests = "both_empirical"),
                 "subtests = 'both_empirical' requires data of length 1000 (the calibrated series length).",
                 fixed = TRUE, class = "Rcpp::exception")
  }
})

test_that("a pair ending at t is rejected exactly when its value exceeds entry t plus gamma", {
  # calibrated entries of the critical-value table
  table_rows <- data.frame(
    t = c(2:10, 20, 50, 100, 200, 500, 900, 996, 997, 999, 1000),
    value = c(8.31061635, 11.61911631, 13.82015089, 15.43592607, 16.63194685, 17.67868849,
              18.52539048, 19.22679832, 19.89090758, 23.33977364, 26.94515292, 29.14500453,
              31.07893313, 33.47358289, 35.043513, 35.29914304, 35.29898359, 35.30491051,
              35.30562148))
  settings <- list(c(gamma = 0, sigma2 = 1), c(gamma = -3.5, sigma2 = 2.5), c(gamma = 40, sigma2 = 0.2))
  got <- want <- c()
  for (i in seq_len(nrow(table_rows))) {
    t <- table_rows$t[i]
    for (st in settings) {
      theta <- table_rows$value[i] + st[["gamma"]]
      for (side in c(-1, 1)) {
        # the pair (0, d) ends at t and has value d^2 / (2 sigma2) = theta + side * 1e-9; around
        # it every pair is a huge step, so only the two newest candidates are alive at t and
        # the pair alone decides
        x <- 1e4 * (-1)^(1:1000)
        x[t - 1] <- 0
        x[t] <- sqrt(2 * st[["sigma2"]] * (theta + side * 1e-9))
        res <- qtm_call(x, st[["gamma"]], subtests = "both_empirical", sigma2 = st[["sigma2"]])
        label <- sprintf("t = %d, gamma = %g, side %d", t, st[["gamma"]], side)
        got[label] <- res$R[t, 3]
        want[label] <- if (side > 0) t - 1 else t - 2
      }
    }
  }
  expect_identical(got, want)
})

test_that("'both_empirical' with a huge gamma keeps one segment", {
  set.seed(9)
  res <- qtm_call(rnorm(1000) + rep(c(0, 5), each = 500), 1e9, subtests = "both_empirical")
  expect_identical(res$changepoints, 1000)
  expect_identical(res$lastIndexSet, as.numeric(1000:0))
  expect_identical(res$nb, as.numeric(1:1000))
})

test_that("'both_empirical' agrees with the table-driven segmentation over the full table", {
  script <- test_path("..", "..", "data-raw", "empirical_both_table.R")
  skip_if_not(file.exists(script), "the table script is not shipped with the package")
  env <- new.env()
  sys.source(script, envir = env)
  critical <- env$empirical_both_critical_values()$value  # entry t - 1 holds position t
  set.seed(13)
  x <- rnorm(1000, sd = 1.2) + rep(c(0, 6, 1, 7, -2), length.out = 1000)[(0:999) %/% 18 + 1]
  for (st in list(c(gamma = 0, sigma2 = 1.44), c(gamma = -6, sigma2 = 2))) {
    pass <- function(s, e) brute_max_split(x[(s + 1):e]) / st[["sigma2"]] <= critical[e - 1] + st[["gamma"]]
    want <- dp_segmentation(x, pass)
    got <- qtm_call(x, st[["gamma"]], subtests = "both_empirical", sigma2 = st[["sigma2"]])
    expect_identical(got$changepoints, as.numeric(want$ends))
    expect_identical(got$R[, 3], as.numeric(want$last))
    expect_equal(got$R[, 1], want$cost, tolerance = 1e-9)
  }
})
