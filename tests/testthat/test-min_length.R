# A minimum segment length for op(), pelt(), seg_neigh() and smuce(), against enumerations of
# every segmentation of short series.

# Every segmentation of 1..n whose segments all hold at least m observations.
long_segmentations <- function(n, m) {
  Filter(function(ends) all(diff(c(0, ends)) >= m), all_segmentations(n))
}

total_rss <- function(x, ends) {
  starts <- c(0, ends[-length(ends)])
  sum(mapply(function(s, e) brute_segment_cost(x, s, e), starts, ends))
}

test_that("op and pelt with a minimum length find the least penalised cost among long segments", {
  set.seed(101)
  for (rep in 1:40) {
    n <- sample(5:11, 1)
    m <- sample(2:4, 1)
    x <- round(rnorm(n) + rep(c(0, 2), c(n %/% 2, n - n %/% 2)), 1)
    beta <- runif(1, 0, 3)
    candidates <- long_segmentations(n, m)
    value <- vapply(candidates, function(e) total_rss(x, e) + beta * (length(e) - 1), 0)
    for (run in list(op, pelt)) {
      fit <- run(x, beta, min_length = m)
      ends <- segment_ends(fit)
      if (n >= m) expect_true(all(diff(c(0L, ends)) >= m))
      expect_equal(total_rss(x, ends) + beta * (length(ends) - 1), min(value), tolerance = 1e-9)
      expect_equal(fit$costQ[n], min(value), tolerance = 1e-9)
    }
    expect_identical(segment_ends(op(x, beta, min_length = m)),
                     segment_ends(pelt(x, beta, min_length = m)))
  }
})

test_that("seg_neigh with a minimum length has the least RSS of every count of long segments", {
  set.seed(102)
  for (rep in 1:25) {
    n <- sample(6:11, 1)
    m <- sample(2:3, 1)
    x <- round(rnorm(n, rep(c(0, 3, 1), length.out = n)), 1)
    nb <- seg_neigh(x, max_segments = 6, min_length = m)
    rss <- tidy(nb)$rss
    expect_identical(length(rss), min(6L, n %/% m))
    candidates <- long_segmentations(n, m)
    for (k in seq_along(rss)) {
      best <- min(vapply(Filter(function(e) length(e) == k, candidates), total_rss, 0, x = x))
      expect_equal(rss[k], best, tolerance = 1e-9)
      ends <- segment_ends(nb, segments = k)
      expect_true(all(diff(c(0L, ends)) >= m))
      expect_equal(total_rss(x, ends), best, tolerance = 1e-9)
    }
  }
})

test_that("smuce with a minimum length takes the fewest admissible long segments, then the least cost", {
  set.seed(103)
  for (rep in 1:25) {
    n <- sample(5:9, 1)
    m <- sample(2:3, 1)
    x <- rnorm(n) + rep(c(0, 3), c(n %/% 2, n - n %/% 2))
    for (dyadic in c(FALSE, TRUE)) {
      q <- runif(1, 0, 1)
      scores <- lapply(long_segmentations(n, m), function(e) {
        c(list(ends = e), smuce_score(x, e, q, 0.5, dyadic))
      })
      ok <- Filter(function(sc) sc$ok, scores)
      if (!length(ok)) {
        expect_error(smuce(x, q = q, sigma2 = 0.5, dyadic = dyadic, min_length = m), paste(
          "no segmentation into segments of at least min_length observations is admissible"),
          fixed = TRUE)
        next
      }
      fewest <- min(lengths(lapply(ok, `[[`, "ends")))
      best <- min(vapply(Filter(function(sc) length(sc$ends) == fewest, ok), `[[`, 0, "cost"))
      fit <- smuce(x, q = q, sigma2 = 0.5, dyadic = dyadic, min_length = m)
      ends <- segment_ends(fit)
      expect_identical(length(ends), fewest)
      expect_true(all(diff(c(0L, ends)) >= m))
      expect_equal(smuce_score(x, ends, q, 0.5, dyadic)$cost, best, tolerance = 1e-9)
    }
  }
})

test_that("a minimum length of 1 gives the results without one, in every engine", {
  set.seed(104)
  for (rep in 1:20) {
    x <- rnorm(60) + rep(c(0, 1.5, -1), c(20, 25, 15))
    beta <- runif(1, 0, 8)
    expect_identical(morvane:::OP_min_length(x, beta, 1L), morvane:::OP(x, beta))
    expect_identical(morvane:::PELT_min_length(x, beta, 1L), morvane:::PELT(x, beta))
    expect_identical(morvane:::SN_min_length(x, 5L, 1L), morvane:::SN(x, 5L))
    for (dyadic in c(FALSE, TRUE)) {
      expect_identical(morvane:::qtm_smuce_min_length_cpp(x, 0.5, 1, dyadic, 1L),
                       if (dyadic) morvane:::qtm_smuce_dyadic_cpp(x, 0.5, 1)
                       else morvane:::qtm_smuce_cpp(x, 0.5, 1))
    }
  }
})

test_that("a minimum length above the series length leaves one segment", {
  x <- c(0, 0, 10, 10)
  for (fit in list(op(x, 0, min_length = 9), pelt(x, 0, min_length = 9),
                   smuce(x, sigma2 = 100, min_length = 9))) {
    expect_identical(segment_ends(fit), 4L)
  }
  expect_identical(segment_ends(pelt(x, 0, min_length = 2)), c(2L, 4L))
  expect_identical(segment_ends(pelt(x, 0, min_length = 3)), 4L)
})

test_that("min_length is checked", {
  for (call in list(quote(op(1:5, 1, min_length = 0)), quote(pelt(1:5, 1, min_length = 1.5)),
                    quote(seg_neigh(1:5, min_length = 0)), quote(smuce(1:5, min_length = NA)))) {
    expect_error(eval(call), "'min_length' must be a single whole number of at least 1",
                 fixed = TRUE)
  }
})
