# A minimum segment length for op(), pelt(), seg_neigh() and smuce(), against enumerations of
# every segmentation of short series.

# Every segmentation of 1..n whose segments all hold at least m observations.
long_segmentations <- function(n, m) {
  Filter(function(ends) all(diff(c(0, ends)) >= m), all_segmentations(n))
}

total_rss <- function(x, ends) {
  starts <- c(0, ends[-length(ends)])
  sum(mapply(function(s, e) brute_segment_cost(x, s, e), starts, ends))
}

test_that("op and pelt with a minimum length find the least penalised cost among long segments", {
  set.seed(101)
  for (rep in 1:40) {
    n <- sample(5:11, 1)
    m <- sample(2:4, 1)
    x <- round(rnorm(n) + rep(c(0, 2), c(n %/% 2, n - n %/% 2)), 1)
    beta <- runif(1, 0, 3)
    candidates <- long_segmentations(n, m)
    value <- vapply(candidates, function(e) total_rss(x, e) + beta * (length(e) - 1), 0)
    for (run in list(op, pelt, fpop)) {
      fit <- run(x, beta, min_length = m)
      ends <- segment_ends(fit)
      if (n >= m) expect_true(all(diff(c(0L, ends)) >= m))
      expect_equal(total_rss(x, ends) + beta * (length(ends) - 1), min(value), tolerance = 1e-9)
      expect_equal(fit$costQ[n], min(value), tolerance = 1e-9)
    }
    expect_identical(segment_ends(op(x, beta, min_length = m)),
                     segment_ends(pelt(x, beta, min_length = m)))
    expect_identical(segment_ends(fpop(x, beta, min_length = m)),
                     segment_ends(pelt(x, beta, min_length = m)))
  }
})

test_that("seg_neigh with a minimum length has the least RSS of every count of long segments", {
  set.seed(102)
  for (rep in 1:25) {
    n <- sample(6:11, 1)
    m <- sample(2:3, 1)
    x <- round(rnorm(n, rep(c(0, 3, 1), length.out = n)), 1)
    nb <- seg_neigh(x, max_segments = 6, min_length = m)
    rss <- tidy(nb)$rss
    expect_identical(length(rss), min(6L, n %/% m))
    candidates <- long_segmentations(n, m)
    for (k in seq_along(rss)) {
      best <- min(vapply(Filter(function(e) length(e) == k, candidates), total_rss, 0, x = x))
      expect_equal(rss[k], best, tolerance = 1e-9)
      ends <- segment_ends(nb, segments = k)
      expect_true(all(diff(c(0L, ends)) >= m))
      expect_equal(total_rss(x, ends), best, tolerance = 1e-9)
    }
  }
})

test_that("smuce with a minimum length takes the fewest admissible long segments, then the least cost", {
  set.seed(103)
  for (rep in 1:25) {
    n <- sample(5:9, 1)
    m <- sample(2:3, 1)
    x <- rnorm(n) + rep(c(0, 3), c(n %/% 2, n - n %/% 2))
    for (dyadic in c(FALSE, TRUE)) {
      q <- runif(1, 0, 1)
      scores <- lapply(long_segmentations(n, m), function(e) {
        c(list(ends = e), smuce_score(x, e, q, 0.5, dyadic))
      })
      ok <- Filter(function(sc) sc$ok, scores)
      if (!length(ok)) {
        expect_error(smuce(x, q = q, sigma2 = 0.5, dyadic = dyadic, min_length = m), paste(
          "no segmentation into segments of at least min_length observations is admissible"),
          fixed = TRUE)
        next
      }
      fewest <- min(lengths(lapply(ok, `[[`, "ends")))
      best <- min(vapply(Filter(function(sc) length(sc$ends) == fewest, ok), `[[`, 0, "cost"))
      fit <- smuce(x, q = q, sigma2 = 0.5, dyadic = dyadic, min_length = m)
      ends <- segment_ends(fit)
      expect_identical(length(ends), fewest)
      expect_true(all(diff(c(0L, ends)) >= m))
      expect_equal(smuce_score(x, ends, q, 0.5, dyadic)$cost, best, tolerance = 1e-9)
    }
  }
})

