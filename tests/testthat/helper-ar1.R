# Plain-R oracles for the AR(1) mean-change tests.

# Least-squares fit of one mean change under AR(1) noise, written in observations: for every
# transition i = 2..m-1 (observations 1..i have mean u, the rest mean v; m = length(x) - 1
# residuals x[j+1] - rho x[j]), the residual sum of squares of the two-mean fit, and the
# one-mean fit for rss0. Returns the statistic, both sums, the best i and the gap between the
# best and the second best sum (NA when there is one transition).
ar1_oracle <- function(x, rho, sigma2 = 1, profile = FALSE) {
  n <- length(x)
  if (n <= 3) return(list(stat = 0, rss0 = 0, rss1 = 0, tau = NA_integer_, gap = NA_real_))
  m <- n - 1
  r <- x[-1] - rho * x[-n]
  rss <- function(design) sum(lm.fit(design, r)$residuals^2)
  rss0 <- rss(matrix(1 - rho, m, 1))
  fits <- vapply(2:(m - 1), function(i) {
    mean_u <- seq_len(n) <= i # observation k has mean u
    obs_u <- as.numeric(mean_u)
    rss(cbind(obs_u[-1] - rho * obs_u[-n], (1 - obs_u[-1]) - rho * (1 - obs_u[-n])))
  }, 0)
  rss1 <- min(fits)
  stat <- if (profile) m * log(rss0 / rss1) else (rss0 - rss1) / sigma2
  gap <- if (length(fits) > 1) diff(sort(fits))[1] else NA_real_
  list(stat = max(stat, 0), rss0 = rss0, rss1 = rss1, tau = which.min(fits) + 1L, gap = gap)
}

# AR(1) noise with a few mean steps.
ar1_data <- function(n, rho, jumps = 0) {
  noise <- as.numeric(stats::filter(rnorm(n), rho, method = "recursive"))
  level <- cumsum(seq_len(n) %in% sample(2:n, jumps) * sample(c(-3, 3), n, TRUE))
  round(noise + level, 3)
}

# Memoised segment judge for brute_segmentation, so that each segment is fitted once.
ar1_pass <- function(rho, sigma2, profile, gamma) {
  seen <- new.env()
  function(seg) {
    key <- paste(seg, collapse = ",")
    if (is.null(seen[[key]])) seen[[key]] <- ar1_oracle(seg, rho, sigma2, profile)$stat <= gamma
    seen[[key]]
  }
}

# Every statistic the brute force will judge: all segments of x of four or more observations.
ar1_all_stats <- function(x, rho, sigma2, profile) {
  n <- length(x)
  out <- numeric(0)
  for (s in seq_len(n)) for (e in seq_len(n)) {
    if (e - s >= 3) out <- c(out, ar1_oracle(x[s:e], rho, sigma2, profile)$stat)
  }
  out
}
