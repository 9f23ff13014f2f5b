test_that("both routines agree with a brute-force search over every segmentation", {
  set.seed(5)
  for (rep in 1:40) {
    n <- sample(1:8, 1)
    x <- rnorm(n, sd = 0.5) + 3 * (seq_len(n) > sample(0:n, 1)) - 2 * (seq_len(n) > sample(0:n, 1))
    q <- runif(1, 0, 1.5)
    sigma2 <- runif(1, 0.2, 2)
    for (dyadic in c(FALSE, TRUE)) {
      want <- brute_smuce(x, q, sigma2, dyadic)
      # feasibility decisions within rounding of a tie are not informative
      if (want$margin < 1e-7) next
      got <- smuce_call(x, q, sigma2, dyadic)
      info <- sprintf("x = c(%s), q = %g, sigma2 = %g, dyadic = %s",
                      paste(signif(x, 6), collapse = ", "), q, sigma2, dyadic)
      expect_type(got, "integer")
      expect_identical(tail(got, 1), n, info = info)
      score <- smuce_score(x, got, q, sigma2, dyadic)
      expect_true(score$ok, info = info)
      expect_identical(length(got), as.integer(want$k), info = info)
      expect_equal(score$cost, want$cost, tolerance = 1e-9, info = info)
    }
  }
})

test_that("the dyadic routine never returns more segments than the plain one", {
  set.seed(8)
  for (rep in 1:30) {
    n <- sample(20:200, 1)
    x <- rnorm(n) + rep(rnorm(5, sd = 2), length.out = n)[ceiling(seq_len(n) * 5 / n)]
    q <- runif(1, 0, 2)
    expect_lte(length(smuce_call(x, q, 1, TRUE)), length(smuce_call(x, q, 1, FALSE)))
  }
})

test_that("short and flat series", {
  w1 <- function(q, sigma2) (sqrt(2 * (log(2) + 1)) + q) * sqrt(sigma2)
  cases <- list(
    list(x = 4.2, q = 1, sigma2 = 1, ends = 1L),
    list(x = rep(-3.5, 50), q = 0, sigma2 = 1, ends = 50L),
    list(x = rep(7, 9), q = 2, sigma2 = 0.1, ends = 9L),
    # two observations share a level exactly when they differ by at most twice W[1]
    list(x = c(0, 2 * w1(0.5, 2) * 1.001), q = 0.5, sigma2 = 2, ends = c(1L, 2L)),
    list(x = c(0, 2 * w1(0.5, 2) * 0.999), q = 0.5, sigma2 = 2, ends = 2L))
  for (cs in cases) {
    for (dyadic in c(FALSE, TRUE)) {
      expect_identical(smuce_call(cs$x, cs$q, cs$sigma2, dyadic), cs$ends)
    }
  }
})

test_that("invalid arguments are refused with the argument's name, before the values are read", {
  cases <- list(
    list(x = numeric(0), q = 1, sigma2 = 1, msg = "y must contain at least one observation"),
    list(x = numeric(0), q = NA, sigma2 = -1, msg = "y must contain at least one observation"),
    list(x = c(1, NaN), q = -0.1, sigma2 = 1, msg = "q must be finite and nonnegative"),
    list(x = 1:3, q = NA, sigma2 = 1, msg = "q must be finite and nonnegative"),
    list(x = 1:3, q = -1, sigma2 = 1, msg = "q must be finite and nonnegative"),
    list(x = 1:3, q = Inf, sigma2 = 1, msg = "q must be finite and nonnegative"),
    list(x = 1:3, q = 1, sigma2 = 0, msg = "sigma2 must be finite and positive"),
    list(x = 1:3, q = 1, sigma2 = -1, msg = "sigma2 must be finite and positive"),
    list(x = 1:3, q = 1, sigma2 = NA, msg = "sigma2 must be finite and positive"),
    list(x = 1:3, q = 1, sigma2 = Inf, msg = "sigma2 must be finite and positive"),
    list(x = c(1, NA), q = 0, sigma2 = 1, msg = "y must contain only finite values"),
    list(x = c(1, -Inf), q = 0, sigma2 = 1, msg = "y must contain only finite values"))
  for (cs in cases) {
    for (dyadic in c(FALSE, TRUE)) {
      expect_error(smuce_call(cs$x, cs$q, cs$sigma2, dyadic), cs$msg, fixed = TRUE)
    }
  }
})

test_that("the segment ends do not move under a shift, a sign change or a rescaling", {
  set.seed(13)
  x <- rnorm(400) + rep(c(0, 2, -1, 1.5), each = 100)
  for (dyadic in c(FALSE, TRUE)) {
    ends <- smuce_call(x, 0.5, 1, dyadic)
    expect_gt(length(ends), 1)
    expect_identical(smuce_call(x + 1000, 0.5, 1, dyadic), ends)
    expect_identical(smuce_call(-x, 0.5, 1, dyadic), ends)
    expect_identical(smuce_call(4 * x, 0.5, 16, dyadic), ends)
  }
})