test_that("a minimum length of 1 gives the results without one, in every engine", {
  set.seed(104)
  for (rep in 1:20) {
    x <- rnorm(60) + rep(c(0, 1.5, -1), c(20, 25, 15))
    beta <- runif(1, 0, 8)
    expect_identical(morvane:::OP_min_length(x, beta, 1L), morvane:::OP(x, beta))
    expect_identical(morvane:::PELT_min_length(x, beta, 1L), morvane:::PELT(x, beta))
    expect_identical(morvane:::SN_min_length(x, 5L, 1L), morvane:::SN(x, 5L))
    for (dyadic in c(FALSE, TRUE)) {
      expect_identical(morvane:::qtm_smuce_min_length_cpp(x, 0.5, 1, dyadic, 1L),
                       if (dyadic) morvane:::qtm_smuce_dyadic_cpp(x, 0.5, 1)
                       else morvane:::qtm_smuce_cpp(x, 0.5, 1))
    }
  }
})

test_that("a minimum length above the series length leaves one segment", {
  x <- c(0, 0, 10, 10)
  for (fit in list(op(x, 0, min_length = 9), pelt(x, 0, min_length = 9),
                   smuce(x, sigma2 = 100, min_length = 9))) {
    expect_identical(segment_ends(fit), 4L)
  }
  expect_identical(segment_ends(pelt(x, 0, min_length = 2)), c(2L, 4L))
  expect_identical(segment_ends(pelt(x, 0, min_length = 3)), 4L)
})

test_that("min_length is checked", {
  for (call in list(quote(op(1:5, 1, min_length = 0)), quote(pelt(1:5, 1, min_length = 1.5)),
                    quote(fpop(1:5, 1, min_length = -2)),
                    quote(seg_neigh(1:5, min_length = 0)), quote(smuce(1:5, min_length = NA)))) {
    expect_error(eval(call), "'min_length' must be a single whole number of at least 1",
                 fixed = TRUE)
  }
})

# The fewest-segment program over long segments by enumeration: among the segmentations of x
# into segments of at least m observations that `admissible(s, e)` accepts, the fewest segments,
# then the least total RSS (NULL when none exists).
brute_long_qtm <- function(x, m, admissible) {
  n <- length(x)
  ok <- Filter(function(e) {
    starts <- c(0L, e[-length(e)])
    all(mapply(admissible, starts, e))
  }, long_segmentations(n, m))
  if (!length(ok)) return(NULL)
  fewest <- min(lengths(ok))
  list(segments = fewest,
       rss = min(vapply(Filter(function(e) length(e) == fewest, ok), total_rss, 0, x = x)))
}

# `run()` gives the routine's result; with no admissible long segmentation it must refuse.
expect_long_qtm <- function(run, want, x, m, admissible, info) {
  if (is.null(want)) {
    expect_error(run(), "no segmentation into segments of at least min_length observations",
                 fixed = TRUE, info = info)
    return(invisible())
  }
  got <- run()
  ends <- got$changepoints
  starts <- c(0, ends[-length(ends)])
  expect_true(all(ends - starts >= m), info = info)
  expect_true(all(mapply(admissible, starts, ends)), info = info)
  expect_identical(length(ends), want$segments, info = info)
  expect_equal(got$R[length(x), 1], want$rss, tolerance = 1e-9, info = info)
  expect_equal(total_rss(x, ends), want$rss, tolerance = 1e-9, info = info)
}

test_that("qtm with a minimum length takes the fewest admissible long segments under every rule", {
  set.seed(105)
  for (rep in 1:60) {
    n <- sample(2:9, 1)
    m <- sample(2:4, 1)
    x <- round(rnorm(n) + rep(c(0, 3), c(n %/% 2, n - n %/% 2)), 2)
    gamma <- runif(1, 0.2, 6)
    stats <- unlist(lapply(seq_len(n), function(s) lapply(seq_len(n), function(e)
      if (e > s) brute_max_split(x[s:e]))))
    if (length(stats) && min(abs(stats - gamma)) < 1e-7) next
    for (rule in c("none", "right", "both")) {
      admissible <- function(s, e) {
        brute_admissible(x, s, e, rule, function(seg) brute_max_split(seg) <= gamma)
      }
      want <- brute_long_qtm(x, min(m, n), admissible)
      info <- sprintf("x = c(%s), gamma = %g, m = %d, rule %s", paste(x, collapse = ", "), gamma,
                      m, rule)
      run <- function() qtm_call(x, gamma, subtests = rule, min_length = m)
      expect_long_qtm(run, want, x, min(m, n), admissible, info)
    }
  }
})

