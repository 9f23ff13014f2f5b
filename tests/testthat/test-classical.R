op <- function(x, beta) .Call("_morvane_OP", x, beta)
pelt <- function(x, beta) .Call("_morvane_PELT", x, beta)
sn <- function(x, K) .Call("_morvane_SN", x, K)

result_names <- c("changepoints", "lastIndexSet", "nb", "costQ")

test_that("the three routines are registered with two arguments each", {
  routines <- getDLLRegisteredRoutines("morvane")$.Call
  for (name in c("_morvane_OP", "_morvane_PELT", "_morvane_SN")) {
    expect_identical(routines[[name]]$numParameters, 2L, info = name)
  }
})

test_that("results have the documented names and types", {
  x <- c(0.3, -1, 2, 2.5, 0)
  r <- op(x, 1)
  expect_named(r, result_names)
  expect_type(r$changepoints, "integer")
  expect_null(r$lastIndexSet)
  expect_null(r$nb)
  expect_type(r$costQ, "double")
  expect_length(r$costQ, 5)

  r <- pelt(x, 1)
  expect_named(r, result_names)
  expect_type(r$changepoints, "integer")
  expect_type(r$lastIndexSet, "double")
  expect_type(r$nb, "double")
  expect_length(r$nb, 5)
  expect_length(r$costQ, 5)

  r <- sn(x, 3)
  expect_named(r, result_names)
  expect_type(r$changepoints, "list")
  expect_length(r$changepoints, 3)
  for (e in r$changepoints) expect_type(e, "integer")
  expect_null(r$lastIndexSet)
  expect_null(r$nb)
  expect_true(is.matrix(r$costQ))
  expect_type(r$costQ, "double")
  expect_identical(dim(r$costQ), c(6L, 3L))
})

test_that("OP and PELT give the worked answers", {
  step <- c(0, 0, 0, 10, 10, 10)
  cases <- list(
    list(x = numeric(0), beta = 1, cp = 0L, costQ = numeric(0),
         set = 0, nb = numeric(0)),
    list(x = 5, beta = 1, cp = 1L, costQ = 0, set = c(1, 0), nb = 1),
    list(x = step, beta = 1, cp = c(3L, 6L), costQ = c(0, 0, 0, 1, 1, 1),
         set = c(6, 5, 4, 3), nb = c(1, 2, 3, 4, 2, 3)),
    list(x = step, beta = 1e6, cp = 6L, costQ = c(0, 0, 0, 75, 120, 150)),
    list(x = c(1, 2, 3), beta = 0, cp = 1:3, costQ = c(0, 0, 0)),
    # a split that does not strictly lower the cost is not taken; a candidate whose value
    # equals F(t) + beta stays
    list(x = c(1, 1, 1), beta = 0, cp = 3L, costQ = c(0, 0, 0),
         set = c(3, 2, 1, 0), nb = c(1, 2, 3)),
    list(x = 5, beta = 0, cp = 1L, costQ = 0, set = c(1, 0), nb = 1)
  )
  for (cs in cases) {
    info <- paste(deparse(cs[c("x", "beta")]), collapse = "")
    for (r in list(op(cs$x, cs$beta), pelt(cs$x, cs$beta))) {
      expect_identical(r$changepoints, cs$cp, info = info)
      expect_equal(r$costQ, cs$costQ, info = info)
    }
    if (!is.null(cs$set)) {
      r <- pelt(cs$x, cs$beta)
      expect_identical(r$lastIndexSet, cs$set, info = info)
      expect_identical(r$nb, cs$nb, info = info)
    }
  }
})

test_that("OP matches the plain-R recursion, including its tie-breaking", {
  set.seed(10)
  for (rep in 1:60) {
    n <- sample(c(1:12, 60, 150, 301), 1)
    x <- if (rep %% 3 == 0) {
      sample(0:2, n, replace = TRUE)   # integer data: many exact ties between candidates
    } else {
      rnorm(n) + rnorm(4, sd = 3)[sort(sample(4, n, replace = TRUE))]
    }
    beta <- sample(c(0, 0.5, 2 * log(max(n, 2)), 50), 1)
    want <- oracle_op(x, beta)
    got <- op(x, beta)
    info <- sprintf("rep %d, n %d, beta %g", rep, n, beta)
    expect_identical(got$changepoints, as.integer(want$changepoints), info = info)
    expect_equal(got$costQ, want$costQ, info = info)
  }
})

test_that("OP finds the least penalised cost among every segmentation", {
  set.seed(11)
  for (rep in 1:40) {
    n <- sample(1:9, 1)
    x <- round(rnorm(n, sd = 2), 1)
    beta <- runif(1, 0, 6)
    segs <- all_segmentations(n)
    total <- vapply(segs, function(e) segmentation_rss(x, e) + beta * (length(e) - 1), 0)
    got <- op(x, beta)
    info <- sprintf("rep %d", rep)
    expect_equal(got$costQ[n], min(total), tolerance = 1e-9, info = info)
    # the segmentation itself is determined only when the optimum is clear of rounding
    if (sum(total <= min(total) + 1e-7) == 1) {
      expect_identical(got$changepoints, as.integer(segs[[which.min(total)]]), info = info)
    }
  }
})

