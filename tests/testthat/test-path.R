# Paths over the threshold of qtm() and the penalty of pelt() and fpop(), and penalties by name.

path_series <- function(seed, n = 120) {
  set.seed(seed)
  means <- rep(stats::rnorm(4, sd = 1.5), each = n / 4)
  means + stats::rnorm(n)
}

# The row of a path whose interval holds `value` strictly inside, or NA.
row_holding <- function(path, value) {
  t <- path$table
  hit <- which(t[[1L]] < value & value < t[[2L]])
  if (length(hit) == 1L) hit else NA_integer_
}

test_that("the fewest segments and then the least cost never rise with gamma", {
  # the claim the bisection of the path rests on, on a grid of thresholds
  for (seed in 1:4) {
    x <- path_series(seed, 80)
    for (subtests in c("both", "right", "none", "both_msl")) {
      grid <- if (subtests == "both_msl") seq(-2, 12, length.out = 60) else
        exp(seq(log(0.5), log(60), length.out = 60))
      fits <- lapply(grid, function(g) qtm(x, gamma = g, subtests = subtests, sigma2 = 1))
      segments <- vapply(fits, function(f) length(segment_ends(f)), 0L)
      rss <- vapply(fits, function(f) sum(tidy(f)$rss), 0)
      expect_true(all(diff(segments) <= 0), info = subtests)
      same <- diff(segments) == 0
      expect_true(all(diff(rss)[same] <= 1e-9 * max(rss)), info = subtests)
    }
  }
})

test_that("the qtm path equals separate fits at thresholds inside each of its intervals", {
  for (seed in 11:14) {
    x <- path_series(seed)
    for (subtests in c("both", "right")) {
      fit <- qtm(x, subtests = subtests)
      path <- segmentation_path(fit, range = c(1, 40))
      t <- path$table
      expect_identical(t$changes, sort(t$changes, decreasing = TRUE))
      expect_true(all(t$gamma_from <= t$gamma_to))
      expect_true(all(t$gamma_to[-nrow(t)] < t$gamma_from[-1L]))
      # every gap between two rows is narrower than the tolerance times the range
      expect_true(all(t$gamma_from[-1L] - t$gamma_to[-nrow(t)] <= 1e-6 * 39 * (1 + 1e-9)))
      set.seed(seed)
      for (g in c(t$gamma_from, t$gamma_to, stats::runif(15, 1, 40))) {
        separate <- qtm(x, gamma = g, subtests = subtests, sigma2 = fit$sigma2)
        row <- which(t$gamma_from <= g & g <= t$gamma_to)
        if (length(row) != 1L) next  # inside a gap narrower than the tolerance
        expect_identical(segment_ends(separate), path$ends[[row]])
        expect_equal(sum(tidy(separate)$rss), t$rss[row])
      }
      expect_identical(anyDuplicated(vapply(path$ends, paste, "", collapse = " ")), 0L)
    }
  }
})

test_that("CROPS equals separate pelt and fpop fits and the best segmentation per count", {
  for (seed in 21:24) {
    x <- path_series(seed)
    n <- length(x)
    nb <- seg_neigh(x, max_segments = 20)
    best_rss <- tidy(nb)$rss
    for (run in list(pelt, fpop)) {
      path <- segmentation_path(run(x, sigma2 = 1), range = c(0.5, 10) * log(n))
      t <- path$table
      expect_identical(t$penalty_from[1L], 0.5 * log(n))
      expect_identical(t$penalty_to[nrow(t)], 10 * log(n))
      expect_equal(t$penalty_to[-nrow(t)], t$penalty_from[-1L])
      # each segmentation on the envelope is the least-RSS one with its number of changes
      expect_equal(t$rss, best_rss[t$changes + 1L])
      set.seed(seed)
      for (beta in stats::runif(20, 0.5 * log(n), 10 * log(n))) {
        row <- row_holding(path, beta)
        if (is.na(row)) next
        separate <- run(x, penalty = beta)
        expect_identical(segment_ends(separate), path$ends[[row]])
      }
      # one fit per segmentation found beyond the two ends, and one per meeting point checked
      expect_lte(path$fits, 2L * nrow(t) + 1L)
    }
  }
})

test_that("the path refuses other fits and bad ranges", {
  x <- path_series(1)
  expect_error(segmentation_path(smuce(x)),
               "no path for a segmentation by smuce: the path covers qtm(), pelt() and fpop()",
               fixed = TRUE)
  expect_error(segmentation_path(1:3),
               "'fit' must be a segmentation made by qtm(), pelt() or fpop(), not an integer",
               fixed = TRUE)
  expect_error(segmentation_path(pelt(x), range = c(-1, 2)),
               "'range' must be two increasing finite numbers, the first nonnegative",
               fixed = TRUE)
  expect_error(segmentation_path(qtm(x), range = c(3, 2)),
               "'range' must be two increasing finite numbers", fixed = TRUE)
})

test_that("a path prints, tidies and plots one bar per segmentation", {
  x <- path_series(2)
  path <- segmentation_path(pelt(x, sigma2 = 1), range = c(2, 40))
  tab <- tidy(path)
  expect_identical(tab$changes, path$table$changes)
  expect_identical(tab$ends, vapply(path$ends, paste, "", collapse = " "))
  expect_output(print(path), "Path of pelt")
  ops <- drawing_of(plot(path))
  bars <- ops_named(ops, "C_segments")[[1]]$args
  expect_equal(bars[[1]], path$table$penalty_from)
  expect_equal(bars[[3]], path$table$penalty_to)
  expect_equal(bars[[2]], path$table$changes)
})

test_that("penalties by name are the criteria's penalties per change times sigma2", {
  x <- path_series(3)
  n <- length(x)
  cases <- list(BIC = log(n), SIC = log(n), MBIC = 3 * log(n), AIC = 2,
                "Hannan-Quinn" = 2 * log(log(n)))
  for (name in names(cases)) {
    for (run in list(op, pelt, fpop)) {
      named <- run(x, penalty = name, sigma2 = 2)
      expect_equal(named$penalty, 2 * cases[[name]], info = name)
      expect_identical(named$penalty_name, name)
      expect_identical(segment_ends(named), segment_ends(run(x, penalty = 2 * cases[[name]])))
    }
    nb <- seg_neigh(x, max_segments = 8, penalty = name, sigma2 = 2)
    rss <- tidy(nb)$rss
    expect_identical(length(segment_ends(nb)),
                     which.min(rss + 2 * cases[[name]] * (seq_along(rss) - 1)))
  }
  # without sigma2 the robust estimate of the series scales the penalty
  expect_equal(pelt(x, penalty = "BIC")$penalty, log(n) * morvane:::sigma2_of(x))
  expect_error(pelt(x, penalty = "bic"), paste0(
    "'penalty' must be a single number or NULL, or one of \"BIC\", \"SIC\", \"MBIC\", ",
    "\"AIC\", \"Hannan-Quinn\", not \"bic\""), fixed = TRUE)
  expect_error(seg_neigh(x, penalty = c("BIC", "AIC")),
               "'penalty' must be a single number or NULL, or one of",
               fixed = TRUE)
})
