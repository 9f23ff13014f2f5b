# Plain-R oracle for the gamma-rate and Gaussian-variance tests.

# Generalised log-likelihood ratio of one change of scale in exponential data y: the best
# two-scale fit against one scale, scanned over every change position (0 below two values).
# The maximised log-likelihood of m values summing to s is -m log(s / m) - m.
brute_gamma_glr <- function(y) {
  n <- length(y)
  if (n < 2) return(0)
  profile <- function(s, m) -m * log(s / m) - m
  cs <- cumsum(y)
  k <- seq_len(n - 1)
  max(profile(cs[k], k) + profile(cs[n] - cs[k], n - k) - profile(cs[n], n))
}

# The statistic each test computes on a segment.
gamma_test_statistic <- list(
  gamma_rate = function(seg) brute_gamma_glr(seg),
  gaussian_variance = function(seg) brute_gamma_glr(seg^2)
)
