test_that("the dyadic procedure agrees with brute force judging each segment by its own band", {
  set.seed(21)
  for (rep in 1:50) {
    n <- sample(1:9, 1)
    case <- dyadic_case(n)
    if (is.null(case)) next
    x <- case$x
    gamma <- case$gamma
    want <- brute_segmentation(x, "both", case$pass)
    got <- dyadic_call(x, gamma)
    info <- sprintf("x = c(%s), gamma = c(%s)", paste(x, collapse = ", "),
                    paste(signif(gamma, 4), collapse = ", "))
    expect_equal(got$changepoints, as.numeric(want$ends), info = info)
    expect_equal(got$R[n, 1], want$cost, tolerance = 1e-9, info = info)
  }
})

test_that("each segment length meets the threshold of its band", {
  # n = 8: lengths 5..8 in band 0, 3..4 in band 1, 2 in band 2. The pairs around the 3 of the
  # first series have gain 4.5; the largest gain of a short segment of the second series is 9,
  # that of (0, 0, 3, 3). Each is cut exactly when its own band's value is lower.
  cases <- list(
    list(x = c(0, 3, 0, 0, 0, 0, 0, 0), gamma = c(100, 100, 4.5), ends = 8),
    list(x = c(0, 3, 0, 0, 0, 0, 0, 0), gamma = c(100, 100, 4.4), ends = c(1, 2, 8)),
    list(x = c(0, 0, 3, 3, 3, 3, 3, 3), gamma = c(100, 9, 100), ends = 8),
    list(x = c(0, 0, 3, 3, 3, 3, 3, 3), gamma = c(100, 8.9, 100), ends = c(2, 8)),
    list(x = c(0, 0, 0, 0, 0, 3, 3, 3), gamma = c(1, 100, 100), ends = c(5, 8)))
  for (cs in cases) {
    expect_identical(dyadic_call(cs$x, cs$gamma)$changepoints, as.numeric(cs$ends),
                     info = paste(cs$gamma, collapse = ", "))
  }
})

test_that("the band count is floor(log2 n), at least one, for n = 1..16", {
  for (n in 1:16) {
    x <- seq_len(n) %% 3
    B <- c(1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4)[n]
    expect_identical(brute_band_count(n), B)
    expect_identical(tail(dyadic_call(x, rep(1, B))$changepoints, 1), as.numeric(n))
    for (wrong in c(B - 1, B + 1)) {
      expect_error(dyadic_call(x, rep(1, wrong)),
                   "'gamma' must contain one value per dyadic length band.", fixed = TRUE)
    }
  }
})

test_that("the checks run in their order with their messages", {
  cases <- list(
    list(x = numeric(0), gamma = -1, msg = "'data' must contain at least one observation."),
    list(x = c(1, NaN), gamma = numeric(0), msg = "'data' must contain only finite observations."),
    list(x = c(1, Inf), gamma = 1, msg = "'data' must contain only finite observations."),
    list(x = 1:8, gamma = c(-1, 1), msg = "'gamma' must contain one value per dyadic length band."),
    list(x = 1:8, gamma = c(1, 0, 1), msg = "'gamma' values must be finite and positive."),
    list(x = 1:8, gamma = c(1, NA, 1), msg = "'gamma' values must be finite and positive."),
    list(x = 1:8, gamma = c(Inf, 1, 1), msg = "'gamma' values must be finite and positive."))
  for (cs in cases) expect_error(dyadic_call(cs$x, cs$gamma), cs$msg, fixed = TRUE)
})

test_that("band values that accept everything give one segment and keep every candidate", {
  x <- c(3, -4, 10, 2, 8, -7, 0, 5, 1)
  res <- dyadic_call(x, rep(1e9, 3))
  expect_identical(res$changepoints, 9)
  expect_identical(res$lastIndexSet, as.numeric(9:0))
  expect_named(res, c("changepoints", "lastIndexSet", "nb", "costQ", "R"))
  expect_equal(res$R[, 1], vapply(1:9, function(t) brute_segment_cost(x, 0, t), 0))
})

result_or_message <- function(expr) tryCatch(expr, error = conditionMessage)

# The routine runs on the pruned program where it applies; the candidate program
# (QTM_both_dyadic_literal) is its reference, and every result must be identical to it.
test_that("the pruned program returns the candidate program's result on random series", {
  set.seed(22)
  shapes <- list(
    "change-free" = function(n) rnorm(n),
    "large shifts" = function(n) rnorm(n) + rnorm(5, sd = 3)[ceiling(seq_len(n) * 5 / n)],
    "shift every 40" = function(n) rnorm(n) + 3 * ((seq_len(n) %/% 40) %% 2),
    "whole numbers (ties)" = function(n) round(2 * rnorm(n)),
    "tiny values far from zero" = function(n) 1e6 + 1e-7 * rnorm(n),
    "large values" = function(n) 1e5 * rnorm(n))
  for (name in names(shapes)) {
    for (n in c(1, 3, 8, 50, 300, 1200)) {
      x <- shapes[[name]](n)
      scale <- switch(name, "tiny values far from zero" = 1e-14, "large values" = 1e10, 1)
      B <- brute_band_count(n)
      for (gamma in list(rep(4 * log(n + 1), B), runif(B, 0.5, 15))) {
        gamma <- scale * gamma
        info <- sprintf("%s, n = %d, gamma = %s", name, n,
                        paste(signif(gamma, 3), collapse = ", "))
        want <- .Call("_morvane_QTM_both_dyadic_literal", x, gamma, 1L)
        expect_identical(dyadic_call(x, gamma), want, info = info)
        expect_identical(.Call("_morvane_QTM_both_dyadic_min_length", x, gamma, 1L), want,
                         info = info)
        expect_identical(result_or_message(.Call("_morvane_QTM_both_dyadic_min_length", x, gamma,
                                                 4L)),
                         result_or_message(.Call("_morvane_QTM_both_dyadic_literal", x, gamma, 4L)),
                         info = info)
      }
    }
  }
})

test_that("long segments give the candidate program's result; qtm_dyadic() finds ten shifts", {
  set.seed(23)
  n <- 2e4
  level <- c(0, 2, -1, 1.5, -0.5, 2.5, 0, 1, -1.5, 0.5, 2)
  x <- rnorm(n) + level[ceiling(seq_len(n) * 11 / n)]
  gamma <- 4 * log(n) * (1 + 0.05 * (seq_len(brute_band_count(n)) - 1))
  for (y in list(x, rnorm(n))) {
    expect_identical(dyadic_call(y, gamma), .Call("_morvane_QTM_both_dyadic_literal", y, gamma, 1L))
  }
  expect_length(dyadic_call(x, gamma)$changepoints, 11L)
  expect_length(qtm_dyadic(x, sigma2 = 1)$changepoints, 11L)
  expect_length(qtm_dyadic(rnorm(n), sigma2 = 1)$changepoints, 1L)
})
