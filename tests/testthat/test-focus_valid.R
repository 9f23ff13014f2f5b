focus_valid <- function(x, gamma, every_prefix) {
  .Call("_morvane_focus_valid_cpp", x, gamma, every_prefix)
}

test_that("focus_valid_cpp gives the worked answers", {
  cases <- list(
    list(x = numeric(0), gamma = 0, every = FALSE, want = TRUE),
    list(x = numeric(0), gamma = -1, every = FALSE, want = FALSE),
    list(x = c(0, 0, 0, 10, 10, 10), gamma = 100, every = FALSE, want = FALSE),
    list(x = c(0, 0, 0, 10, 10, 10), gamma = 150, every = FALSE, want = TRUE),
    list(x = c(0, 0, 0, 10, 0, 0, 0), gamma = 50, every = FALSE, want = TRUE),
    list(x = c(0, 0, 0, 10, 0, 0, 0), gamma = 50, every = TRUE, want = FALSE),
    list(x = c(1, 3), gamma = 2, every = FALSE, want = TRUE),
    list(x = c(1, 3), gamma = 1.999, every = TRUE, want = FALSE),
    list(x = c(1, 3), gamma = NaN, every = TRUE, want = FALSE)
  )
  for (cs in cases) {
    expect_identical(focus_valid(cs$x, cs$gamma, cs$every), cs$want,
                     info = paste(deparse(cs), collapse = ""))
  }
})

test_that("focus_valid_cpp agrees with a brute-force scan of every split", {
  set.seed(1)
  for (rep in 1:300) {
    n <- sample(1:30, 1)
    x <- round(rnorm(n) + (seq_len(n) > n / 2) * sample(0:3, 1), 1)
    gamma <- runif(1, 0, 12)
    stats <- vapply(seq_len(n), function(m) brute_max_split(x[seq_len(m)]), 0)
    end_only <- gamma >= brute_max_split(x)
    every <- all(gamma >= stats)
    # values within rounding of gamma are not informative
    if (min(abs(stats - gamma)) < 1e-8) next
    expect_identical(focus_valid(x, gamma, FALSE), end_only)
    expect_identical(focus_valid(x, gamma, TRUE), every)
  }
})

test_that("integer and logical data are converted to doubles", {
  expect_identical(focus_valid(c(0L, 0L, 10L, 10L), 100, FALSE), TRUE)
  expect_identical(focus_valid(c(0L, 0L, 10L, 10L), 99, FALSE), FALSE)
  expect_identical(focus_valid(c(TRUE, FALSE), 0.5, FALSE), TRUE)
})
