verzelen <- function(x, sigma2 = 1, N = 0L, use_bound = TRUE) {
  .Call("_morvane_verzelen_statistic_cpp", x, sigma2, N, use_bound)
}
sharp <- function(x, sigma2 = 1, N = 0L, use_bound = TRUE) {
  .Call("_morvane_consistency_sharp_statistic_cpp", x, sigma2, N, use_bound)
}
routines <- list(verzelen = verzelen, sharp = sharp)

test_that("both statistics equal the brute force over every segment and split", {
  set.seed(5)
  got <- want <- c()
  for (rep in 1:25) {
    n <- sample(2:11, 1)
    x <- rnorm(n, sd = 2) + 5 * (seq_len(n) > sample(n, 1)) + 100
    sigma2 <- sample(c(0.5, 1, 3), 1)
    for (N in c(0L, n + 7L)) {
      for (kind in names(routines)) {
        for (use_bound in c(TRUE, FALSE)) {
          label <- sprintf("%s, x = c(%s), sigma2 = %g, N = %d, bound %s", kind,
                           paste(signif(x, 17), collapse = ", "), sigma2, N, use_bound)
          got[label] <- routines[[kind]](x, sigma2, N, use_bound)
          want[label] <- brute_scan(x, sigma2, if (N == 0L) n else N, kind)
        }
      }
    }
  }
  expect_equal(got, want, tolerance = 1e-10)
})

test_that("pruning never changes the statistic on longer series with changes", {
  set.seed(8)
  x <- rnorm(300) + rep(c(0, 1.5, -1, 3), c(60, 90, 50, 100))
  for (kind in names(routines)) {
    expect_identical(routines[[kind]](x, 1.3, 0L, TRUE), routines[[kind]](x, 1.3, 0L, FALSE))
  }
})

test_that("the pruned statistics equal the full scan bit for bit on series of every shape", {
  # change-free, shifts, a change every 15, ties, outliers, an offset, a tiny scale
  shaped <- function(n, shape) {
    x <- rnorm(n)
    switch(shape,
           free = x,
           shifts = x + cumsum(seq_len(n) %in% sample(n, 3)) * 1.5,
           dense = x + 2 * ((seq_len(n) - 1) %/% 15 %% 2),
           ties = round(x),
           outliers = replace(x, sample(n, 2 * (n %/% 30 + 1)), c(-25, 25)),
           offset = x + 1e6,
           tiny = x * 1e-90)
  }
  set.seed(11)
  cases <- expand.grid(n = c(60L, 250L, 500L),
                       shape = c("free", "shifts", "dense", "ties", "outliers", "offset", "tiny"),
                       stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    x <- shaped(cases$n[i], cases$shape[i])
    sigma2 <- sample(c(0.5, 1, 2), 1) * if (cases$shape[i] == "tiny") 1e-180 else 1
    N <- sample(c(0L, 4L * cases$n[i]), 1)
    for (kind in names(routines)) {
      expect_identical(routines[[kind]](x, sigma2, N, TRUE), routines[[kind]](x, sigma2, N, FALSE),
                       info = sprintf("%s, n = %d, %s", kind, cases$n[i], cases$shape[i]))
    }
  }
})

test_that("one and two observations give the closed forms", {
  cases <- data.frame(a = c(3, -2, 0, 1e3), b = c(1, 5, 0, -1e3), sigma2 = c(1, 2.5, 1, 7),
                      N = c(0L, 0L, 9L, 4L))
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]
    N <- if (cs$N == 0L) 2 else cs$N
    d <- cs$a - cs$b
    for (use_bound in c(TRUE, FALSE)) {
      expect_equal(verzelen(c(cs$a, cs$b), cs$sigma2, cs$N, use_bound),
                   d^2 / (8 * cs$sigma2) - 2 * log(2 * N))
      expect_equal(sharp(c(cs$a, cs$b), cs$sigma2, cs$N, use_bound),
                   abs(d) / sqrt(2 * cs$sigma2) - sqrt(2 * log(2 * N)))
    }
  }
  for (f in routines) expect_identical(f(4.2), -Inf)
})

test_that("N = 0 means the series length and a larger N lowers the Verzelen value by its log", {
  x <- c(0.3, -1.2, 2.5, 4.1, 3.7, 0.2, -0.4)
  for (f in routines) expect_identical(f(x, 1, 0L), f(x, 1, 7L))
  expect_equal(verzelen(x, 1, 50L) - verzelen(x, 1, 7L), -2 * log(50 / 7))
})

test_that("a common shift of the series leaves both statistics unchanged", {
  set.seed(2)
  x <- rnorm(40) + rep(c(0, 2), each = 20)
  for (f in routines) expect_equal(f(x + 1e6), f(x), tolerance = 1e-8)
})

test_that("arguments are validated in order with the exact messages", {
  data_msg <- "'data' must contain finite observations and be nonempty."
  cases <- list(
    list(x = numeric(0), sigma2 = -1, N = -1L, msg = data_msg),
    list(x = c(1, NA), sigma2 = 1, N = 0L, msg = data_msg),
    list(x = c(1, NaN), sigma2 = 1, N = 0L, msg = data_msg),
    list(x = c(-Inf, 2), sigma2 = 0, N = 0L, msg = data_msg),
    list(x = c(1, 2), sigma2 = 0, N = 1L, msg = "sigma2 must be finite and positive"),
    list(x = c(1, 2), sigma2 = -3, N = 0L, msg = "sigma2 must be finite and positive"),
    list(x = c(1, 2), sigma2 = Inf, N = 0L, msg = "sigma2 must be finite and positive"),
    list(x = c(1, 2), sigma2 = NaN, N = 0L, msg = "sigma2 must be finite and positive"),
    list(x = c(1, 2, 3), sigma2 = 1, N = 2L, msg = "N must be 0 or at least the length of 'data'."),
    list(x = c(1, 2, 3), sigma2 = 1, N = -5L, msg = "N must be 0 or at least the length of 'data'.")
  )
  for (cs in cases) {
    for (f in routines) {
      expect_error(f(cs$x, cs$sigma2, cs$N), cs$msg, fixed = TRUE, class = "Rcpp::exception",
                   info = cs$msg)
    }
  }
})

test_that("sums or values beyond the double range stop with the statistic's message", {
  msgs <- c(verzelen = "The data range is too large for the Verzelen statistic.",
            sharp = "The data range is too large for the consistency-sharp statistic.")
  # centred squares overflow; then finite sums whose standardised difference overflows
  cases <- list(list(x = c(0, 1e200, 3), sigma2 = 1), list(x = c(0, 1e150, 2e150), sigma2 = 5e-324))
  for (kind in names(routines)) {
    for (cs in cases) {
      for (use_bound in c(TRUE, FALSE)) {
        expect_error(routines[[kind]](cs$x, cs$sigma2, 0L, use_bound), msgs[[kind]], fixed = TRUE)
      }
    }
  }
})
