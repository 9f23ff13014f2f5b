# "both_msl", "both_ms_refined", "both_rmin", "both_mosum", "both_mosum_adaptive" and
# "both_mosum_sqrt" run on the pruned candidate engine, which must return the literal candidate
# program's whole result.
# Reference: the same call on the literal candidate program.

multiscale_reference <- function(x, gamma, subtests, sigma2, args) {
  do.call(qtm_call, c(list(x, gamma, subtests = subtests, sigma2 = sigma2, literal = TRUE), args))
}

# Change-free series or a few shifts, rounded to make ties, with outliers or a large offset.
multiscale_series <- function(n, shape) {
  x <- rnorm(n)
  if (shape %in% c("shifts", "ties", "outliers") && n > 4) {
    ends <- sort(sample(n - 1, min(n - 1, sample(1:4, 1))))
    x <- x + rep(rnorm(length(ends) + 1, sd = 3), diff(c(0, ends, n)))
  }
  if (shape == "ties") x <- round(x)
  if (shape == "outliers") x[sample(n, max(1, n %/% 50))] <- 40 * sample(c(-1, 1), 1)
  if (shape == "offset") x <- x + 1e8
  x
}

# One row per subtest: thresholds from well below to above the defaults of alpha = 0.05 (NA: the
# default itself), and extra arguments.
multiscale_cases <- list(
  list(subtests = "both_msl", gammas = c(-2, 0, 1.5, 3.3, NA, 6), args = list()),
  list(subtests = "both_ms_refined", gammas = c(-2, 0, 1.5, 3, NA, 6), args = list()),
  list(subtests = "both_rmin", gammas = c(-1, 0, 6, 20, NA, 60), args = list()),
  list(subtests = "both_rmin", gammas = c(0, 8, 30, 45),
       args = list(r_min = 4L, r_min_frac = 0.1)),
  list(subtests = "both_mosum", gammas = c(-1, 0, 5, 12, NA, 40), args = list()),
  list(subtests = "both_mosum_adaptive", gammas = c(-4, 0, 1, 2.5, NA, 8), args = list()),
  list(subtests = "both_mosum_sqrt", gammas = c(-20, -2, 0, 3, NA, 12), args = list())
)

test_that("the multiscale subtests return the literal candidate program's result", {
  set.seed(1717)
  shapes <- c("flat", "flat", "shifts", "ties", "outliers", "offset")
  for (cs in multiscale_cases) {
    for (rep in 1:24) {
      n <- if (rep %% 8 == 0) sample(800:1500, 1) else sample(c(1:3, sample(4:300, 3)), 1)
      shape <- sample(shapes, 1)
      x <- multiscale_series(n, shape)
      sigma2 <- sample(c(0.5, 1, 2), 1)
      gamma <- sample(cs$gammas, 1)
      fit <- do.call(qtm, c(list(x, gamma = if (!is.na(gamma)) gamma, subtests = cs$subtests,
                                 sigma2 = sigma2), cs$args))
      want <- multiscale_reference(x, fit$gamma, cs$subtests, sigma2, cs$args)
      info <- sprintf("%s, n = %d, %s, gamma = %g, sigma2 = %g", cs$subtests, n, shape,
                      fit$gamma, sigma2)
      for (field in c("changepoints", "lastIndexSet", "nb", "costQ", "R")) {
        expect_identical(fit[[field]], want[[field]], info = paste(info, field))
      }
    }
  }
})

test_that("a long change-free series is one segment at the default threshold", {
  set.seed(3)
  x <- rnorm(3e4)
  for (cs in multiscale_cases[-4]) {
    fit <- do.call(qtm, c(list(x, subtests = cs$subtests, sigma2 = 1), cs$args))
    expect_identical(fit$changepoints, 3e4, info = cs$subtests)
    expect_identical(fit$nb, as.numeric(seq_len(3e4)), info = cs$subtests)
  }
})

test_that("the penalised scans on a few large and small shifts return the literal result", {
  # candidates just before a shift keep passing while their first part is short, and at every
  # shift those since the previous one see a large gain next to their end
  set.seed(2024)
  cases <- expand.grid(subtests = c("both_msl", "both_ms_refined"),
                       shape = c("plain", "ties", "offset"), stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    for (gamma in c(0, 2.5, NA, 6)) {
      n <- sample(300:900, 1)
      ends <- sort(sample(n - 1, sample(2:4, 1)))
      sizes <- sample(c(-1, 1), length(ends) + 1, TRUE) * sample(c(0.7, 1.5, 3, 6),
                                                                length(ends) + 1, TRUE)
      x <- rnorm(n) + rep(cumsum(sizes), diff(c(0, ends, n)))
      if (cases$shape[i] == "ties") x <- round(x)
      if (cases$shape[i] == "offset") x <- x + 1e8
      fit <- qtm(x, gamma = if (!is.na(gamma)) gamma, subtests = cases$subtests[i], sigma2 = 1)
      want <- multiscale_reference(x, fit$gamma, cases$subtests[i], 1, list())
      info <- sprintf("%s, %s, n = %d, gamma = %g", cases$subtests[i], cases$shape[i], n,
                      fit$gamma)
      for (field in c("changepoints", "lastIndexSet", "nb", "costQ", "R")) {
        expect_identical(fit[[field]], want[[field]], info = paste(info, field))
      }
    }
  }
})

test_that("the penalised scans with a shift just before the end return the literal result", {
  # whole ranges of starts since the previous shift see the last one next to their end
  set.seed(808)
  for (subtests in c("both_msl", "both_ms_refined")) {
    for (gamma in c(-1, 3, NA, 8)) {
      n <- sample(1000:1500, 1)
      ends <- c(sample(300:700, 1), n - sample(2:60, 1))
      sizes <- sample(c(-1, 1), 3, TRUE) * sample(c(0.7, 1.5, 3, 6), 3, TRUE)
      x <- rnorm(n) + rep(cumsum(sizes), diff(c(0, ends, n)))
      fit <- qtm(x, gamma = if (!is.na(gamma)) gamma, subtests = subtests, sigma2 = 1)
      want <- multiscale_reference(x, fit$gamma, subtests, 1, list())
      info <- sprintf("%s, n = %d, last shift at %d, gamma = %g", subtests, n, ends[2], fit$gamma)
      for (field in c("changepoints", "lastIndexSet", "nb", "costQ", "R")) {
        expect_identical(fit[[field]], want[[field]], info = paste(info, field))
      }
    }
  }
})
