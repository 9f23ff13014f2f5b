# The compiled robust variance against the formula computed with R's own median() and mean():
# (mad(d) / sqrt(2))^2 over the first differences d, the mean square over 2 where that is zero
# or not finite, and 1 where that is too. The two must agree to the last bit.

variance_by_formula <- function(x) {
  n <- length(x)
  if (n < 2L) return(1)
  d <- diff(x)
  s2 <- (stats::mad(d) / sqrt(2))^2
  if (s2 > 0 && is.finite(s2)) return(s2)
  s2 <- mean(d^2) / 2
  if (s2 > 0 && is.finite(s2)) s2 else if (any(d != 0)) NA_real_ else 1
}

msg_unrepresentable <- paste0("The noise variance of the data is outside the range of doubles: ",
                              "rescale the data or give 'sigma2'.")

test_that("the compiled estimate equals the formula to the last bit", {
  set.seed(17)
  kinds <- list(
    gaussian = function(n) rnorm(n),
    steps = function(n) rep(c(0, 5, -3), each = ceiling(n / 3))[seq_len(n)] + rnorm(n),
    rounded = function(n) round(rnorm(n)),  # ties at the medians
    counts = function(n) rpois(n, 2) + 0,
    constant = function(n) rep(3, n),
    two_levels = function(n) rep(0:1, c(n %/% 2, n - n %/% 2)) + 0,
    # a zero median deviation: the mean square, whose long double sum a plain one would miss
    mostly_flat = function(n) replace(numeric(n), sample.int(n, n %/% 5), rnorm(n %/% 5)),
    huge = function(n) rnorm(n) * 1e300,  # the squares overflow: an error
    near_overflow = function(n) cumsum(rnorm(n)) * 1e154,  # sums of squares overflow a double
    subnormal = function(n) rexp(n) * 1e-320,
    signed_zeros = function(n) sample(c(0, -0, 5e-324, -5e-324), n, replace = TRUE),
    # differences that overflow to infinities, fewer than would make their median infinite
    one_infinite = function(n) c(rnorm(max(n - 1L, 0L)), if (n) 1.7e308)[seq_len(n)])
  for (kind in names(kinds)) {
    for (n in c(0:9, 10, 11, 100, 101)) {
      for (rep in 1:5) {
        x <- kinds[[kind]](n)
        expected <- variance_by_formula(x)
        # NA: the series varies but has no representable variance, which is an error
        if (is.na(expected)) {
          expect_identical(error_message(robust_sigma2(x)), msg_unrepresentable,
                           info = sprintf("%s, n = %d", kind, n))
        } else {
          expect_identical(robust_sigma2(x), expected, info = sprintf("%s, n = %d", kind, n))
        }
      }
    }
  }
})

test_that("a varying series without a representable variance stops every default scale", {
  # the median difference is Inf (mad takes Inf - Inf) or NaN (the mean of -Inf and Inf), or
  # the squares over- or underflow; a stand-in of 1 would be a silently wrong threshold
  set.seed(3)
  z <- rnorm(200) + rep(c(0, 4), each = 100)
  for (x in list(c(-1.7e308, 1.7e308, -1.7e308, 1.7e308), c(-1.7e308, 1.7e308, -1.7e308),
                 z * 1e160, z * 1e-300, z * 1e-320)) {
    expect_identical(error_message(robust_sigma2(x)), msg_unrepresentable)
    expect_identical(error_message(pelt(x)), msg_unrepresentable)
    expect_identical(error_message(qtm(x)), msg_unrepresentable)
  }
  for (scale in c(1e160, 1e-300, 1e-320)) {
    expect_identical(error_message(ar1_single_change(z * scale)), msg_unrepresentable)
  }
  # a constant series keeps the neutral 1
  expect_identical(robust_sigma2(rep(1e300, 5)), 1)
})

test_that("the routine refuses non-finite observations, which have no order to select from", {
  for (bad in list(c(1, NaN, 2), c(1, NA, 2), c(Inf, 1, 2), c(1, 2, -Inf))) {
    expect_identical(error_message(.Call("_morvane_robust_noise_variance", bad)),
                     "'data' must contain only finite observations.")
  }
})
