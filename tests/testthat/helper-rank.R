# Plain-R statistics of the quantile, variance, rank-sum and median tests, each from its
# definition, for segments of two or more observations.

# Value of 0-based rank r among the sorted observations.
sorted_at <- function(x, r) sort(x)[r + 1]

# P-squared estimate of the p-quantile after feeding x in order: the nearest-rank order statistic
# up to five observations, then the middle of five markers moved by parabolic predictions.
p2_estimate <- function(x, p) {
  m <- length(x)
  if (m <= 5) return(sorted_at(x, floor((m - 1) * p + 0.5)))
  q <- sort(x[1:5])
  pos <- 0:4
  want <- c(0, 2 * p, 4 * p, 2 + 2 * p, 4)
  step <- c(0, p / 2, p, (1 + p) / 2, 1)
  for (v in x[-(1:5)]) {
    k <- max(1, sum(q[1:4] <= v))  # markers k+1..5 (1-based) lie above v
    if (v < q[1]) q[1] <- v
    if (v >= q[5]) q[5] <- v
    pos[(k + 1):5] <- pos[(k + 1):5] + 1
    want <- want + step
    for (i in 2:4) {
      d <- want[i] - pos[i]
      s <- if (d >= 1 && pos[i + 1] - pos[i] > 1) 1 else if (d <= -1 && pos[i - 1] - pos[i] < -1) -1 else 0
      if (s == 0) next
      par <- q[i] + s / (pos[i + 1] - pos[i - 1]) *
        ((pos[i] - pos[i - 1] + s) * (q[i + 1] - q[i]) / (pos[i + 1] - pos[i]) +
           (pos[i + 1] - pos[i] - s) * (q[i] - q[i - 1]) / (pos[i] - pos[i - 1]))
      q[i] <- if (q[i - 1] < par && par < q[i + 1]) par else
        q[i] + s * (q[i + s] - q[i]) / (pos[i + s] - pos[i])
      pos[i] <- pos[i] + s
    }
  }
  q[3]
}

# Largest |U - n_L n_R / 2| over the splits, U counting (left > right) pairs, ties one half.
wilcoxon_oracle <- function(x) {
  m <- length(x)
  max(vapply(seq_len(m - 1), function(i) {
    l <- x[1:i]
    r <- x[(i + 1):m]
    abs(sum(outer(l, r, ">")) + 0.5 * sum(outer(l, r, "==")) - i * (m - i) / 2)
  }, 0))
}

# Largest Pearson chi-square (no continuity correction) over the splits of the 2x2 table of side
# by below/above the upper median, observations equal to the median left out.
mood_oracle <- function(x) {
  m <- length(x)
  med <- sort(x)[floor(m / 2) + 1]
  keep <- x != med
  best <- 0
  for (i in seq_len(m - 1)) {
    side <- factor((seq_len(m) <= i)[keep], c(TRUE, FALSE))
    below <- factor(x[keep] < med, c(TRUE, FALSE))
    tab <- table(side, below)
    if (any(rowSums(tab) == 0) || any(colSums(tab) == 0)) next
    best <- max(best, suppressWarnings(stats::chisq.test(tab, correct = FALSE)$statistic))
  }
  unname(best)
}

rank_oracles <- list(
  quantile = function(x, tau) p2_estimate(x, 1 - tau) - p2_estimate(x, tau),
  quantileExact = function(x, tau) {
    a <- length(x) - 1
    sorted_at(x, floor((1 - tau) * a)) - sorted_at(x, floor(tau * a))
  },
  varCost = function(x, tau) mean((x - mean(x))^2),
  WilcoxonCost = function(x, tau) wilcoxon_oracle(x),
  MedianMoodCost = function(x, tau) mood_oracle(x)
)

# Memoised statistic of every segment of x, keyed by its observations.
segment_statistic <- function(stat) {
  cache <- new.env()
  function(seg) {
    key <- paste(seg, collapse = ",")
    if (is.null(cache[[key]])) cache[[key]] <- stat(seg)
    cache[[key]]
  }
}
