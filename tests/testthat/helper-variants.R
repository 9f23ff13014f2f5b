# Plain-R oracles for the Gaussian-mean variants. Each judge takes a segment and gamma and returns
# a margin: the segment passes when the margin is >= 0, and Inf means it is too short to test.
# Statistics are evaluated from plain means over every split, with no prefix sums or hulls.

# Left mean minus right mean at every split i = 1..n-1.
split_mean_differences <- function(seg) {
  n <- length(seg)
  vapply(seq_len(n - 1), function(i) mean(seg[1:i]) - mean(seg[(i + 1):n]), 0)
}

# Squared two-sample CUSUM C_i = i (n - i) / n D_i^2 at every split.
split_cusums <- function(seg) {
  n <- length(seg)
  i <- seq_len(n - 1)
  i * (n - i) / n * split_mean_differences(seg)^2
}

penalised_scan_judge <- function(sigma2, beta = 1, nu = 0, N = NULL) {
  function(seg, gamma) {
    n <- length(seg)
    if (n <= 1) return(Inf)
    i <- seq_len(n - 1)
    series <- if (is.null(N)) n else N
    pen <- sqrt(2 * (beta * log(n / pmin(i, n - i)) + 1 + nu * log(series / n)))
    gamma - max(sqrt(split_cusums(seg)) / sqrt(sigma2) - pen)
  }
}

rmin_judge <- function(sigma2, r_min, r_min_frac) {
  function(seg, gamma) {
    n <- length(seg)
    m <- if (r_min_frac <= 0) r_min else max(ceiling(r_min_frac * n), r_min)
    if (n < 2 * m) return(Inf)
    gamma - max(split_cusums(seg)[m:(n - m)] / sigma2)
  }
}

focus_lil_judge <- function(sigma2) {
  function(seg, gamma) {
    n <- length(seg)
    if (n < 2) return(Inf)
    L <- max(n / ceiling(sqrt(n)), floor(sqrt(n)))
    gamma - (max(split_cusums(seg)) / sigma2 - 8 * log1p(log(L)))
  }
}

# sqrt(T) <= gamma + sqrt(q): a negative right-hand side passes nothing.
shifted_root_margin <- function(t, gamma, q) {
  if (q < 0) return(-Inf)
  gamma + sqrt(q) - sqrt(t)
}

length_only_judge <- function(sigma2, N) {
  function(seg, gamma) {
    n <- length(seg)
    shifted_root_margin(max(0, split_cusums(seg)) / sigma2, gamma, 2 * log(exp(1) * N / n))
  }
}

calibrated_judge <- function(sigma2, a, b, c) {
  function(seg, gamma) {
    n <- length(seg)
    if (n <= 9) return(Inf)
    gamma - (max(split_cusums(seg)) / sigma2 - (a * log(n) + b * log(log(n)) + c))
  }
}

middle_cusum <- function(seg, sigma2) split_cusums(seg)[length(seg) %/% 2] / sigma2

mosum_judge <- function(sigma2) {
  function(seg, gamma) {
    if (length(seg) < 20) return(Inf)
    gamma - middle_cusum(seg, sigma2)
  }
}

mosum_adaptive_judge <- function(sigma2) {
  function(seg, gamma) {
    n <- length(seg)
    if (n < 20) return(Inf)
    shifted_root_margin(middle_cusum(seg, sigma2), gamma, 2 * log(log(n / 20) + exp(1)))
  }
}

mosum_sqrt_judge <- function(sigma2, alpha = 0.01) {
  function(seg, gamma) {
    n <- length(seg)
    w <- max(floor(sqrt(n)), 2)
    if (n < 2 * w) return(Inf)
    v <- vapply(w:(n - w), function(i)
      (sum(seg[(i + 1):(i + w)]) - sum(seg[(i - w + 1):i])) / sqrt(2 * w * sigma2), 0)
    lambda <- log(n / w)
    B <- 2 * lambda + 0.5 * log(lambda) + log(3 / 2) - log(sqrt(pi))
    crit <- (B - log(-0.5 * log(1 - alpha))) / sqrt(2 * lambda)
    gamma - (max(v^2) - crit^2)
  }
}

# Fewest segments, then least cost, when a segment is admissible exactly when every sub-segment of
# two or more observations passes `judge` (the rule "both"). A plain dynamic program over every
# (start, end) pair; also returns the smallest |margin| met, to skip cases decided by rounding.
both_rule_segmentation <- function(x, gamma, judge) {
  n <- length(x)
  ok <- matrix(TRUE, n + 1, n + 1)  # ok[s + 1, e + 1]: every sub-segment of (s, e] passes
  closest <- Inf
  for (len in seq_len(n)[-1]) {
    for (s in 0:(n - len)) {
      e <- s + len
      margin <- judge(x[(s + 1):e], gamma)
      closest <- min(closest, abs(margin))
      ok[s + 1, e + 1] <- margin >= 0 && ok[s + 2, e + 1] && ok[s + 1, e]
    }
  }
  k <- c(0, rep(Inf, n))
  cost <- c(0, rep(Inf, n))
  last <- integer(n + 1)
  for (e in seq_len(n)) {
    for (s in 0:(e - 1)) {
      if (!ok[s + 1, e + 1]) next
      kk <- k[s + 1] + 1
      cc <- cost[s + 1] + brute_segment_cost(x, s, e)
      if (kk < k[e + 1] || (kk == k[e + 1] && cc < cost[e + 1])) {
        k[e + 1] <- kk
        cost[e + 1] <- cc
        last[e + 1] <- s
      }
    }
  }
  ends <- integer(0)
  e <- n
  while (e > 0) {
    ends <- c(e, ends)
    e <- last[e + 1]
  }
  list(k = k[n + 1], cost = cost[n + 1], ends = ends, closest = closest)
}
