test_that("QTM agrees with brute-force segmentation for every rule and cost form", {
  set.seed(11)
  forms <- list(list(cost = "gaussian", order = 0), list(cost = "ar1", order = 1))
  for (rep in 1:60) {
    n <- sample(1:8, 1)
    x <- round(rnorm(n, sd = 1) + rep(sample(c(0, 3), 2), length.out = n) * (seq_len(n) > n / 2), 2)
    gamma <- runif(1, 0.2, 6)
    # decisions within rounding of gamma are not informative
    stats <- unlist(lapply(seq_len(n), function(s) lapply(seq_len(n), function(e)
      if (e - s >= 1) brute_max_split(x[s:e]) else NULL)))
    if (length(stats) && min(abs(stats - gamma)) < 1e-7) next
    pass <- function(seg) brute_max_split(seg) <= gamma
    for (rule in c("none", "right", "both")) {
      for (form in forms) {
        rho <- if (form$order == 1) 0.3 else 0
        got <- qtm_call(x, gamma, subtests = rule, cost = form$cost, rho = rho)
        want <- brute_segmentation(x, rule, pass, form$order, rho)
        info <- sprintf("x = c(%s), gamma = %g, rule %s, cost %s",
                        paste(x, collapse = ", "), gamma, rule, form$cost)
        expect_equal(got$changepoints, as.numeric(want$ends), info = info)
        expect_equal(got$R[n, 1], want$cost, tolerance = 1e-9, info = info)
        expect_equal(got$R[n, 2], length(want$ends), info = info)
      }
    }
  }
})

test_that("the result record has its five elements with their types", {
  x <- c(0, 0.1, 5, 5.2, 5.1, 0, 0.2)
  res <- qtm_call(x, 1)
  expect_named(res, c("changepoints", "lastIndexSet", "nb", "costQ", "R"))
  expect_type(res$changepoints, "double")
  expect_type(res$lastIndexSet, "double")
  expect_type(res$nb, "double")
  expect_null(res$costQ)
  expect_true(is.matrix(res$R))
  expect_identical(dim(res$R), c(7L, 3L))
  expect_null(dimnames(res$R))
  expect_true(all(res$R[, 2] >= 1))
  expect_true(all(res$R[, 3] < seq_len(7)))
  expect_identical(res$changepoints, c(2, 5, 7))
})

test_that("a single observation gives one segment under every rule", {
  for (rule in c("none", "right", "both")) {
    res <- qtm_call(3.5, 1, subtests = rule)
    expect_identical(res$changepoints, 1)
    expect_identical(res$lastIndexSet, c(1, 0))
    expect_identical(res$nb, 1)
    expect_identical(res$R, matrix(c(0, 1, 0), 1, 3))
  }
})

test_that("a threshold that passes everything keeps one segment and every candidate", {
  x <- c(1, 5, 2, 8, 3)
  for (rule in c("none", "right", "both")) {
    res <- qtm_call(x, 1e6, subtests = rule)
    expect_identical(res$changepoints, 5)
    expect_identical(res$lastIndexSet, 5:0 + 0)
    expect_identical(res$nb, as.numeric(1:5))
    expect_equal(res$R[, 1], vapply(1:5, function(t) brute_segment_cost(x, 0, t), 0))
  }
})

test_that("under 'both' a threshold rejecting every pair isolates each observation", {
  x <- c(1, 4, 2, 8, 3, 0)
  res <- qtm_call(x, 1e-3, subtests = "both")
  expect_identical(res$changepoints, as.numeric(1:6))
  expect_identical(res$nb, c(1, 2, 2, 2, 2, 2))
})

test_that("under 'right' the prefix is one segment while it passes", {
  x <- c(0, 0.2, 0.1, 9, 9.1, 9.2)
  res <- qtm_call(x, 1, subtests = "right")
  expect_identical(res$R[1:3, 2], c(1, 1, 1))
  expect_equal(res$R[1:3, 1], vapply(1:3, function(t) brute_segment_cost(x, 0, t), 0))
  expect_identical(res$changepoints, c(3, 6))
})

test_that("'none' never removes a candidate", {
  set.seed(3)
  x <- rnorm(20) + rep(c(0, 4), each = 10)
  res <- qtm_call(x, 2, subtests = "none")
  expect_identical(res$nb, as.numeric(1:20))
  expect_identical(res$lastIndexSet, as.numeric(20:0))
})
