# fpop(): the penalised optimum of op() by functional pruning.
fpop_raw <- function(x, beta) .Call("_morvane_FPOP", x, beta)
op_raw <- function(x, beta) .Call("_morvane_OP", x, beta)
pelt_raw <- function(x, beta) .Call("_morvane_PELT", x, beta)

# Costs within 1e-9 relative; the change points too, where the optimum is clear of rounding
# (continuous data leave no ties).
expect_same_optimum <- function(got, want, info) {
  expect_equal(got$costQ, want$costQ, tolerance = 1e-9, info = info)
  expect_identical(got$changepoints, want$changepoints, info = info)
}

test_that("fpop finds op's optimum on random series: change-free, sparse and dense changes", {
  set.seed(21)
  shapes <- list(
    flat = function(n) rnorm(n),
    sparse = function(n) rnorm(n, rep(rnorm(3, sd = 3), length.out = n)[sort(sample(n))]),
    dense = function(n) rnorm(n, rep(rnorm(n, sd = 3), each = 4)[seq_len(n)]),
    scaled = function(n) 1e-3 * rnorm(n, rep(c(0, 2), each = ceiling(n / 2))[seq_len(n)])
  )
  for (rep in 1:48) {
    shape <- names(shapes)[rep %% 4 + 1]
    n <- sample(c(1:15, 120, 400), 1)
    x <- shapes[[shape]](n)
    scale <- if (shape == "scaled") 1e-6 else 1
    beta <- scale * sample(c(0, 0.3, 2 * log(max(n, 2)), 40, 1e4), 1)
    expect_same_optimum(fpop_raw(x, beta), op_raw(x, beta),
                        sprintf("rep %d, %s, n %d, beta %g", rep, shape, n, beta))
  }
})

test_that("fpop's optimum is the least cost among every segmentation, ties broken by the rule", {
  set.seed(22)
  ties <- 0
  for (rep in 1:80) {
    n <- sample(1:9, 1)
    # small integers make exact ties between segmentations common
    x <- if (rep %% 2 == 0) sample(0:2, n, replace = TRUE) else round(rnorm(n, sd = 2), 1)
    beta <- sample(c(0, 0.5, 1, 2, runif(1, 0, 6)), 1)
    want <- brute_penalised(x, beta)
    got <- fpop_raw(x, beta)
    info <- sprintf("rep %d: x = %s, beta %g", rep, paste(x, collapse = " "), beta)
    expect_equal(got$costQ[n], want$cost, tolerance = 1e-9, info = info)
    expect_identical(got$changepoints, want$changepoints, info = info)
    ties <- ties + (want$tied > 1)
  }
  expect_gt(ties, 10)  # the rule was exercised, not only unique optima
})

test_that("on longer series with exact ties fpop follows the rule at every end", {
  set.seed(23)
  # runs of values whose sums round (0.1, 1/3) tie mathematically but not always in floating point
  values <- c(0, 0.1, 0.3, 1 / 3, 2)
  for (rep in 1:30) {
    n <- sample(20:150, 1)
    x <- rep(sample(values, n, replace = TRUE), times = sample(1:6, n, replace = TRUE))[seq_len(n)]
    beta <- sample(c(0, 0.1, 1 / 3, 1), 1)
    want <- oracle_op(x, beta, tol = 1e-12)
    got <- fpop_raw(x, beta)
    info <- sprintf("rep %d, n %d, beta %g", rep, n, beta)
    expect_identical(got$changepoints, as.integer(want$changepoints), info = info)
    expect_equal(got$costQ, want$costQ, tolerance = 1e-12, info = info)
  }
})

test_that("constant stretches are never split, whatever the penalty down to 0", {
  for (beta in c(0, 1e-300, 1, 1e6)) {
    r <- fpop_raw(rep(3.7, 300), beta)
    expect_identical(r$changepoints, 300L, info = beta)
    expect_identical(r$costQ, numeric(300), info = beta)
    # every later start ties with start 0 on its own stretch of means, which stays with the older
    expect_identical(r$lastIndexSet, 0, info = beta)
    expect_identical(r$nb, rep(1, 300), info = beta)
  }
  r <- fpop_raw(c(rep(0, 50), rep(1, 50)), 0)
  expect_identical(r$changepoints, c(50L, 100L))
})