# The tests whose judgement of a segment depends on its observations alone, each with data it
# accepts and its options; a segment's admissibility is then read from the routine without a
# minimum length run on that segment alone (one segment exactly when it is admissible).
local_tests <- list(
  list(test = "gamma_rate", draw = function(n) rexp(n) * rep(c(1, 4), c(n %/% 2, n - n %/% 2))),
  list(test = "gaussian_variance", draw = function(n) rnorm(n) * rep(c(1, 3), c(n %/% 2, n - n %/% 2))),
  list(test = "quantile", quantile = 0.25),
  list(test = "quantileExact", quantile = 0.5),
  list(test = "varCost"),
  list(test = "WilcoxonCost"),
  list(test = "MedianMoodCost")
)

test_that("qtm with a minimum length equals enumeration for every test of a segment's own data", {
  set.seed(106)
  for (case in local_tests) {
    draw <- if (is.null(case$draw)) function(n) rnorm(n) + 3 * (seq_len(n) > n / 2) else case$draw
    tau <- if (is.null(case$quantile)) 0.5 else case$quantile
    for (rep in 1:12) {
      n <- sample(3:8, 1)
      m <- sample(2:3, 1)
      x <- draw(n)
      gamma <- runif(1, 0.2, 5)
      for (rule in c("none", "right", "both")) {
        alone <- function(s, e) {
          qtm_call(x[(s + 1):e], gamma, test = case$test, subtests = rule, quantile = tau,
                   cost = "gaussian")$R[e - s, 2] == 1
        }
        want <- brute_long_qtm(x, m, alone)
        info <- sprintf("%s, x = c(%s), gamma = %g, m = %d, rule %s", case$test,
                        paste(signif(x, 17), collapse = ", "), gamma, m, rule)
        run <- function() {
          qtm_call(x, gamma, test = case$test, subtests = rule, quantile = tau, cost = "gaussian",
                   min_length = m)
        }
        expect_long_qtm(run, want, x, m, alone, info)
      }
    }
  }
})

test_that("qtm with a minimum length of 1 keeps the results of every engine", {
  set.seed(107)
  x <- rnorm(80) + rep(c(0, 2, -1, 1), each = 20)
  cases <- c(lapply(local_tests, function(case) c(case, list(subtests = c("both", "right", "none")))),
             list(list(test = "gaussian_mean", subtests = c("both", "right", "none")),
                  list(test = "AR1", subtests = c("both", "right", "none")),
                  list(test = "gaussian_mean",
                       subtests = c("both_msl", "both_rmin", "both_lengthonly", "both_mosum",
                                    "verzelen", "both_correction"))))
  for (case in cases) {
    y <- if (is.null(case$draw)) x else case$draw(80)
    tau <- if (is.null(case$quantile)) 0.5 else case$quantile
    for (rule in case$subtests) {
      args <- list(y, 3, case$test, rule, 1, 0.3, FALSE, tau, "auto", 1L, 0, NA_real_, NA_real_,
                   NA_real_)
      expect_identical(do.call(morvane:::QTM_min_length, c(args, 1L)),
                       do.call(morvane:::QTM, args), info = paste(case$test, rule))
    }
  }
  for (rule in c("both", "right", "none")) {
    plain <- qtm(x, subtests = rule)
    unit <- qtm(x, subtests = rule, min_length = 1)
    expect_identical(unit$R, plain$R)
    expect_identical(segment_ends(unit), segment_ends(plain))
    expect_null(unit$min_length)
  }
})

test_that("qtm with a minimum length keeps it in the variants too", {
  set.seed(108)
  x <- rnorm(40) + rep(c(0, 3), each = 20)
  x[7] <- 4.5
  for (rule in c("both", "both_msl", "both_mosum", "both_lengthonly")) {
    for (m in c(2L, 3L)) {
      fit <- qtm(x, sigma2 = 1, subtests = rule, min_length = m)
      expect_true(all(diff(c(0L, segment_ends(fit))) >= m), info = paste(rule, m))
      expect_identical(fit$min_length, m)
    }
  }
})

test_that("qtm with a minimum length above the series length keeps one segment if it passes", {
  x <- c(0, 0, 10, 10)
  for (rule in c("both", "right", "none")) {
    expect_identical(segment_ends(qtm(x, gamma = 1e6, subtests = rule, min_length = 9)), 4L)
    expect_error(qtm(x, gamma = 1, subtests = rule, min_length = 9),
                 "no segmentation into segments of at least min_length observations is admissible",
                 fixed = TRUE)
  }
})

