rank_tests <- c("quantile", "quantileExact", "varCost", "WilcoxonCost", "MedianMoodCost")

test_that("QTM agrees with brute-force segmentation for the rank and quantile tests", {
  set.seed(5)
  for (test in rank_tests) {
    for (rep in 1:14) {
      n <- sample(2:8, 1)
      # small integers with a shift: ties within and across the segments
      x <- sample(0:4, n, replace = TRUE) + sample(c(0, 3), 1) * (seq_len(n) > n / 2)
      tau <- sample(c(0.1, 0.25, 0.3, 0.5), 1)
      stat <- segment_statistic(function(seg) rank_oracles[[test]](seg, tau))
      stats <- unlist(lapply(1:(n - 1), function(s) lapply((s + 1):n, function(e) stat(x[s:e]))))
      gamma <- runif(1, 0.05, max(stats, 0.1) * 1.1)
      # decisions within rounding of gamma are not informative
      if (min(abs(stats - gamma)) < 1e-7) next
      pass <- function(seg) stat(seg) <= gamma
      for (rule in c("none", "right", "both")) {
        got <- qtm_call(x, gamma, test = test, subtests = rule, quantile = tau)
        want <- brute_segmentation(x, rule, pass)
        info <- sprintf("%s: x = c(%s), tau = %g, gamma = %g, rule %s",
                        test, paste(x, collapse = ", "), tau, gamma, rule)
        # several segmentations may share the optimum with integer data: check that QTM's is
        # admissible and optimal rather than which one it is
        ends <- got$changepoints
        starts <- c(0, head(ends, -1))
        expect_true(all(mapply(function(s, e) brute_admissible(x, s, e, rule, pass), starts, ends)),
                    info = info)
        expect_equal(length(ends), length(want$ends), info = info)
        expect_equal(got$R[n, 2], length(want$ends), info = info)
        expect_equal(got$R[n, 1], want$cost, tolerance = 1e-9, info = info)
        expect_equal(sum(mapply(function(s, e) brute_segment_cost(x, s, e), starts, ends)),
                     want$cost, tolerance = 1e-9, info = info)
      }
    }
  }
})

test_that("a whole segment passes at its worked statistic and fails just below it", {
  # under "none" one segment is chosen exactly when the whole series passes
  cases <- list(
    list(test = "varCost", x = c(1, 3), stat = 1),
    list(test = "varCost", x = c(0, 2), stat = 1),
    list(test = "quantileExact", x = c(4, 2, 5, 1, 3), tau = 0.25, stat = 2),
    list(test = "quantile", x = c(5, 1, 3), tau = 0.25, stat = 2),
    list(test = "WilcoxonCost", x = c(2, 1, 3), stat = 1),
    list(test = "WilcoxonCost", x = c(1, 2), stat = 0.5),
    list(test = "MedianMoodCost", x = 1:6, stat = 5)
  )
  for (cs in cases) {
    tau <- if (is.null(cs$tau)) 0.5 else cs$tau
    n <- length(cs$x)
    at <- qtm_call(cs$x, cs$stat, test = cs$test, subtests = "none", quantile = tau)
    below <- qtm_call(cs$x, cs$stat - 0.01, test = cs$test, subtests = "none", quantile = tau)
    expect_identical(at$changepoints, as.numeric(n), info = cs$test)
    expect_gt(length(below$changepoints), 1, label = cs$test)
  }
  # statistics that are always zero: a constant series for the median test, and tau = 0.5
  set.seed(2)
  y <- rnorm(30)
  for (cs in list(list("MedianMoodCost", rep(4, 30)), list("quantileExact", y),
                  list("quantile", y))) {
    for (rule in c("none", "right", "both")) {
      res <- qtm_call(cs[[2]], 1e-12, test = cs[[1]], subtests = rule, quantile = 0.5)
      expect_identical(res$changepoints, 30, info = paste(cs[[1]], rule))
    }
  }
})

