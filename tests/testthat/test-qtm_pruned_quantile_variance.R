# "quantileExact" and "varCost" under "both" and "right" run on pruned engines that must return
# the literal candidate program's whole result. Reference: the same call on the literal program.

pruned_cases <- expand.grid(test = c("quantileExact", "varCost"), rule = c("both", "right"),
                            shape = c("noise", "mean shifts", "scale shifts", "ties", "outliers"),
                            stringsAsFactors = FALSE)

# Series of length n in the named shape; "ties" are small integers, whose spreads and variances
# often equal an integer gamma exactly.
pruned_series <- function(n, shape) {
  switch(shape,
    noise = rnorm(n),
    `mean shifts` = rnorm(n) + rnorm(5, sd = 2)[ceiling(seq_len(n) * 5 / n)],
    `scale shifts` = rnorm(n) * exp(rnorm(4))[ceiling(seq_len(n) * 4 / n)],
    ties = as.numeric(sample(0:4, n, TRUE)),
    outliers = rnorm(n) + ifelse(seq_len(n) %% 23 == 5, 12, 0))
}

expect_literal_result <- function(x, gamma, test, rule, quantile, info) {
  got <- qtm_call(x, gamma, test = test, subtests = rule, quantile = quantile)
  want <- qtm_call(x, gamma, test = test, subtests = rule, quantile = quantile, literal = TRUE)
  expect_identical(got, want, info = info)
}

test_that("quantileExact and varCost return the literal program's result on random series", {
  set.seed(3701)
  for (i in seq_len(nrow(pruned_cases))) {
    cs <- pruned_cases[i, ]
    for (rep in 1:12) {
      n <- sample(c(1:6, 30, 150, 600), 1)
      x <- pruned_series(n, cs$shape)
      gamma <- c(0.5, 1, 2, 3, 6, 12)[rep %% 6 + 1]
      quantile <- c(0.25, 0.1, 0.5, 0.4)[rep %% 4 + 1]
      expect_literal_result(x, gamma, cs$test, cs$rule, quantile,
                            sprintf("%s %s %s, rep %d, n %d", cs$test, cs$rule, cs$shape, rep, n))
    }
  }
})

test_that("the pruned results stay literal on long series and at extreme scales", {
  set.seed(3702)
  # long stretches, where the bounds settle whole groups of candidates; then the same series
  # scaled towards subnormal squares and towards overflow, with gamma scaled alike
  for (test in c("quantileExact", "varCost")) for (rule in c("both", "right")) {
    x <- rnorm(4000) + 2 * (seq_len(4000) > 2500)
    gamma <- if (test == "varCost") c(both = 12, right = 2.5)[[rule]] else c(both = 8, right = 3)[[rule]]
    expect_literal_result(x, gamma, test, rule, 0.25, paste(test, rule, "long"))
    for (k in c(-520, 480)) {
      power <- if (test == "varCost") 2 * k else k
      expect_literal_result(x[1:600] * 2^k, gamma * 2^power, test, rule, 0.25,
                            paste(test, rule, "scale", k))
    }
  }
})
