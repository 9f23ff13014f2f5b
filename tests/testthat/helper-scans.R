# Plain-R oracles of the penalised CUSUM scans and of the queue segmentations.

# Largest scan value over the splits of one segment, straight from the definitions, with z the
# standardised difference of the left and right means and N the normalising length:
# "verzelen": (k(m-k)/m) z^2/4 - 2 log(N m/(k(m-k)));
# "sharp":    |z| sqrt(k(m-k)/m) - sqrt(2 log(N m/(k(m-k)))).
brute_scan_segment <- function(seg, sigma2, N, kind) {
  m <- length(seg)
  if (m < 2) return(-Inf)
  k <- seq_len(m - 1)
  z <- (cumsum(seg)[k] / k - rev(cumsum(rev(seg)))[k + 1] / (m - k)) / sqrt(sigma2)
  w <- k * (m - k) / m
  pen <- log(N * m / (k * (m - k)))
  max(if (kind == "verzelen") w * z^2 / 4 - 2 * pen else abs(z) * sqrt(w) - sqrt(2 * pen))
}

# Every segment of x and every split: the whole-series statistic.
brute_scan <- function(x, sigma2, N, kind) {
  n <- length(x)
  best <- -Inf
  for (s in seq_len(n - 1)) {
    for (e in (s + 1):n) best <- max(best, brute_scan_segment(x[s:e], sigma2, N, kind))
  }
  best
}

# The fewest-segment, least-cost segmentation in which a segment (s, e] is admissible when every
# sub-segment (a, b] of two or more observations passes `pass(a, b)`, by dynamic programming over
# an admissibility table (a longer segment is inadmissible as soon as a shorter one with the same
# end is). Returns the segment ends, the last-start table and the cost table of positions 1..n.
dp_segmentation <- function(x, pass) {
  n <- length(x)
  cx <- x - mean(x)
  p1 <- c(0, cumsum(cx))
  p2 <- c(0, cumsum(cx^2))
  seg_cost <- function(s, e) max(0, p2[e + 1] - p2[s + 1] - (p1[e + 1] - p1[s + 1])^2 / (e - s))
  adm <- matrix(FALSE, n + 1, n + 1)  # adm[s + 1, e + 1]
  count <- c(0, rep(Inf, n))
  cost <- c(0, rep(Inf, n))
  last <- integer(n)
  for (e in 1:n) {
    for (s in (e - 1):0) {
      adm[s + 1, e + 1] <- e - s < 2 ||
        (adm[s + 2, e + 1] && adm[s + 1, e] && pass(s, e))
      if (!adm[s + 1, e + 1]) break
    }
    for (s in 0:(e - 1)) {
      if (!adm[s + 1, e + 1]) next
      k <- count[s + 1] + 1
      v <- cost[s + 1] + seg_cost(s, e)
      if (k < count[e + 1] || (k == count[e + 1] && v < cost[e + 1])) {
        count[e + 1] <- k
        cost[e + 1] <- v
        last[e] <- s
      }
    }
  }
  ends <- integer(0)
  e <- n
  while (e != 0) {
    ends <- c(e, ends)
    e <- last[e]
  }
  list(ends = ends, last = last, cost = cost[-1], count = count[-1])
}