test_that("the worked answers, and a penalty of 0 on distinct values ends a segment at each", {
  step <- c(0, 0, 0, 10, 10, 10)
  cases <- list(
    list(x = numeric(0), beta = 1, cp = 0L, costQ = numeric(0), set = 0, nb = numeric(0)),
    list(x = 5, beta = 1, cp = 1L, costQ = 0),
    list(x = step, beta = 1, cp = c(3L, 6L), costQ = c(0, 0, 0, 1, 1, 1)),
    list(x = step, beta = 1e6, cp = 6L, costQ = c(0, 0, 0, 75, 120, 150)),
    list(x = c(1, 2, 3), beta = 0, cp = 1:3, costQ = c(0, 0, 0)),
    list(x = c(4, -1, 7, 2.5), beta = 0, cp = 1:4, costQ = c(0, 0, 0, 0))
  )
  for (cs in cases) {
    info <- paste(deparse(cs[c("x", "beta")]), collapse = "")
    r <- fpop_raw(cs$x, cs$beta)
    expect_named(r, c("changepoints", "lastIndexSet", "nb", "costQ"))
    expect_identical(r$changepoints, cs$cp, info = info)
    expect_equal(r$costQ, cs$costQ, info = info)
    if (!is.null(cs$set)) {
      expect_identical(r$lastIndexSet, cs$set, info = info)
      expect_identical(r$nb, cs$nb, info = info)
    }
  }
})

test_that("the starts fpop keeps are among those PELT keeps", {
  set.seed(24)
  for (rep in 1:10) {
    n <- sample(c(300, 1500), 1)
    x <- rnorm(n, rep(rnorm(6, sd = 2), each = ceiling(n / 6))[seq_len(n)])
    beta <- sample(c(1, 2 * log(n), 100), 1)
    f <- fpop_raw(x, beta)
    p <- pelt_raw(x, beta)
    info <- sprintf("rep %d, n %d, beta %g", rep, n, beta)
    expect_same_optimum(f, p, info)
    expect_true(all(f$lastIndexSet %in% p$lastIndexSet), info = info)
    expect_true(all(f$nb <= p$nb), info = info)
    expect_identical(f$lastIndexSet, sort(f$lastIndexSet, decreasing = TRUE), info = info)
  }
})

test_that("adding a constant changes nothing: the data are centred before any sum", {
  set.seed(25)
  for (rep in 1:6) {
    n <- sample(c(200, 600), 1)
    mu <- rep(rnorm(5, sd = 2), each = ceiling(n / 5))[seq_len(n)]
    # a grid of 1/64 stays exact after adding any of the offsets
    x <- round(64 * rnorm(n, mu)) / 64
    beta <- 2 * log(n)
    want <- op_raw(x, beta)
    base <- fpop_raw(x, beta)
    expect_same_optimum(base, want, sprintf("rep %d", rep))
    for (offset in c(1e6, 1e8, 1e10, -1e8)) {
      info <- sprintf("rep %d, offset %g", rep, offset)
      expect_identical(fpop_raw(x + offset, beta), base, info = info)
    }
    # data off the grid lose their last digits to the offset but keep the optimum
    z <- rnorm(n, mu)
    expect_identical(fpop_raw(z + 1e8, beta)$changepoints, op_raw(z, beta)$changepoints,
                     info = sprintf("rep %d, continuous", rep))
  }
})

test_that("extreme scales: finite results or the message for an overflowing range", {
  tiny <- c(rnorm(50), rnorm(50, 4)) * 1e-150
  expect_identical(fpop_raw(tiny, 2e-300 * log(100))$changepoints,
                   fpop_raw(tiny * 1e150, 2 * log(100))$changepoints)
  huge <- c(1, 1.5, 1, 9, 9.5, 9) * 1e150
  r <- fpop_raw(huge, 1e300)
  expect_identical(r$changepoints, c(3L, 6L))
  expect_true(all(is.finite(r$costQ)))
  msg <- "The data range is too large for stable segment costs."
  expect_error(fpop_raw(c(-.Machine$double.xmax, .Machine$double.xmax), 1), msg, fixed = TRUE)
  expect_error(fpop_raw(c(0, 1e200, -1e200), 1), msg, fixed = TRUE)
})

test_that("the routine refuses non-finite data and penalties", {
  for (bad in list(c(1, NaN, 2), c(1, NA), c(Inf, 0), NA_integer_)) {
    expect_error(fpop_raw(bad, 1), "'data' must contain only finite observations.", fixed = TRUE,
                 info = paste(deparse(bad), collapse = ""))
  }
  for (beta in c(NA, NaN, Inf, -Inf)) {
    expect_error(fpop_raw(c(1, 2), beta), "'beta' must be a finite number.", fixed = TRUE,
                 info = beta)
  }
  expect_identical(fpop_raw(c(0L, 0L, 5L, 5L), 1), fpop_raw(c(0, 0, 5, 5), 1))
})

test_that("fpop() gives op()'s segmentation as a morvane_segmentation", {
  fit <- fpop(Nile)
  expect_s3_class(fit, "morvane_segmentation")
  expect_identical(segment_ends(fit), segment_ends(op(Nile)))
  expect_identical(fit$method, "fpop, penalty per change")
  expect_identical(fit$tsp, tsp(Nile))
})
