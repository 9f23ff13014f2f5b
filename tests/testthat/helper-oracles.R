# Plain-R oracles shared by the tests.

# Largest two-sample split gain s^2/k + (S-s)^2/(n-k) - S^2/n over every split of x (0 if none).
brute_max_split <- function(x) {
  n <- length(x)
  if (n < 2) return(0)
  S <- sum(x)
  s <- cumsum(x)[-n]
  k <- seq_len(n - 1)
  max(0, s^2 / k + (S - s)^2 / (n - k) - S^2 / n)
}