test_that("qtm's intervals under a minimum length are the positions the fewest long segments take", {
  set.seed(109)
  for (rep in 1:15) {
    n <- sample(7:10, 1)
    m <- sample(2:3, 1)
    x <- round(rnorm(n) + rep(c(0, 4, 0), c(3, n - 6, 3)), 2)
    gamma <- runif(1, 1, 6)
    admissible <- function(s, e) {
      brute_admissible(x, s, e, "both", function(seg) brute_max_split(seg) <= gamma)
    }
    ok <- Filter(function(e) all(mapply(admissible, c(0L, e[-length(e)]), e)),
                 long_segmentations(n, m))
    if (!length(ok)) next
    fewest <- Filter(function(e) length(e) == min(lengths(ok)), ok)
    if (length(fewest[[1]]) < 2) next
    fit <- qtm(x, gamma = gamma, sigma2 = 1, min_length = m)
    ci <- confint(fit)
    changes <- do.call(rbind, lapply(fewest, function(e) e[-length(e)]))
    expect_identical(ci$lower, as.integer(apply(changes, 2, min)))
    expect_identical(ci$upper, as.integer(apply(changes, 2, max)))
  }
})

test_that("qtm's min_length is checked", {
  expect_error(qtm(1:5, min_length = 0), "'min_length' must be a single whole number of at least 1",
               fixed = TRUE)
})

test_that("the scan subtests with a minimum length equal enumeration", {
  set.seed(112)
  kinds <- c(verzelen = "verzelen", both_correction = "sharp")
  for (rep in 1:40) {
    n <- sample(3:9, 1)
    m <- sample(2:4, 1)
    x <- round(rnorm(n) + rep(c(0, 4), c(n %/% 2, n - n %/% 2)), 2)
    for (rule in names(kinds)) {
      gamma <- if (rule == "verzelen") runif(1, -3, 3) else runif(1, -1, 2)
      admissible <- function(s, e) {
        brute_admissible(x, s, e, "both",
                         function(seg) brute_scan_segment(seg, 1, n, kinds[[rule]]) <= gamma)
      }
      want <- brute_long_qtm(x, min(m, n), admissible)
      info <- sprintf("%s, x = c(%s), gamma = %g, m = %d", rule, paste(x, collapse = ", "),
                      gamma, m)
      for (literal in c(FALSE, TRUE)) {
        run <- function() {
          .Call(if (literal) "_morvane_QTM_literal_min_length" else "_morvane_QTM_min_length", x,
                gamma, "gaussian_mean", rule, 1, NA_real_, FALSE, 0.5, "auto", 1L, 0, NA_real_,
                NA_real_, NA_real_, as.integer(m))
        }
        expect_long_qtm(run, want, x, min(m, n), admissible, paste(info, "literal", literal))
      }
    }
  }
})

test_that("qtm_dyadic with a minimum length equals enumeration, each segment judged by its band", {
  set.seed(110)
  for (rep in 1:40) {
    n <- sample(2:9, 1)
    m <- sample(2:4, 1)
    case <- dyadic_case(n)
    if (is.null(case)) next
    x <- case$x
    gamma <- case$gamma
    admissible <- function(s, e) brute_admissible(x, s, e, "both", case$pass)
    want <- brute_long_qtm(x, min(m, n), admissible)
    info <- sprintf("x = c(%s), m = %d", paste(x, collapse = ", "), m)
    run <- function() .Call("_morvane_QTM_both_dyadic_min_length", x, gamma, as.integer(m))
    expect_long_qtm(run, want, x, min(m, n), admissible, info)
  }
  x <- rnorm(50) + rep(c(0, 2), each = 25)
  expect_identical(dyadic_call(x, rep(4, brute_band_count(50))),
                   .Call("_morvane_QTM_both_dyadic_min_length", x, rep(4, brute_band_count(50)), 1L))
  plain <- qtm_dyadic(x, sigma2 = 1)
  expect_identical(qtm_dyadic(x, sigma2 = 1, min_length = 1)$R, plain$R)
  long <- qtm_dyadic(x, sigma2 = 1, min_length = 4)
  expect_true(all(diff(c(0L, segment_ends(long))) >= 4))
  expect_identical(long$min_length, 4L)
  expect_error(qtm_dyadic(x, min_length = 2.5),
               "'min_length' must be a single whole number of at least 1", fixed = TRUE)
})

