# The Gaussian mean test under "both" and "right" runs on a pruned engine that must return what
# the candidate program returns. Oracle: literal_candidate_program (helper-oracles.R).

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
