test_that("both routines agree with a brute-force search over every segmentation", {
  set.seed(5)
  for (rep in 1:40) {
    n <- sample(1:8, 1)
    x <- rnorm(n, sd = 0.5) + 3 * (seq_len(n) > sample(0:n, 1)) - 2 * (seq_len(n) > sample(0:n, 1))
    q <- runif(1, 0, 1.5)
    sigma2 <- runif(1, 0.2, 2)
    for (dyadic in c(FALSE, TRUE)) {
      want <- brute_smuce(x, q, sigma2, dyadic)
      # feasibility decisions within rounding of a tie are not informative
      if (want$margin < 1e-7) next
      got <- smuce_call(x, q, sigma2, dyadic)
      info <- sprintf("x = c(%s), q = %g, sigma2 = %g, dyadic = %s",
                      paste(signif(x, 6), collapse = ", "), q, sigma2, dyadic)
      expect_type(got, "integer")
      expect_identical(tail(got, 1), n, info = info)
      score <- smuce_score(x, got, q, sigma2, dyadic)
      expect_true(score$ok, info = info)
      expect_identical(length(got), as.integer(want$k), info = info)
      expect_equal(score$cost, want$cost, tolerance = 1e-9, info = info)
    }
  }
})

test_that("the dyadic routine never returns more segments than the plain one", {
  set.seed(8)
  for (rep in 1:30) {
    n <- sample(20:200, 1)
    x <- rnorm(n) + rep(rnorm(5, sd = 2), length.out = n)[ceiling(seq_len(n) * 5 / n)]
    q <- runif(1, 0, 2)
    expect_lte(length(smuce_call(x, q, 1, TRUE)), length(smuce_call(x, q, 1, FALSE)))
  }
})

test_that("short and flat series", {
  w1 <- function(q, sigma2) (sqrt(2 * (log(2) + 1)) + q) * sqrt(sigma2)
  cases <- list(
    list(x = 4.2, q = 1, sigma2 = 1, ends = 1L),
    list(x = rep(-3.5, 50), q = 0, sigma2 = 1, ends = 50L),
    list(x = rep(7, 9), q = 2, sigma2 = 0.1, ends = 9L),
    # two observations share a level exactly when they differ by at most twice W[1]
    list(x = c(0, 2 * w1(0.5, 2) * 1.001), q = 0.5, sigma2 = 2, ends = c(1L, 2L)),
    list(x = c(0, 2 * w1(0.5, 2) * 0.999), q = 0.5, sigma2 = 2, ends = 2L))
  for (cs in cases) {
    for (dyadic in c(FALSE, TRUE)) {
      expect_identical(smuce_call(cs$x, cs$q, cs$sigma2, dyadic), cs$ends)
    }
  }
})

test_that("invalid arguments are refused with the argument's name, before the values are read", {
  cases <- list(
    list(x = numeric(0), q = 1, sigma2 = 1, msg = "y must contain at least one observation"),
    list(x = numeric(0), q = NA, sigma2 = -1, msg = "y must contain at least one observation"),
    list(x = c(1, NaN), q = -0.1, sigma2 = 1, msg = "q must be finite and nonnegative"),
    list(x = 1:3, q = NA, sigma2 = 1, msg = "q must be finite and nonnegative"),
    list(x = 1:3, q = -1, sigma2 = 1, msg = "q must be finite and nonnegative"),
    list(x = 1:3, q = Inf, sigma2 = 1, msg = "q must be finite and nonnegative"),
    list(x = 1:3, q = 1, sigma2 = 0, msg = "sigma2 must be finite and positive"),
    list(x = 1:3, q = 1, sigma2 = -1, msg = "sigma2 must be finite and positive"),
    list(x = 1:3, q = 1, sigma2 = NA, msg = "sigma2 must be finite and positive"),
    list(x = 1:3, q = 1, sigma2 = Inf, msg = "sigma2 must be finite and positive"),
    list(x = c(1, NA), q = 0, sigma2 = 1, msg = "y must contain only finite values"),
    list(x = c(1, -Inf), q = 0, sigma2 = 1, msg = "y must contain only finite values"))
  for (cs in cases) {
    for (dyadic in c(FALSE, TRUE)) {
      expect_error(smuce_call(cs$x, cs$q, cs$sigma2, dyadic), cs$msg, fixed = TRUE)
    }
  }
})

test_that("the segment ends do not move under a shift, a sign change or a rescaling", {
  set.seed(13)
  x <- rnorm(400) + rep(c(0, 2, -1, 1.5), each = 100)
  for (dyadic in c(FALSE, TRUE)) {
    ends <- smuce_call(x, 0.5, 1, dyadic)
    expect_gt(length(ends), 1)
    expect_identical(smuce_call(x + 1000, 0.5, 1, dyadic), ends)
    expect_identical(smuce_call(-x, 0.5, 1, dyadic), ends)
    expect_identical(smuce_call(4 * x, 0.5, 16, dyadic), ends)
  }
})