# The (test, subtests) pairs that run on a pruned engine, each with data its test accepts and
# thresholds from far below to far above its default, so that some series have no admissible
# long segmentation and many positions are unreachable.
pruned_cases <- list(
  list(test = "gaussian_mean", rules = c("both", "right"), gamma = c(2, 60)),
  list(test = "gaussian_mean", gamma = c(1, 5),
       rules = c("both_msl", "both_ms_refined", "both_rmin", "both_focus_lil", "both_calibrated",
                 "both_lengthonly", "both_mosum", "both_mosum_adaptive")),
  list(test = "gamma_rate", rules = c("both", "right"), gamma = c(1, 40), positive = TRUE),
  list(test = "gaussian_variance", rules = c("both", "right"), gamma = c(1, 40)),
  list(test = "AR1", rules = c("both", "right"), gamma = c(1, 30)),
  list(test = "AR1Focus", rules = c("both", "right"), gamma = c(1, 30)),
  list(test = "AR1Profile", rules = c("both", "right"), gamma = c(1, 30)),
  list(test = "gaussian_mean", rules = "both_mosum_sqrt", gamma = c(1, 5)),
  list(test = "varCost", rules = c("both", "right"), gamma = c(1, 40)),
  list(test = "quantileExact", rules = c("both", "right"), gamma = c(1, 40)),
  list(test = "WilcoxonCost", rules = c("both", "right"), gamma = c(1, 40))
)

# The routine's result, or its message when it refuses.
result_or_message <- function(routine, args) {
  tryCatch(do.call(routine, args), error = function(e) paste("error:", conditionMessage(e)))
}

test_that("qtm's pruned engines with a minimum length give the literal program's tables", {
  set.seed(111)
  compared <- 0L
  calls <- 0L
  for (rep in 1:25) {
    n <- sample(c(2:60, 400, 1500), 1)
    m <- sample(c(2:6, 20), 1)
    # levels held for stretches of random length, some shorter than m
    level <- rep(rnorm(8, 0, 2), length.out = n)[sort(sample(8, n, replace = TRUE))]
    for (case in pruned_cases) {
      x <- if (isTRUE(case$positive)) rexp(n) * exp(level / 2) else rnorm(n) + level
      for (rule in case$rules) {
        gamma <- runif(1, case$gamma[1], case$gamma[2])
        args <- list(x, gamma, case$test, rule, 1, 0.3, FALSE, 0.5, "auto", 1L, 0, NA_real_,
                     NA_real_, NA_real_, as.integer(m))
        pruned <- result_or_message(morvane:::QTM_min_length, args)
        literal <- result_or_message(morvane:::QTM_literal_min_length, args)
        expect_identical(pruned, literal, info = sprintf("%s %s, n = %d, m = %d, gamma = %g",
                                                         case$test, rule, n, m, gamma))
        compared <- compared + is.list(pruned)
        calls <- calls + 1L
      }
    }
  }
  # many calls found a segmentation, so their tables were compared
  expect_gt(compared, calls / 3)
})

test_that("qtm_dyadic's pruned program with a minimum length gives the literal program's tables", {
  set.seed(112)
  found <- 0L
  for (rep in 1:30) {
    n <- sample(c(2:80, 700), 1)
    m <- sample(c(2:6, 20), 1)
    x <- rnorm(n) + rep(rnorm(6, 0, 2), length.out = n)[sort(sample(6, n, replace = TRUE))]
    # one threshold per dyadic length band
    bands <- if (n < 4) 1 else floor(log2(n / 2)) + 1
    gamma <- sort(runif(bands, 1, 12))
    pruned <- result_or_message(morvane:::QTM_both_dyadic_min_length, list(x, gamma, as.integer(m)))
    literal <- result_or_message(morvane:::QTM_both_dyadic_literal, list(x, gamma, as.integer(m)))
    expect_identical(pruned, literal, info = sprintf("n = %d, m = %d", n, m))
    found <- found + is.list(pruned)
  }
  expect_gt(found, 10)
})

test_that("the scans' pruned programs with a minimum length give the queue's tables", {
  set.seed(113)
  for (rep in 1:12) {
    n <- if (rep <= 2) 1000L else sample(c(20:200, 1500), 1)
    m <- sample(c(2:6, 15), 1)
    x <- rnorm(n) + rep(rnorm(6, 0, 2), length.out = n)[sort(sample(6, n, replace = TRUE))]
    rules <- if (n == 1000L) "both_empirical" else c("verzelen", "both_correction")
    for (rule in rules) {
      gamma <- runif(1, 0, 4)
      args <- list(x, gamma, "gaussian_mean", rule, 1, NA_real_, FALSE, 0.5, "auto", 1L, 0,
                   NA_real_, NA_real_, NA_real_, as.integer(m))
      pruned <- result_or_message(morvane:::QTM_min_length, args)
      queue <- result_or_message(morvane:::QTM_literal_min_length, args)
      expect_identical(pruned, queue, info = sprintf("%s, n = %d, m = %d", rule, n, m))
      if (is.list(pruned)) expect_true(all(diff(c(0, pruned$changepoints)) >= m))
    }
  }
})
