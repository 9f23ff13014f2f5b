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

# Direct call of the QTM routine with every option named and a default for each; with
# min_length, the routine that takes a minimum segment length.
qtm_call <- function(x, gamma, test = "gaussian_mean", subtests = "both", sigma2 = 1,
                     rho = NA_real_, ar1_profile = FALSE, quantile = 0.5, cost = "auto",
                     r_min = 1L, r_min_frac = 0, calib_a = NA_real_, calib_b = NA_real_,
                     calib_c = NA_real_, literal = FALSE, min_length = NULL) {
  if (!is.null(min_length)) {
    return(.Call("_morvane_QTM_min_length", x, gamma, test, subtests, sigma2, rho, ar1_profile,
                 quantile, cost, r_min, r_min_frac, calib_a, calib_b, calib_c,
                 as.integer(min_length)))
  }
  .Call(if (literal) "_morvane_QTM_literal" else "_morvane_QTM", x, gamma, test, subtests, sigma2,
        rho, ar1_profile, quantile, cost, r_min, r_min_frac, calib_a, calib_b, calib_c)
}

# Residual sum of squares of the segment (s, e] (observations s+1..e), on the plain values or,
# with order 1, on the AR(1) residuals x[j] - rho x[j-1] of observations s+2..e.
brute_segment_cost <- function(x, s, e, order = 0, rho = 0) {
  if (e <= s + order) return(0)
  idx <- (s + order + 1):e
  y <- if (order == 0) x[idx] else x[idx] - rho * x[idx - 1]
  sum((y - mean(y))^2)
}

# Whether the segment (s, e] is admissible under `rule` when `pass(segment)` judges one segment
# of two or more observations.
brute_admissible <- function(x, s, e, rule, pass) {
  if (e - s < 2) return(TRUE)
  judge <- function(a, b) b - a < 2 || pass(x[(a + 1):b])
  switch(rule,
    none = judge(s, e),
    right = all(vapply((s + 2):e, function(k) judge(s, k), TRUE)),
    all(vapply(s:(e - 2), function(a) all(vapply((a + 2):e, function(k) judge(a, k), TRUE)),
               TRUE)))
}

# Every segmentation of x, keeping those whose segments are all admissible: the fewest segments,
# then the least total cost `seg_cost(s, e)` (by default the residual sum of squares). Returns the
# segment ends and the total cost.
brute_segmentation <- function(x, rule, pass, order = 0, rho = 0,
                               seg_cost = function(s, e) brute_segment_cost(x, s, e, order, rho)) {
  n <- length(x)
  adm <- matrix(NA, n + 1, n + 1)
  best <- list(k = Inf, cost = Inf, ends = NULL)
  for (mask in 0:(2^(n - 1) - 1)) {
    cuts <- which(bitwAnd(mask, 2^(0:(max(n - 2, 0)))) > 0)
    cuts <- cuts[cuts < n]
    ends <- c(cuts, n)
    starts <- c(0, cuts)
    ok <- TRUE
    for (i in seq_along(ends)) {
      if (is.na(adm[starts[i] + 1, ends[i] + 1])) {
        adm[starts[i] + 1, ends[i] + 1] <- brute_admissible(x, starts[i], ends[i], rule, pass)
      }
      if (!adm[starts[i] + 1, ends[i] + 1]) { ok <- FALSE; break }
    }
    if (!ok) next
    total <- sum(mapply(seg_cost, starts, ends))
    k <- length(ends)
    if (k < best$k || (k == best$k && total < best$cost - 1e-9)) {
      best <- list(k = k, cost = total, ends = ends)
    }
  }
  best
}

# Every segmentation of 1..n, as the vector of its segment ends (each ending with n).
all_segmentations <- function(n) {
  if (n == 1) return(list(1L))
  inner <- seq_len(n - 1)
  lapply(0:(2^(n - 1) - 1), function(mask) {
    c(inner[bitwAnd(mask, 2^(inner - 1)) > 0], n)
  })
}

# The candidate program of QTM under "both" and "right" written out in plain R, every candidate
# judged by the brute-force statistic `stat` at every step it is judged, and the last segment
# chosen by `seg_cost(s, t)` (by default the residual sum of squares).
literal_candidate_program <- function(x, gamma, rule, stat = brute_max_split,
                                      seg_cost = function(s, t) brute_segment_cost(x, s, t)) {
  n <- length(x)
  judge <- function(s, t) t - s < 2 || stat(x[(s + 1):t]) <= gamma
  cost <- c(0, rep(Inf, n)); count <- c(0, rep(NA, n)); last <- rep(0, n + 1); nb <- numeric(n)
  live <- 0; prefix <- TRUE
  for (t in seq_len(n)) {
    nb[t] <- length(live)
    if (rule == "both") {
      ok <- vapply(live, judge, TRUE, t = t)
      bad <- which(!ok)
      if (length(bad)) live <- live[-seq_len(max(bad))]
      k <- min(count[live + 1]) + 1
      group <- live[count[live + 1] + 1 == k]
    } else {
      if (prefix && judge(0, t)) {
        cost[t + 1] <- seg_cost(0, t); count[t + 1] <- 1; last[t + 1] <- 0
        live <- c(live, t)
        next
      }
      if (prefix) {
        # the replay: a candidate survives when every (s, k], k <= t, passes
        live <- Filter(function(s) all(vapply(s:t, function(k) judge(s, k), TRUE)), live[-1])
        prefix <- FALSE
      } else {
        live <- live[vapply(live, judge, TRUE, t = t)]
      }
      k <- min(count[live + 1]) + 1
      group <- live[count[live + 1] + 1 == k]
    }
    values <- cost[group + 1] + vapply(group, seg_cost, 0, t = t)
    best <- which.min(values)
    cost[t + 1] <- values[best]; count[t + 1] <- k; last[t + 1] <- group[best]
    live <- c(live, t)
  }
  ends <- c(); e <- n
  while (e != 0) { ends <- c(e, ends); e <- last[e + 1] }
  list(changepoints = ends, lastIndexSet = rev(live), nb = nb,
       R = cbind(cost[-1], count[-1], last[-1]))
}