test_that("the one-segment statistic is the least q at which the routines keep one segment", {
  set.seed(17)
  for (rep in 1:120) {
    n <- sample(c(1:12, 40, 150), 1)
    x <- rnorm(n) + if (rep %% 3 == 0) 2 * (seq_len(n) > n / 2) else 0
    sigma2 <- runif(1, 0.3, 2)
    for (dyadic in c(FALSE, TRUE)) {
      crit <- .Call("_morvane_smuce_one_segment_q_cpp", x, sigma2, dyadic)
      info <- sprintf("n = %d, rep %d, dyadic = %s", n, rep, dyadic)
      expect_length(smuce_call(x, max(crit, 0) + 1e-7, sigma2, dyadic), 1L)
      if (crit > 1e-7) expect_gt(length(smuce_call(x, crit - 1e-7, sigma2, dyadic)), 1L)
      # in plain R, the bands of every sub-interval meet in a single level at q = crit
      if (n <= 40 && crit > 0) {
        b <- smuce_bounds(x, 1, n, crit, sigma2, dyadic)
        expect_lt(abs(b[2] - b[1]), 1e-9, label = info)
      }
    }
  }
  expect_error(.Call("_morvane_smuce_one_segment_q_cpp", numeric(0), 1, FALSE),
               "invalid arguments", fixed = TRUE)
  expect_error(.Call("_morvane_smuce_one_segment_q_cpp", c(1, NaN), 1, FALSE),
               "y must contain only finite values", fixed = TRUE)
})

test_that("smuce() takes q from alpha and n, and an explicit q overrides it", {
  set.seed(23)
  x <- rnorm(300)
  fit <- smuce(x)
  expect_identical(fit$alpha, 0.05)
  expect_gt(fit$q, 0)
  expect_identical(segment_ends(smuce(x, q = fit$q)), segment_ends(fit))
  expect_gt(smuce(x, alpha = 0.001)$q, smuce(x, alpha = 0.01)$q)
  expect_gt(smuce(x, alpha = 0.01)$q, smuce(x, alpha = 0.3)$q)
  # the dyadic statistic has fewer intervals to exceed, so a lower q keeps the same rate
  expect_lt(smuce(x, dyadic = TRUE)$q, fit$q)
  given <- smuce(x, q = 1)
  expect_identical(given$q, 1)
  expect_identical(given$changepoints, smuce_call(x, 1, robust_sigma2(x), FALSE))
  expect_match(given$alpha_note, "implied by q", fixed = TRUE)
  expect_equal(smuce(x, q = smuce(x, alpha = 0.1)$q)$alpha, 0.1, tolerance = 1e-6)
})

# Seeded small cells: change-free Gaussian series split at about the rate alpha (binomial
# standard error from the series of the cell; the table's own sampling error is far smaller).
test_that("smuce's false-alarm rate is near alpha on change-free series", {
  set.seed(2027)
  for (case in list(list(n = 50, alpha = 0.2, dyadic = FALSE),
                    list(n = 400, alpha = 0.1, dyadic = FALSE),
                    list(n = 400, alpha = 0.2, dyadic = TRUE))) {
    reps <- 400
    split <- vapply(seq_len(reps), function(i) {
      length(segment_ends(smuce(rnorm(case$n), alpha = case$alpha, dyadic = case$dyadic))) > 1
    }, NA)
    se <- sqrt(case$alpha * (1 - case$alpha) / reps)
    expect_lt(abs(mean(split) - case$alpha), 3.5 * se,
              label = sprintf("n = %d, alpha = %g, dyadic = %s: rate %g", case$n, case$alpha,
                              case$dyadic, mean(split)))
  }
})

# The routines keep the level bounds of only the starts their decisions read; the program that
# rescans every feasible start at every end (qtm_smuce_literal_cpp) is their reference, and every
# result must be identical to it, minimum lengths included.
result_or_message <- function(expr) tryCatch(expr, error = conditionMessage)
smuce_literal_call <- function(x, q, sigma2, dyadic, min_length = 1L) {
  .Call("_morvane_qtm_smuce_literal_cpp", x, q, sigma2, dyadic, as.integer(min_length))
}

