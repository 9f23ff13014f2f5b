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

# The tests' own segment cost of (s, t]: len log(S / len), S the sum of the segment's squares
# ("gaussian_variance") or values ("gamma_rate"), with the mean held at 2^-52 of the series' own
# where it is smaller (a segment of zeros).
brute_scale_cost <- function(x, test) {
  y <- if (test == "gaussian_variance") x^2 else x
  floor <- if (mean(y) > 0) max(mean(y) * .Machine$double.eps, .Machine$double.xmin) else 1
  function(s, t) {
    if (t <= s) return(0)
    len <- t - s
    len * log(max(sum(y[(s + 1):t]) / len, floor))
  }
}
