gain_test <- function(seg, gamma) brute_max_split(seg) <= gamma

test_that("qtm0 agrees with brute force for an R test function under the three rules", {
  set.seed(17)
  for (rep in 1:30) {
    n <- sample(1:8, 1)
    x <- round(rnorm(n) + 3 * (seq_len(n) > sample(0:n, 1)), 2)
    gamma <- runif(1, 0.2, 6)
    stats <- unlist(lapply(seq_len(n), function(s) lapply(s:n, function(e)
      if (e > s) brute_max_split(x[s:e]))))
    # decisions within rounding of gamma are not informative
    if (length(stats) && min(abs(stats - gamma)) < 1e-7) next
    for (rule in c("none", "right", "both")) {
      want <- brute_segmentation(x, rule, function(seg) gain_test(seg, gamma))
      for (pruning in c(FALSE, TRUE)) {
        got <- qtm0_call(x, gamma, gain_test, rule, pruning)
        info <- sprintf("x = c(%s), gamma = %g, rule %s, pruning %s", paste(x, collapse = ", "),
                        gamma, rule, pruning)
        expect_equal(got$changepoints, as.numeric(want$ends), info = info)
        expect_equal(got$R[n, 1], want$cost, tolerance = 1e-9, info = info)
        expect_equal(got$R[n, 2], length(want$ends), info = info)
      }
    }
  }
})

test_that("qtm0 with the gain test matches QTM's Gaussian mean test, rule by rule", {
  set.seed(29)
  x <- rnorm(40) + rep(c(0, 3, 1), c(15, 10, 15))
  for (rule in c("none", "right", "both")) {
    got <- qtm0_call(x, 4, gain_test, rule)
    want <- qtm_call(x, 4, subtests = rule)
    expect_equal(got$changepoints, want$changepoints, info = rule)
    expect_equal(got$R, want$R, tolerance = 1e-9, info = rule)
  }
})

test_that("under 'both' a candidate whose segment contains a rejected one is not chosen", {
  # (3, 9) has gain 18 > 16 while the whole series has gain 8.2: the whole series is no answer
  res <- qtm0_call(c(8, 3, 9), 16, gain_test, "both")
  expect_identical(res$changepoints, c(2, 3))
  expect_identical(res$changepoints, qtm_call(c(8, 3, 9), 16, subtests = "both")$changepoints)
  # "none" only asks for the whole segment
  expect_identical(qtm0_call(c(8, 3, 9), 16, gain_test, "none")$changepoints, 3)
})

test_that("the test function receives each candidate segment and gamma, oldest start first", {
  x <- c(2.5, -1, 4, 0.5, 3)
  seen <- list()
  record <- function(seg, gamma) {
    seen[[length(seen) + 1]] <<- list(seg = seg, gamma = gamma, env = parent.frame())
    FALSE
  }
  qtm0_call(x, 0.75, record, "none")
  # under "none" nothing is removed: at step t every start 0..t-2 is asked, in that order
  want <- unlist(lapply(2:5, function(t) lapply(0:(t - 2), function(s) x[(s + 1):t])),
                 recursive = FALSE)
  expect_identical(lapply(seen, `[[`, "seg"), want)
  expect_true(all(vapply(seen, function(s) identical(s$gamma, 0.75), TRUE)))
  expect_true(all(vapply(seen, function(s) identical(s$env, globalenv()), TRUE)))
})

test_that("tests that always or never accept, and NA", {
  x <- c(1, 5, 2, 8, 3, 7)
  always <- function(seg, gamma) TRUE
  never <- function(seg, gamma) FALSE
  unknown <- function(seg, gamma) NA
  for (rule in c("none", "right", "both")) {
    expect_identical(qtm0_call(x, 1, always, rule)$changepoints, 6, info = rule)
    expect_identical(qtm0_call(x, 1, unknown, rule)$changepoints, 6, info = rule)
    res <- qtm0_call(x, 1, never, rule)
    expect_identical(res$changepoints, as.numeric(1:6), info = rule)
    expect_identical(res$nb, if (rule == "none") as.numeric(1:6) else c(1, 2, 2, 2, 2, 2),
                     info = rule)
  }
})

test_that("pruning drops dominated candidates without changing the answer", {
  # On the first series every candidate that pruning might drop ties with the best value in exact
  # arithmetic, so whether it goes depends on rounding alone; on the second, under "none" at
  # gamma 5, one candidate is worse by a clear margin and no decision rests on a tie.
  cases <- list(list(x = c(1, 1, 0, 8, 8, 8, 6), gamma = 12, fewer = character(0)),
                list(x = c(8, 5, 3, 7, 4, 5, 0, 8), gamma = 5, fewer = "none"))
  for (cs in cases) {
    for (rule in c("none", "right", "both")) {
      plain <- qtm0_call(cs$x, cs$gamma, gain_test, rule, FALSE)
      pruned <- qtm0_call(cs$x, cs$gamma, gain_test, rule, TRUE)
      info <- sprintf("x = c(%s), rule %s", paste(cs$x, collapse = ", "), rule)
      expect_identical(pruned$changepoints, plain$changepoints, info = info)
      expect_equal(pruned$R, plain$R, info = info)
      if (rule %in% cs$fewer) expect_lt(sum(pruned$nb), sum(plain$nb))
    }
  }
})