test_that("both routines return the rescanning program's segment ends on random series", {
  set.seed(31)
  shapes <- list(
    "change-free" = function(n) rnorm(n),
    "large shifts" = function(n) rnorm(n) + rnorm(6, sd = 3)[ceiling(seq_len(n) * 6 / n)],
    "one small shift" = function(n) rnorm(n) + 0.5 * (seq_len(n) > n / 3),
    "shift every 30" = function(n) rnorm(n) + 3 * ((seq_len(n) %/% 30) %% 2),
    "drift" = function(n) rnorm(n) + cumsum(rnorm(n, sd = 0.05)),
    "outliers" = function(n) replace(rnorm(n), seq_len(n) %% 53 == 7, 9),
    "halves (ties)" = function(n) round(2 * rnorm(n)) / 2,
    "far first value" = function(n) c(7.8, rnorm(n - 1)),
    "tiny values far from zero" = function(n) 1e8 + 1e-8 * rnorm(n),
    "large values" = function(n) 1e40 * (rnorm(n) + 4 * (seq_len(n) > n / 2)))
  for (name in names(shapes)) {
    for (n in c(1, 2, 9, 60, 60, 400, 400, 1500, 3000)) {
      x <- shapes[[name]](n)
      q <- runif(1, 0, 2)
      sigma2 <- runif(1, 0.3, 2) * switch(name, "tiny values far from zero" = 1e-16,
                                          "large values" = 1e80, 1)
      # minimum lengths from 2 to 20, the length of the series and beyond it
      lengths_min <- unique(as.integer(c(2, 5, sample(3:20, 2), n, n + sample(1:3, 1))))
      for (dyadic in c(FALSE, TRUE)) {
        info <- sprintf("%s, n = %d, q = %g, dyadic = %s", name, n, q, dyadic)
        want <- smuce_literal_call(x, q, sigma2, dyadic)
        expect_identical(smuce_call(x, q, sigma2, dyadic), want, info = info)
        expect_identical(.Call("_morvane_qtm_smuce_min_length_cpp", x, q, sigma2, dyadic, 1L),
                         want, info = info)
        for (m in lengths_min) {
          expect_identical(
            result_or_message(.Call("_morvane_qtm_smuce_min_length_cpp", x, q, sigma2, dyadic, m)),
            result_or_message(smuce_literal_call(x, q, sigma2, dyadic, m)), info = info)
        }
      }
    }
  }
})

test_that("long segments give the rescanning program's ends, and smuce() its q from alpha", {
  set.seed(32)
  n <- 2e4
  level <- c(0, 2, -1, 1.5, -0.5, 2.5, 0, 1, -1.5, 0.5, 2)
  cases <- list(list(x = rnorm(n), dyadic = FALSE),
                list(x = rnorm(n) + level[ceiling(seq_len(n) * 11 / n)], dyadic = TRUE),
                list(x = rnorm(n) + level[ceiling(seq_len(n) * 11 / n)], dyadic = FALSE))
  for (cs in cases) {
    fit <- smuce(cs$x, sigma2 = 1, dyadic = cs$dyadic)
    expect_identical(segment_ends(fit), smuce_literal_call(cs$x, fit$q, 1, cs$dyadic))
  }
  # with a minimum length: the change-free series, ten shifts and a shift every 40 (segments
  # shorter than the longer minimum lengths, which then have to merge them)
  cases[[4]] <- list(x = rnorm(n) + 3 * ((seq_len(n) %/% 40) %% 2), dyadic = FALSE)
  cases[[5]] <- list(x = cases[[4]]$x, dyadic = TRUE)
  for (cs in cases) {
    q <- smuce(cs$x, sigma2 = 1, dyadic = cs$dyadic)$q
    for (m in c(5L, 17L, 60L)) {
      info <- sprintf("n = %d, dyadic = %s, min_length = %d", n, cs$dyadic, m)
      expect_identical(
        result_or_message(.Call("_morvane_qtm_smuce_min_length_cpp", cs$x, q, 1, cs$dyadic, m)),
        result_or_message(smuce_literal_call(cs$x, q, 1, cs$dyadic, m)), info = info)
    }
  }
  # the ten shifts are found and the change-free series stays whole
  expect_identical(segment_ends(smuce(cases[[1]]$x, sigma2 = 1)), as.integer(n))
  expect_length(segment_ends(smuce(cases[[3]]$x, sigma2 = 1)), 11L)
})

test_that("a change after a long stretch, at a q below alpha's, gives the rescanning program's ends", {
  # Behind the change (real, or a false one the low q admits) many feasible starts share the
  # fewest segments, and the choice among them is read at every later end.
  set.seed(41)
  n <- 2e4
  free <- rnorm(n)
  shifted <- rnorm(n) + 0.12 * (seq_len(n) > 0.6 * n)
  cases <- list(list(x = free, q = 0), list(x = shifted, q = 1), list(x = shifted, q = 0.5))
  for (cs in cases) {
    for (dyadic in c(FALSE, TRUE)) {
      for (m in c(1L, 5L)) {
        info <- sprintf("q = %g, dyadic = %s, min_length = %d", cs$q, dyadic, m)
        want <- smuce_literal_call(cs$x, cs$q, 1, dyadic, m)
        # the shape holds: more than one segment, the last one long
        expect_gt(length(want), 1L)
        expect_gt(n - want[length(want) - 1L], 1000L)
        expect_identical(.Call("_morvane_qtm_smuce_min_length_cpp", cs$x, cs$q, 1, dyadic, m),
                         want, info = info)
      }
    }
  }
})
