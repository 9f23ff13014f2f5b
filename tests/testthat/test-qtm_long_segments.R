# The Gaussian mean test under "both" and "right" runs on a pruned engine that must return what
# the candidate program returns. Oracle: the candidate program written out in plain R, every
# candidate judged by the brute-force split statistic at every step it is judged.

literal_candidate_program <- function(x, gamma, rule, stat = brute_max_split) {
  n <- length(x)
  judge <- function(s, t) t - s < 2 || stat(x[(s + 1):t]) <= gamma
  seg_cost <- function(s, t) brute_segment_cost(x, s, t)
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

test_that("qtm under both and right agrees with the candidate program on random series", {
  set.seed(42)
  for (rep in 1:40) {
    n <- sample(c(2:12, 20, 30, 45), 1)
    shift <- if (rep %% 3 == 0) 0 else 4 * (seq_len(n) > n / 2)
    # (exact ties between segment costs, which the engines break by their own rounding, are
    # compared bit for bit by the C++ unit tests)
    x <- round(rnorm(n) + shift, 6) + 1e3 * (rep %% 5 == 0)
    gamma <- c(0.5, 2, 4, 8)[rep %% 4 + 1] * log(n + 1)
    for (rule in c("both", "right")) {
      got <- qtm_call(x, gamma, subtests = rule)
      want <- literal_candidate_program(x, gamma, rule)
      info <- sprintf("rep %d, rule %s", rep, rule)
      expect_identical(got$changepoints, as.numeric(want$changepoints), info = info)
      expect_identical(got$lastIndexSet, as.numeric(want$lastIndexSet), info = info)
      expect_identical(got$nb, want$nb, info = info)
      expect_identical(got$R[, 2:3], unname(want$R[, 2:3]), info = info)
      expect_equal(got$R[, 1], unname(want$R[, 1]), tolerance = 1e-9, info = info)
    }
  }
})

test_that("qtm on a long change-free series is one segment and an offset changes nothing", {
  set.seed(7)
  x <- rnorm(2e4)
  fit <- qtm_call(x, 4 * log(2e4))
  expect_identical(fit$changepoints, 2e4)
  shifted <- qtm_call(x + 1e6, 4 * log(2e4))
  expect_identical(shifted$changepoints, fit$changepoints)
  expect_identical(shifted$nb, fit$nb)
})

# The scale tests run on the same pruned engine; the segment counts, the live sets and their
# sizes do not depend on the segment cost, so they are compared alone.
test_that("the scale tests under both and right agree with the candidate program", {
  set.seed(43)
  for (test in names(gamma_test_statistic)) {
    for (rep in 1:16) {
      n <- sample(c(2:10, 25, 40), 1)
      scale <- if (rep %% 3 == 0) 1 else ifelse(seq_len(n) > n / 2, 6, 1)
      x <- if (test == "gamma_rate") rexp(n) * scale else rnorm(n) * sqrt(scale)
      if (rep %% 4 == 0) x <- round(x, 1) + (test == "gamma_rate") * 0.1
      gamma <- c(0.5, 1, 2, 4)[rep %% 4 + 1] * log(n + 1)
      for (rule in c("both", "right")) {
        got <- qtm_call(x, gamma, test = test, subtests = rule)
        want <- literal_candidate_program(x, gamma, rule, gamma_test_statistic[[test]])
        info <- sprintf("%s rep %d, rule %s", test, rep, rule)
        expect_identical(got$lastIndexSet, as.numeric(want$lastIndexSet), info = info)
        expect_identical(got$nb, want$nb, info = info)
        expect_identical(got$R[, 2], unname(want$R[, 2]), info = info)
      }
    }
  }
})