test_that("segmentations follow the data's scale and, for ranks, any increasing transform", {
  set.seed(8)
  x <- rnorm(240, sd = rep(c(1, 3, 1, 2), each = 60)) + rep(c(0, 2, -1, 1), each = 60)
  # gamma of each test and its factor when the data are multiplied by 4 (exact in doubles)
  cases <- list(list("quantile", 2.5, 4), list("quantileExact", 2.5, 4), list("varCost", 2, 16),
                list("WilcoxonCost", 300, 1), list("MedianMoodCost", 9, 1))
  for (cs in cases) {
    for (rule in c("none", "right", "both")) {
      info <- paste(cs[[1]], rule)
      base <- qtm_call(x, cs[[2]], test = cs[[1]], subtests = rule, quantile = 0.2)
      scaled <- qtm_call(4 * x, cs[[2]] * cs[[3]], test = cs[[1]], subtests = rule,
                         quantile = 0.2)
      expect_gt(length(base$changepoints), 2, label = info)
      expect_identical(scaled$changepoints, base$changepoints, info = info)
      expect_identical(scaled$nb, base$nb, info = info)
      expect_identical(scaled$R[, 1], 16 * base$R[, 1], info = info)
      if (cs[[3]] == 1) {
        # ranks are unchanged, so is admissibility; costs and hence the cut points may move
        warped <- qtm_call(exp(x), cs[[2]], test = cs[[1]], subtests = rule)
        expect_identical(warped$R[, 2], base$R[, 2], info = info)
        expect_identical(warped$nb, base$nb, info = info)
      }
    }
  }
})

test_that("the quantile tests split a change of spread with their default quantile", {
  # at quantile = 0.5 the two tested quantiles coincide and no series could ever split
  set.seed(11)
  x <- c(rnorm(150), rnorm(150, sd = 6))
  for (test in c("quantile", "quantileExact")) {
    ends <- segment_ends(qtm(x, test = test))
    expect_gt(length(ends), 1L, label = test)
    expect_true(any(abs(ends - 150L) <= 15L), label = test)
    expect_length(segment_ends(qtm(x, test = test, quantile = 0.5)), 1L)
  }
})

test_that("the rank-sum test under both and right returns what the candidate program returns", {
  # series with many ties, tiny and huge values, constant stretches and shifts; gamma on the
  # statistic's scale n^1.5, from thresholds that split often to ones that split nothing
  set.seed(37)
  shapes <- list(
    normal = function(n) rnorm(n),
    ties = function(n) sample(0:3, n, replace = TRUE) + 2 * (seq_len(n) > n / 2),
    tiny = function(n) (rnorm(n) + 1.5 * (seq_len(n) > n / 3)) * 1e-300,
    huge = function(n) (rnorm(n) + 1.5 * (seq_len(n) > n / 3)) * 1e100,
    flat = function(n) ifelse(seq_len(n) %% 40 < 15, 7, rnorm(n)),
    shift = function(n) rnorm(n) + 3 * (seq_len(n) %% 90 > 45)
  )
  for (name in names(shapes)) {
    for (factor in c(0.03, 0.15, 0.4, 1)) {
      n <- sample(c(2:9, 60, 150, 400), 1)
      x <- shapes[[name]](n)
      gamma <- factor * n^1.5 + 0.5
      for (rule in c("both", "right")) {
        info <- sprintf("%s, n = %d, gamma = %g, rule %s", name, n, gamma, rule)
        got <- qtm_call(x, gamma, test = "WilcoxonCost", subtests = rule)
        want <- qtm_call(x, gamma, test = "WilcoxonCost", subtests = rule, literal = TRUE)
        expect_identical(got, want, info = info)
      }
    }
  }
})

test_that("the rank-sum test's decisions at attainable statistics match the brute force", {
  # half-integer gammas are attained by max |U - n_L n_R / 2|, so the comparison's ties decide
  set.seed(38)
  for (rep in 1:12) {
    n <- sample(4:9, 1)
    x <- sample(0:2, n, replace = TRUE)
    gamma <- sample(1:8, 1) / 2
    pass <- function(seg) wilcoxon_oracle(seg) <= gamma
    for (rule in c("right", "both")) {
      got <- qtm_call(x, gamma, test = "WilcoxonCost", subtests = rule)
      want <- brute_segmentation(x, rule, pass)
      info <- sprintf("x = c(%s), gamma = %g, rule %s", paste(x, collapse = ", "), gamma, rule)
      expect_equal(length(got$changepoints), length(want$ends), info = info)
      expect_equal(got$R[n, 1], want$cost, tolerance = 1e-9, info = info)
    }
  }
})
