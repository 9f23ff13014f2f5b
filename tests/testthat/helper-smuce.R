# Plain-R oracles of the dyadic-band procedure, the multiscale-constrained segmentations and the
# segmentation with an R test function.

# Number of dyadic length bands of a series of n observations, and the band (0-based) of a
# segment of m observations: the longest segments in band 0, the shortest in the last band.
brute_band_count <- function(n) if (n < 4) 1 else floor(log2(n))
brute_band <- function(m, n) {
  B <- brute_band_count(n)
  if (n < 4 || m > n %/% 2) return(0)
  j <- seq_len(B - 1)
  max(j[floor(n / 2^j) >= m])
}

# Every segment end of a segmentation given by its ends, as (start, end] pairs.
segment_bounds <- function(ends) list(starts = c(0, head(ends, -1)), ends = ends)

# Level bounds of the observations x[a..b] (1-based, inclusive): the intersection over every
# sub-interval (only those of power-of-two length with `dyadic`) of
# mean +- (sqrt(2 (log(n / len) + 1)) + q) sqrt(sigma2 / len), with n the whole series' length.
smuce_bounds <- function(x, a, b, q, sigma2, dyadic) {
  n <- length(x)
  lo <- -Inf
  hi <- Inf
  for (i in a:b) for (j in i:b) {
    len <- j - i + 1
    if (dyadic && bitwAnd(len, len - 1) != 0) next
    w <- (sqrt(2 * (log(n / len) + 1)) + q) * sqrt(sigma2 / len)
    m <- mean(x[i:j])
    lo <- max(lo, m - w)
    hi <- min(hi, m + w)
  }
  c(lo, hi)
}

# Scores one segmentation: whether every segment admits a level, the constrained cost (the RSS
# around the admissible level closest to each segment mean, over sigma2), and how close the
# feasibility decisions came to a tie.
smuce_score <- function(x, ends, q, sigma2, dyadic) {
  sb <- segment_bounds(ends)
  cost <- 0
  margin <- Inf
  for (i in seq_along(ends)) {
    idx <- (sb$starts[i] + 1):sb$ends[i]
    b <- smuce_bounds(x, min(idx), max(idx), q, sigma2, dyadic)
    margin <- min(margin, abs(b[2] - b[1]))
    if (b[1] > b[2]) return(list(ok = FALSE, cost = Inf, margin = margin))
    level <- min(b[2], max(b[1], mean(x[idx])))
    cost <- cost + sum((x[idx] - level)^2) / sigma2
  }
  list(ok = TRUE, cost = cost, margin = margin)
}

# The admissible segmentations with the fewest segments and, among them, the least constrained
# cost. Returns the fewest count, the least cost and the smallest feasibility margin seen.
brute_smuce <- function(x, q, sigma2, dyadic) {
  best <- list(k = Inf, cost = Inf, margin = Inf)
  for (ends in all_segmentations(length(x))) {
    s <- smuce_score(x, ends, q, sigma2, dyadic)
    best$margin <- min(best$margin, s$margin)
    if (!s$ok) next
    k <- length(ends)
    if (k < best$k || (k == best$k && s$cost < best$cost)) {
      best$k <- k
      best$cost <- s$cost
    }
  }
  best
}

# Direct calls of the routines of this family.
dyadic_call <- function(x, gamma) .Call("_morvane_QTM_both_dyadic", x, gamma)
smuce_call <- function(x, q, sigma2, dyadic = FALSE) {
  .Call(if (dyadic) "_morvane_qtm_smuce_dyadic_cpp" else "_morvane_qtm_smuce_cpp", x, q, sigma2)
}
qtm0_call <- function(x, gamma, test_fn, subtests = "both", use_pruning = FALSE) {
  .Call("_morvane_qtm0", x, gamma, test_fn, subtests, use_pruning)
}

# A short series with a change of 3 somewhere and random band thresholds, with `pass` judging a
# segment against the threshold of its band; NULL when some decision lies within rounding of a
# threshold, where it is not informative.
dyadic_case <- function(n) {
  x <- round(rnorm(n) + 3 * (seq_len(n) > sample(0:n, 1)), 2)
  gamma <- runif(brute_band_count(n), 0.2, 6)
  threshold <- function(seg) gamma[brute_band(length(seg), n) + 1]
  stats <- unlist(lapply(seq_len(n), function(s) lapply(s:n, function(e)
    if (e > s) brute_max_split(x[s:e]) - threshold(x[s:e]))))
  if (length(stats) && min(abs(stats)) < 1e-7) return(NULL)
  list(x = x, gamma = gamma, pass = function(seg) brute_max_split(seg) <= threshold(seg))
}
