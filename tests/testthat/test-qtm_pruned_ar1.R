# "AR1" (variance given), "AR1Profile" (variance profiled out) and "AR1Focus" under "both" and
# "right" run on a pruned engine that must return what the candidate program returns. Oracle for
# the exact tests: the candidate program written out in plain R, every segment judged by the
# least-squares AR(1) fit of helper-ar1.R. The pruned FOCuS
# test is compared with its literal program by the C++ unit tests; here it must admit every segment
# that the exact test admits (its statistic is never larger), so it never needs more segments.

ar1_program <- function(x, gamma, rho, sigma2, rule, profile) {
  n <- length(x)
  judge <- ar1_pass(rho, sigma2, profile, gamma)
  ok <- function(s, t) t - s < 2 || judge(x[(s + 1):t])
  right_ok <- function(s, t) all(vapply(s:t, function(k) ok(s, k), TRUE))
  cost <- c(0, rep(Inf, n)); count <- c(0, rep(NA, n)); last <- rep(0, n + 1); nb <- numeric(n)
  live <- 0
  prefix <- rule == "right"
  for (t in seq_len(n)) {
    nb[t] <- length(live)
    if (prefix) {
      # the whole prefix while it passes; at its first failure every other candidate is replayed
      if (ok(0, t)) {
        cost[t + 1] <- brute_segment_cost(x, 0, t); count[t + 1] <- 1; last[t + 1] <- 0
        live <- c(live, t)
        next
      }
      prefix <- FALSE
      live <- Filter(function(s) right_ok(s, t), live[-1])
    }
    if (rule == "right") {
      live <- Filter(function(s) ok(s, t), live)
    } else {
      # from the newest candidate back to the first failure, which dies with every older one
      for (i in rev(seq_along(live))) {
        if (!ok(live[i], t)) {
          live <- live[-seq_len(i)]
          break
        }
      }
    }
    k <- min(count[live + 1]) + 1
    group <- live[count[live + 1] + 1 == k]
    values <- cost[group + 1] + vapply(group, function(s) brute_segment_cost(x, s, t), 0)
    best <- which.min(values)
    cost[t + 1] <- values[best]; count[t + 1] <- k; last[t + 1] <- group[best]
    live <- c(live, t)
  }
  ends <- c(); e <- n
  while (e != 0) { ends <- c(e, ends); e <- last[e + 1] }
  list(changepoints = ends, lastIndexSet = rev(live), nb = nb, R = cbind(cost[-1], count[-1], last[-1]))
}

test_that("AR1 and AR1Profile under both and right agree with the candidate program", {
  set.seed(171)
  for (rep in 1:120) {
    rule <- c("both", "right")[rep %% 2 + 1]
    test <- c("AR1", "AR1Profile")[(rep - 1) %/% 60 + 1]
    n <- sample(c(1:6, 12, 20, 28), 1)
    rho <- c(-0.9, -0.3, 0, 0.5, 0.8, 0.95)[rep %% 6 + 1]
    x <- ar1_data(n, rho, jumps = if (n > 4) rep %% 3 else 0)
    if (rep %% 7 == 0 && n > 2) x[2] <- x[2] + 25  # an outlier
    # ties (integers) for "AR1" only: under "AR1Profile" they make exact fits, whose statistic
    # (0 / 0 or a tiny rss1) and whose tied costs this oracle's rounding does not reproduce; the
    # C++ unit tests compare such series with the literal program itself
    if (rep %% 5 == 0 && test == "AR1") x <- round(x)
    gamma <- c(0.3, 1, 2, 4, 10)[rep %% 5 + 1] * log(n + 1)
    sigma2 <- c(1, 0.5, 2)[rep %% 3 + 1]
    got <- qtm_call(x, gamma, test = test, subtests = rule, sigma2 = sigma2, rho = rho,
                    cost = "gaussian")
    want <- ar1_program(x, gamma, rho, sigma2, rule, profile = test == "AR1Profile")
    info <- sprintf("%s %s, rep %d, n %d, rho %g, gamma %g", test, rule, rep, n, rho, gamma)
    expect_identical(got$changepoints, as.numeric(want$changepoints), info = info)
    expect_identical(got$lastIndexSet, as.numeric(want$lastIndexSet), info = info)
    expect_identical(got$nb, want$nb, info = info)
    expect_identical(got$R[, 2:3], unname(want$R[, 2:3]), info = info)
    expect_equal(got$R[, 1], unname(want$R[, 1]), tolerance = 1e-9, info = info)
  }
})

test_that("AR1Focus never needs more segments than AR1, on long series as on short", {
  set.seed(172)
  for (rep in 1:24) {
    rule <- c("both", "right")[(rep - 1) %/% 12 + 1]
    n <- c(30, 200, 3000)[rep %% 3 + 1]
    rho <- c(-0.6, 0.2, 0.7, 0.95)[rep %% 4 + 1]
    x <- ar1_data(n, rho, jumps = rep %% 4)
    gamma <- c(1, 3, 6)[rep %% 3 + 1] * log(n)
    exact <- qtm_call(x, gamma, test = "AR1", subtests = rule, rho = rho)
    focus <- qtm_call(x, gamma, test = "AR1Focus", subtests = rule, rho = rho)
    info <- sprintf("%s, rep %d, n %d, rho %g", rule, rep, n, rho)
    expect_true(all(focus$R[, 2] <= exact$R[, 2]), info = info)
  }
})

test_that("a long change-free AR(1) series is one segment, with an offset or without", {
  set.seed(173)
  x <- ar1_data(2e4, 0.6)
  for (test in c("AR1", "AR1Focus")) for (rule in c("both", "right")) {
    fit <- qtm_call(x, 4 * log(2e4), test = test, subtests = rule, rho = 0.6)
    expect_identical(fit$changepoints, 2e4)
    shifted <- qtm_call(x + 1e4, 4 * log(2e4), test = test, subtests = rule, rho = 0.6)
    expect_identical(shifted[c("changepoints", "lastIndexSet", "nb")],
                     fit[c("changepoints", "lastIndexSet", "nb")])
  }
})

test_that("long segments with a slow drift, many statistics near the threshold, match the literal program", {
  set.seed(174)
  for (rep in 1:12) {
    test <- c("AR1", "AR1Profile", "AR1Focus")[rep %% 3 + 1]
    rule <- c("both", "right")[(rep - 1) %/% 6 + 1]
    n <- c(500, 1100)[rep %% 2 + 1]
    rho <- c(0, 0.5)[(rep - 1) %/% 3 %% 2 + 1]
    # the drift lifts the statistic of the long segments towards the threshold, slowly
    x <- ar1_data(n, rho) + c(0.5, 1.5)[rep %% 2 + 1] * seq_len(n) / n
    gamma <- c(1.5, 2.5, 4)[(rep - 1) %/% 2 %% 3 + 1] * log(n)
    info <- sprintf("%s %s, rep %d, n %d, rho %g, gamma %g", test, rule, rep, n, rho, gamma)
    got <- qtm_call(x, gamma, test = test, subtests = rule, rho = rho)
    want <- qtm_call(x, gamma, test = test, subtests = rule, rho = rho, literal = TRUE)
    expect_identical(got, want, info = info)
  }
})