test_that("one observation gives the one-row record without calling the test", {
  calls <- 0
  fn <- function(seg, gamma) { calls <<- calls + 1; TRUE }
  for (rule in c("none", "right", "both")) {
    res <- qtm0_call(4, 1, fn, rule, TRUE)
    expect_identical(res$changepoints, 1)
    expect_identical(res$lastIndexSet, c(1, 0))
    expect_identical(res$nb, 1)
    expect_null(res$costQ)
    expect_identical(res$R, matrix(c(0, 1, 0), 1, 3))
  }
  expect_identical(calls, 0)
})

test_that("bad options and bad answers stop the call with their messages", {
  pair <- function(seg, gamma) c(TRUE, TRUE)
  cases <- list(
    list(x = numeric(0), sub = "Both", fn = pair,
         msg = "'data' must contain at least one observation."),
    list(x = 1:3, sub = "Both", fn = pair,
         msg = "Invalid value for 'subtests'. Must be 'both', 'right', or 'none'."))
  for (cs in cases) expect_error(qtm0_call(cs$x, 1, cs$fn, cs$sub), cs$msg, fixed = TRUE)
  # the answer must be one logical value: TRUE, FALSE or NA
  answers <- list(
    list(c(TRUE, TRUE), "a logical vector of length 2"), list(logical(0), "a logical vector of length 0"),
    list(0.3, "a double vector of length 1"), list(NaN, "a double vector of length 1"),
    list(1, "a double vector of length 1"), list(2L, "an integer vector of length 1"),
    list(NA_integer_, "an integer vector of length 1"), list("TRUE", "a character vector of length 1"),
    list(NULL, "NULL"), list(list(TRUE), "a list vector of length 1"),
    list(sum, "an object of type 'builtin'"), list(identity, "an object of type 'closure'"))
  for (a in answers) {
    for (rule in c("both", "right", "none")) {
      expect_error(qtm0_call(c(1, 2, 3), 1, function(seg, gamma) a[[1]], rule),
                   sprintf("'test' must return a single TRUE, FALSE or NA, not %s.", a[[2]]),
                   fixed = TRUE, info = paste(a[[2]], rule))
    }
  }
  # a logical value with attributes is still one logical value
  expect_identical(qtm0_call(c(1, 2, 3), 1, function(seg, gamma) c(ok = TRUE), "both")$changepoints, 3)
  expect_identical(qtm0_call(c(1, 2, 3), 1, function(seg, gamma) matrix(FALSE), "both")$changepoints,
                   c(1, 2, 3))
  expect_error(qtm0_call(1:3, 1, "not a function", "both"), "Cannot convert object to a function",
               fixed = TRUE)
})

test_that("an R error inside the test function reaches the caller unchanged and ends the call", {
  calls <- 0
  raised <- structure(class = c("qtm0_probe_error", "error", "condition"),
                      list(message = "probe failed on purpose", call = quote(probe(seg))))
  failing <- function(seg, gamma) {
    calls <<- calls + 1
    if (calls == 3) stop(raised)
    TRUE
  }
  for (rule in c("none", "right", "both")) {
    calls <- 0
    caught <- tryCatch(qtm0_call(c(1, 2, 3, 4, 5), 1, failing, rule, FALSE),
                       error = function(e) e)
    expect_identical(caught, raised, info = rule)
    expect_identical(calls, 3, info = rule)
  }
  # a plain stop() keeps its message and class; the routine works normally afterwards
  expect_error(qtm0_call(c(1, 2, 3), 1, function(seg, gamma) stop("inner trouble"), "both"),
               "inner trouble", fixed = TRUE, class = "simpleError")
  expect_identical(qtm0_call(c(1, 2, 3), 1, function(seg, gamma) TRUE, "both")$changepoints, 3)
})

test_that("the standardised split test of qtm_custom's example gives qtm()'s segments", {
  # |z| <= sqrt(gamma / sigma2) is the two-mean gain test of qtm() at threshold gamma
  standardised_test <- function(sigma) {
    function(segment, gamma) {
      m <- length(segment)
      if (m < 2) return(TRUE)
      k <- seq_len(m - 1)
      s <- cumsum(segment)[k]
      z <- (s / k - (sum(segment) - s) / (m - k)) / sqrt(1 / k + 1 / (m - k)) / sigma
      max(abs(z)) <= gamma
    }
  }
  set.seed(21)
  series <- list(Nile, rep(c(0, 2, 0), c(30, 20, 30)) + rnorm(80), rnorm(60))
  for (x in series) {
    default <- qtm(x)
    custom <- qtm_custom(x, standardised_test(sqrt(default$sigma2)),
                         gamma = sqrt(default$gamma / default$sigma2))
    expect_identical(segment_ends(custom), segment_ends(default))
  }
})