test_that("PELT agrees with OP and with the definition of its candidate sets", {
  set.seed(12)
  for (rep in 1:60) {
    n <- sample(c(1:10, 80, 200, 400), 1)
    mu <- rep(rnorm(8, sd = 2), each = ceiling(n / 8))[seq_len(n)]
    x <- if (rep %% 4 == 0) sample(0:1, n, replace = TRUE) else rnorm(n, mu)
    # large penalties prune little, so many candidates (several blocks of them) stay live
    beta <- sample(c(0, 1, 2 * log(max(n, 2)), 200), 1)
    info <- sprintf("rep %d, n %d, beta %g", rep, n, beta)
    p <- pelt(x, beta)
    o <- op(x, beta)
    expect_identical(p$changepoints, o$changepoints, info = info)
    expect_equal(p$costQ, o$costQ, info = info)
    sets <- oracle_pelt_sets(x, beta)
    expect_identical(p$lastIndexSet, sets$lastIndexSet, info = info)
    expect_identical(p$nb, sets$nb, info = info)
  }
})

test_that("PELT keeps a constant series' candidates: every one ties at every step", {
  n <- 150
  r <- pelt(rep(3, n), 0)
  expect_identical(r$changepoints, as.integer(n))
  expect_identical(r$lastIndexSet, as.numeric(n:0))
  expect_identical(r$nb, as.numeric(1:n))
  expect_identical(op(rep(3, n), 0)$changepoints, as.integer(n))
})

test_that("SN gives the worked answers, also with more segments than observations", {
  step <- c(0, 0, 0, 10, 10, 10)
  r <- sn(step, 3)
  expect_identical(r$changepoints, list(6L, c(3L, 6L), c(1L, 3L, 6L)))
  expect_identical(r$costQ, rbind(c(Inf, Inf, Inf), c(0, Inf, Inf), c(0, 0, Inf), c(0, 0, 0),
                                  c(75, 0, 0), c(120, 0, 0), c(150, 0, 0)))

  r <- sn(c(1, 2), 4)
  expect_identical(r$changepoints, list(2L, c(1L, 2L), c(0L, 0L, 2L), c(0L, 0L, 0L, 2L)))
  expect_identical(r$costQ[, 3:4], matrix(Inf, 3, 2))

  r <- sn(numeric(0), 1)
  expect_identical(r$changepoints, list(0L))
  expect_identical(r$costQ, matrix(Inf, 1, 1))
  expect_identical(sn(numeric(0), 3)$changepoints, list(0L, c(0L, 0L), c(0L, 0L, 0L)))
})

test_that("SN matches the plain-R segment-neighbourhood recursion", {
  set.seed(13)
  for (rep in 1:40) {
    n <- sample(c(0:9, 70, 140), 1)
    x <- if (rep %% 3 == 0) sample(0:2, n, replace = TRUE) else rnorm(n, rep(c(0, 3), length.out = n))
    K <- sample(c(1:4, 12), 1)
    want <- oracle_sn(x, K)
    got <- sn(x, K)
    info <- sprintf("rep %d, n %d, K %d", rep, n, K)
    expect_equal(got$costQ, want$costQ, info = info)
    expect_identical(got$changepoints, want$changepoints, info = info)
  }
})

test_that("SN's optima are the least RSS among every segmentation and fit OP's penalised one", {
  set.seed(14)
  for (rep in 1:25) {
    n <- sample(1:8, 1)
    x <- round(rnorm(n, sd = 2), 1)
    r <- sn(x, n)
    segs <- all_segmentations(n)
    sizes <- lengths(segs)
    cost <- vapply(segs, function(e) segmentation_rss(x, e), 0)
    for (c in seq_len(n)) {
      expect_equal(r$costQ[n + 1, c], min(cost[sizes == c]), tolerance = 1e-9)
      expect_equal(segmentation_rss(x, r$changepoints[[c]]), r$costQ[n + 1, c],
                   tolerance = 1e-9)
    }
    beta <- runif(1, 0, 5)
    expect_equal(min(r$costQ[n + 1, ] + beta * (seq_len(n) - 1)), op(x, beta)$costQ[n],
                 tolerance = 1e-9)
  }
})

test_that("non-finite observations and fewer than one segment are rejected", {
  msg <- "'data' must contain only finite observations."
  for (bad in list(c(1, NaN, 2), c(1, NA), c(Inf, 0), c(0, -Inf), NA_integer_)) {
    info <- paste(deparse(bad), collapse = "")
    expect_error(op(bad, 1), msg, fixed = TRUE, info = info)
    expect_error(pelt(bad, 1), msg, fixed = TRUE, info = info)
    expect_error(sn(bad, 2), msg, fixed = TRUE, info = info)
  }
  for (K in c(0L, -3L)) {
    expect_error(sn(c(1, 2), K), "'K' must be at least 1.", fixed = TRUE)
    expect_error(sn(numeric(0), K), "'K' must be at least 1.", fixed = TRUE)
  }
  # the largest doubles are finite observations, but their centred values and squares overflow:
  # no cost is left to compare
  big <- c(-.Machine$double.xmax, .Machine$double.xmax)
  for (run in list(function() op(big, 1), function() pelt(big, 1), function() sn(big, 2))) {
    expect_error(run(), "The data range is too large for stable segment costs.", fixed = TRUE)
  }
})

test_that("integer data are converted and give the same result as doubles", {
  xi <- c(0L, 0L, 0L, 10L, 10L, 10L)
  expect_identical(op(xi, 1), op(as.numeric(xi), 1))
  expect_identical(pelt(xi, 1), pelt(as.numeric(xi), 1))
  expect_identical(sn(xi, 2), sn(as.numeric(xi), 2))
})

test_that("SN refuses a K whose tables cannot fit in memory instead of exhausting it", {
  expect_error(.Call("_morvane_SN", numeric(0), .Machine$integer.max), "'K' is too large",
               fixed = TRUE, class = "Rcpp::exception")
  expect_error(.Call("_morvane_SN", rnorm(1000), 1e8L), "'K' is too large", fixed = TRUE)
})
