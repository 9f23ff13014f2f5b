# Plain-R oracles for the classical segmentations (optimal partitioning, PELT, segment
# neighbourhood) of a unit-variance Gaussian mean-change series.

# Prefix sums accumulated in double precision left to right (cumsum accumulates in long double).
prefix_sum <- function(x) c(0, Reduce(`+`, x, accumulate = TRUE))

# Residual sum of squares of x about its mean.
rss <- function(x) sum((x - mean(x))^2)

# Optimal partitioning by the textbook recursion, vectorised over the last-segment start k:
# F(j) = min_k (Q(j) - Q(k) + F(k)) - (S(j) - S(k))^2 / (j - k) + beta, first k on ties. With
# tol > 0, values within tol * (Q(j) + |least|) of the least count as ties.
oracle_op <- function(x, beta, tol = 0) {
  n <- length(x)
  S <- prefix_sum(x)
  Q <- prefix_sum(x * x)
  F <- c(-beta, rep(Inf, n))   # F[j + 1] holds F(j)
  last <- integer(n + 1)
  for (j in seq_len(n)) {
    k <- 0:(j - 1)
    v <- (Q[j + 1] - Q[k + 1] + F[k + 1]) - (S[j + 1] - S[k + 1])^2 / (j - k) + beta
    first <- which(v <= min(v) + tol * (Q[j + 1] + abs(min(v))))[1]
    F[j + 1] <- v[first]
    last[j + 1] <- k[first]
  }
  ends <- integer(0)
  a <- last[n + 1]
  while (a != 0) {
    ends <- c(a, ends)
    a <- last[a + 1]
  }
  list(changepoints = c(ends, n), costQ = F[-1])
}

# PELT by its definition, on the same values as oracle_op: after step t keep the candidates
# whose value is at most F(t) + beta, then add t. Returns the final set newest first and the
# number of candidates evaluated at each step.
oracle_pelt_sets <- function(x, beta) {
  n <- length(x)
  S <- prefix_sum(x)
  Q <- prefix_sum(x * x)
  F <- c(-beta, rep(Inf, n))
  R <- 0
  nb <- numeric(n)
  for (t in seq_len(n)) {
    v <- (Q[t + 1] - Q[R + 1] + F[R + 1]) - (S[t + 1] - S[R + 1])^2 / (t - R) + beta
    F[t + 1] <- min(v)
    nb[t] <- length(R)
    R <- c(R[v <= F[t + 1] + beta], t)
  }
  list(lastIndexSet = rev(as.numeric(R)), nb = nb)
}

# Segment neighbourhood by the recursion over the end l of the second-to-last segment: the cost
# matrix (rows are prefix lengths 0..n, column c holds c segments) and, for each number of
# segments, the segment ends of the optimum (first l on ties; zeros where none exists).
oracle_sn <- function(x, K) {
  n <- length(x)
  S <- prefix_sum(x)
  Q <- prefix_sum(x * x)
  C <- matrix(Inf, n + 1, K)
  L <- matrix(0L, n + 1, K)
  if (n >= 1) C[2:(n + 1), 1] <- Q[-1] - S[-1]^2 / seq_len(n)
  for (c in seq_len(K - 1)) {
    for (k in seq_len(n)) {
      if (k < c + 1) next
      l <- c:(k - 1)
      v <- (Q[k + 1] - Q[l + 1] + C[l + 1, c]) - (S[k + 1] - S[l + 1])^2 / (k - l)
      C[k + 1, c + 1] <- min(v)
      L[k + 1, c + 1] <- l[which.min(v)]
    }
  }
  ends <- lapply(seq_len(K), function(c) {
    e <- integer(c)
    e[c] <- n
    for (d in seq_len(c - 1)) e[c - d] <- L[e[c - d + 1] + 1, c - d + 1]
    e
  })
  list(changepoints = ends, costQ = C)
}

# Total RSS of x cut at the given segment ends.
segmentation_rss <- function(x, ends) {
  starts <- c(1, head(ends, -1) + 1)
  sum(mapply(function(a, b) rss(x[a:b]), starts, ends))
}
