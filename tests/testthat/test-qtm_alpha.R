ns <- asNamespace("morvane")
null_table <- ns$qtm_null_quantiles
# the quantiles of a cell at the levels from 0.05, whose quantiles rest on more than a handful of
# series
at <- function(family, n) {
  null_table$q[null_table$family == family & null_table$n == n & null_table$alpha >= 0.05]
}

test_that("the null table covers every test, rule and subtest and falls with alpha", {
  tests <- c("gaussian_mean", "gamma_rate", "gaussian_variance", "quantile", "quantileExact",
             "varCost", "WilcoxonCost", "MedianMoodCost", "AR1", "AR1Profile", "AR1Focus")
  want <- c(vapply(tests, function(t) ns$qtm_null_family(t, "both", 0.25), ""),
            vapply(tests, function(t) ns$qtm_null_family(t, "right", 0.25), ""),
            vapply(tests, function(t) ns$qtm_null_family(t, "none", 0.25), ""),
            paste0("gaussian_mean/", ns$qtm_multiscale), "dyadic/both", "smuce/all",
            "smuce/dyadic")
  expect_setequal(unique(null_table$family), want)
  # split() by a factor with NA levels would leave out every family without a tail probability
  cells <- split(null_table, paste(null_table$family, null_table$tau, null_table$n))
  expect_length(cells, nrow(unique(null_table[c("family", "tau", "n")])))
  # every cell draws from a seed of its own
  expect_identical(anyDuplicated(unique(null_table[c("family", "tau", "n", "seed")])$seed), 0L)
  offsets <- paste0("gaussian_mean/", ns$qtm_multiscale)
  for (cell in cells) {
    label <- paste(cell$family[1], cell$tau[1], cell$n[1])
    q <- cell$q[order(cell$alpha)]
    expect_false(is.unsorted(rev(q)), label = label)
    # infinite only where short series stay whole (-Inf) or split (Inf) at every offset of a
    # multiscale subtest; at the levels below 0.01 one such series of a cell's 200 suffices, up
    # to n = 20
    expect_false(anyNA(q), label = label)
    common <- cell$alpha >= 0.01
    expect_true(all(is.finite(cell$q[common])) || cell$family[1] %in% offsets && cell$n[1] <= 10,
                label = label)
    expect_true(all(is.finite(cell$q)) || cell$family[1] %in% offsets && cell$n[1] <= 20,
                label = label)
  }
})

test_that("table cells are reproduced from their seeds", {
  for (case in list(list(family = "gaussian_mean/both", n = 10L),
                    list(family = "gaussian_mean/right", n = 20L),
                    list(family = "gaussian_mean/none", n = 50L),
                    list(family = "AR1Profile/none", n = 5L),
                    list(family = "quantile/none/tau", n = 10L, tau = 0.25),
                    list(family = "dyadic/both", n = 20L),
                    # a cell appended after the first table
                    list(family = "AR1/both", n = 100L),
                    list(family = "smuce/all", n = 50L),
                    list(family = "smuce/dyadic", n = 200L))) {
    tau <- if (is.null(case$tau)) NA_real_ else case$tau
    rows <- null_table[null_table$family == case$family & null_table$n == case$n &
                         (is.na(tau) | null_table$tau %in% tau), ]
    # the levels from 0.01 rest on the cell's own series, those below on more as well
    got <- suppressWarnings(ns$null_cell_quantiles(
      case$family, case$n, min(rows$reps), max(rows$reps), rows$seed[1], rows$alpha,
      quantile = tau))
    expect_equal(got$q, rows$q, tolerance = 1e-12)
    expect_identical(got$reps, rows$reps)
  }
})

test_that("critical thresholds by bisection over runs agree with the split gain and shortcuts", {
  # under "none" a series stays whole exactly when its largest split gain is at most gamma, and
  # under "right" when every prefix passes: the table takes the first in closed form and the
  # second from FOCuS passes; both must agree with the bisection over runs of the program
  set.seed(11)
  for (n in c(2, 6, 25, 60, 200)) {
    x <- rnorm(n) + 1e3
    s2 <- ns$sigma2_of(x)
    by_run <- function(rule) {
      ns$critical_threshold(function(g) {
        length(qtm(x, gamma = g * s2, subtests = rule)$changepoints) == 1L
      }, 4 * log(n), positive = TRUE)
    }
    none <- ns$null_one_segment("gaussian_mean", "none", x, 0.5)
    expect_equal(none, brute_max_split(x) / s2, tolerance = 1e-6)
    expect_equal(by_run("none"), none, tolerance = 0.011)
    right <- ns$critical_threshold(ns$null_one_segment("gaussian_mean", "right", x, 0.5),
                                   4 * log(n), positive = TRUE)
    expect_equal(right, by_run("right"), tolerance = 0.011)
  }
  # long series: no overflow of the lengths' product
  expect_equal(ns$max_split_gain(c(rep(0, 60000), rep(1, 60000))), 30000)
})

test_that("the dyadic table's thresholds are the dyadic routine's, from the pruned program", {
  # with one threshold for every band, the dyadic procedure keeps a series whole exactly when
  # the Gaussian mean test under "both" does; the table finds the critical threshold by the
  # latter, and it must be the dyadic routine's own
  set.seed(14)
  cases <- list(rnorm(2), rnorm(3), rnorm(7) * 5 + 3, rnorm(8), rnorm(33), rnorm(100),
                c(rnorm(60), rnorm(60) + 1.5), rnorm(257) * 1e-3)
  for (x in cases) {
    n <- length(x)
    s2 <- ns$sigma2_of(x)
    by_dyadic <- function(g) {
      length(ns$QTM_both_dyadic(x, rep(g * s2, ns$dyadic_band_count(n)))$changepoints) == 1L
    }
    by_table <- ns$null_one_segment("dyadic", "both", x, 0.5)
    crit <- ns$critical_threshold(by_dyadic, 4 * log(n), positive = TRUE)
    expect_identical(ns$critical_threshold(by_table, 4 * log(n), positive = TRUE), crit,
                     label = paste("n =", n))
    for (g in crit * c(0.3, 0.98, 1.02, 3)) {
      expect_identical(by_table(g), by_dyadic(g), label = paste("n =", n, "g =", g))
    }
  }
  # the same law as the default's: the two families' quantiles, simulated from different
  # seeds, agree within their sampling error at the long lengths
  for (n in c(1000, 3000, 10000)) {
    expect_equal(at("dyadic/both", n), at("gaussian_mean/both", n), tolerance = 0.1,
                 label = paste("n =", n))
  }
})

test_that("the two AR(1) mean tests share their null law under \"both\"", {
  # the exact test with the estimated noise variance and the FOCuS one find the same critical
  # threshold series by series, so their cells, simulated from different seeds, must agree
  # within their sampling error
  for (n in c(20L, 300L)) {
    expect_identical(suppressWarnings(ns$simulate_null_critical("AR1/both", n, 5L, 31L)),
                     suppressWarnings(ns$simulate_null_critical("AR1Focus/both", n, 5L, 31L)),
                     label = paste("n =", n))
  }
  for (n in c(1000, 3000)) {
    expect_equal(at("AR1/both", n), at("AR1Focus/both", n), tolerance = 0.1,
                 label = paste("n =", n))
  }
})

test_that("every test and subtest runs with its defaults and records alpha and gamma", {
  set.seed(3)
  x <- rnorm(40)
  runs <- rbind(expand.grid(test = ns$qtm_tests, subtests = ns$qtm_rules,
                            stringsAsFactors = FALSE),
                data.frame(test = "gaussian_mean",
                           subtests = setdiff(ns$qtm_multiscale, "both_empirical")))
  for (i in seq_len(nrow(runs))) {
    y <- if (runs$test[i] == "gamma_rate") exp(x) else x
    fit <- suppressWarnings(qtm(y, test = runs$test[i], subtests = runs$subtests[i]))
    expect_identical(fit$alpha, 0.05)
    expect_true(is.finite(fit$gamma))
  }
  fit <- qtm(rnorm(1000), subtests = "both_empirical")
  expect_identical(fit$alpha, 0.05)
  expect_true(is.finite(qtm_dyadic(x)$gamma[1]))
})

test_that("gamma follows alpha: falls as alpha grows, scales with the noise, and maps back", {
  set.seed(8)
  x <- rnorm(150)
  gammas <- vapply(c(0.01, 0.05, 0.2, 0.5), function(a) qtm(x, alpha = a)$gamma, 0)
  expect_true(all(diff(gammas) < 0))
  expect_equal(qtm(10 * x)$gamma, 100 * qtm(x)$gamma)
  expect_equal(qtm(10 * x, test = "quantile", quantile = 0.1)$gamma,
               10 * qtm(x, test = "quantile", quantile = 0.1)$gamma)
  back <- qtm(x, gamma = qtm(x, alpha = 0.07)$gamma)
  expect_equal(back$alpha, 0.07, tolerance = 1e-6)
  expect_identical(back$alpha_note, "implied by gamma")
  expect_identical(qtm(x, gamma = 1e6)$alpha_note, "or less, implied by gamma")
  expect_identical(qtm_dyadic(x, alpha = 0.05)$gamma, qtm_dyadic(x)$gamma)
  # beyond the simulated lengths the quantiles are extended in log n, and the fit says so
  long <- qtm(rnorm(150), test = "MedianMoodCost", subtests = "right")
  expect_identical(long$alpha_note, "extrapolated beyond n = 100")
  expect_match(paste(capture.output(print(long)), collapse = "\n"),
               "alpha = 0.05 (extrapolated beyond n = 100), gamma = ", fixed = TRUE)
})

test_that("beyond the table the quantiles follow a rising line and hold a falling one", {
  lengths <- c(100, 200, 500)
  # one level rising beyond the table, one falling
  part <- list(lengths = lengths, log_lengths = log(lengths),
               q = cbind(c(10, 12, 14), c(10, 14, 12)))
  expect_equal(ns$quantiles_at_length(part, 5000), c(14 + 2 / log(2.5) * log(10), 12))
  expect_equal(ns$quantiles_at_length(part, 300),
               c(12 + 2 * log(1.5) / log(2.5), 14 - 2 * log(1.5) / log(2.5)))
  expect_identical(ns$quantiles_at_length(part, 50), c(10, 10))
  # every family: no threshold far beyond its table below the last tabled one
  for (family in unique(null_table$family)) {
    tau <- if (endsWith(family, "/tau")) 0.25 else 0.5
    longest <- ns$null_quantiles_at(family, 1e4, tau)$longest
    expect_true(all(ns$null_quantiles_at(family, 1e7, tau)$q >=
                      ns$null_quantiles_at(family, longest, tau)$q), label = family)
  }
})

test_that("the rank-sum quantiles grow as a power of n beyond the table", {
  # counts of 130 and 400 at n = 50 and 100: exponent log2(400 / 130), followed on the log scale
  lengths <- c(20, 50, 100)
  part <- list(lengths = lengths, log_lengths = log(lengths),
               q = cbind(c(30, 130, 400), c(30, 130, 120)))
  exponent <- log(400 / 130) / log(2)
  expect_equal(ns$quantiles_at_length(part, 3000, "power"), c(400 * 30^exponent, 120))
  # within the table the growth form changes nothing
  expect_identical(ns$quantiles_at_length(part, 70, "power"), ns$quantiles_at_length(part, 70))
  # on the shipped table the power law lies above the line in log n from the same two lengths,
  # so the rate beyond the table can only fall
  for (rule in ns$qtm_rules) {
    family <- paste0("WilcoxonCost/", rule)
    index <- ns$null_family_index(family)
    expect_identical(index$growth, "power")
    expect_true(all(ns$null_quantiles_at(family, 3000)$q >
                      ns$quantiles_at_length(index$parts[[1L]], 3000, "log")), label = family)
  }
  expect_identical(ns$null_growth("gaussian_mean/both"), "log")
})

test_that("alpha far beyond the simulated lengths warns that the rate is not promised", {
  longest <- function(family) ns$null_quantiles_at(family, 10)$longest
  limit <- ns$qtm_alpha_extension * longest("MedianMoodCost/right")
  msg <- sprintf("'alpha' = 0.05 is not promised at n = %d: its threshold is extended from simulations up to n = %d",
                 limit + 1, longest("MedianMoodCost/right"))
  expect_warning(ns$resolve_alpha(NULL, 0.05, limit + 1, "MedianMoodCost/right", 1), msg,
                 fixed = TRUE)
  # at the limit, with gamma given (whose implied rate says it is extrapolated), and for the
  # families simulated to n = 1e5: no warning
  expect_silent(ns$resolve_alpha(NULL, 0.05, limit, "MedianMoodCost/right", 1))
  expect_silent(ns$resolve_alpha(5, 0.05, 100 * limit, "MedianMoodCost/right", 1))
  for (rule in ns$qtm_rules) {
    expect_silent(ns$resolve_alpha(NULL, 0.05, 1e8, paste0("gaussian_mean/", rule), 1))
  }
  # the same limit for every level: each family's levels are simulated at the same lengths
  for (alpha in c(0.001, 0.01, 0.2, 0.5)) {
    expect_warning(ns$resolve_alpha(NULL, alpha, limit + 1, "MedianMoodCost/right", 1),
                   sprintf("'alpha' = %g is not promised at n = %d", alpha, limit + 1),
                   fixed = TRUE)
    expect_silent(ns$resolve_alpha(NULL, alpha, limit, "MedianMoodCost/right", 1))
  }
  tab <- ns$qtm_null_quantiles
  for (family in unique(tab$family)) {
    lengths <- lapply(split(tab$n[tab$family == family], tab$alpha[tab$family == family]),
                      function(n) sort(unique(n)))
    expect_true(all(vapply(lengths, identical, NA, lengths[[1L]])), label = family)
  }
  # from qtm() itself, whose fit still notes the extrapolation
  n <- 10 * longest("gamma_rate/none") + 1
  set.seed(6)
  expect_warning(fit <- qtm(rexp(n), test = "gamma_rate", subtests = "none"),
                 sprintf("'alpha' = 0.05 is not promised at n = %d", n), fixed = TRUE)
  expect_identical(fit$alpha_note, sprintf("extrapolated beyond n = %d",
                                           longest("gamma_rate/none")))
})

test_that("alpha is checked and refused where no table applies", {
  x <- rnorm(30)
  cases <- list(
    list(call = quote(qtm(x, alpha = 0.0009)), msg = "'alpha' must be a single number from 0.001 to 0.5"),
    list(call = quote(qtm(x, alpha = NA)), msg = "'alpha' must be a single number"),
    list(call = quote(qtm_dyadic(x, alpha = 0.9)), msg = "'alpha' must be a single number from 0.001 to 0.5"),
    list(call = quote(qtm(x, test = "gamma_rate", alpha = 0.501)), msg = "'alpha' must be a single number from 0.001 to 0.5"),
    list(call = quote(smuce(x, alpha = 1e-4)), msg = "'alpha' must be a single number from 0.001 to 0.5"),
    list(call = quote(smuce(x, alpha = "0.1")), msg = "'alpha' must be a single number"),
    list(call = quote(qtm(x, subtests = "both_rmin", r_min = 3)),
         msg = "'alpha' has no simulated thresholds for these settings: give 'gamma' (see the section 'Choosing gamma' of ?qtm)"),
    list(call = quote(qtm(x, test = "quantile", quantile = 0.05)),
         msg = "'alpha' has no simulated thresholds for these settings: give 'gamma' (see the section 'Choosing gamma' of ?qtm)"))
  for (case in cases) expect_error(eval(case$call), case$msg, fixed = TRUE)
  expect_identical(qtm(x, gamma = 3, subtests = "both_rmin", r_min = 3)$alpha, NA_real_)
})

test_that("the ends of the alpha range run for every family and the thresholds fall with alpha", {
  # levels at, between and beyond the tabled ones, at lengths within, between and beyond every
  # family's cells
  alphas <- c(0.001, 0.0015, 0.002, 0.003, 0.005, 0.007, 0.01, 0.03, 0.05, 0.2, 0.5)
  offsets <- paste0("gaussian_mean/", ns$qtm_multiscale)
  for (family in unique(null_table$family)) {
    lengths <- sort(unique(null_table$n[null_table$family == family]))
    tried <- unique(c(2, lengths[1] + 1, 150, lengths[length(lengths)], 7 * max(lengths)))
    # the offsets' shortest cells are infinite where every offset keeps (or splits) them
    if (family %in% offsets) tried <- tried[tried > 10]
    for (n in tried) {
      g <- vapply(alphas, function(a) {
        suppressWarnings(ns$resolve_alpha(NULL, a, n, family, 1, quantile = 0.25)$gamma)
      }, 0)
      label <- paste(family, n)
      expect_false(anyNA(g), label = label)
      expect_false(is.unsorted(rev(g)), label = label)
    }
  }
  x <- rnorm(200)
  for (a in c(0.001, 0.5)) {
    expect_identical(qtm(x, alpha = a)$alpha, a)
    expect_identical(qtm(abs(x) + 0.1, test = "gamma_rate", alpha = a)$alpha, a)
    expect_identical(smuce(x, alpha = a)$alpha, a)
  }
  expect_gt(qtm(x, alpha = 0.001)$gamma, qtm(x, alpha = 0.01)$gamma)
  # a threshold above every tabled quantile implies the least level of the range
  expect_identical(qtm(x, gamma = 1e6)$alpha, 0.001)
})

test_that("tail quantiles below 0.01 follow the exponential tail fitted to the largest values", {
  set.seed(12)
  alpha <- c(0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.3, 0.5)
  for (reps in c(200, 1000, 5000)) {
    crit <- rexp(reps) + 3
    got <- ns$null_quantile_rows(crit, alpha)
    sample_q <- stats::quantile(crit, 1 - alpha, type = 7, names = FALSE)
    far <- alpha < 0.01 & reps * alpha < 10
    expect_identical(got[!far], sample_q[!far])
    # the exceedances over the (k + 1)-th largest value, k = 2 % of the series
    k <- max(10, floor(0.02 * reps))
    top <- sort(crit, decreasing = TRUE)
    beta <- mean(top[1:k] - top[k + 1])
    expect_equal(got[far], pmax(top[k + 1] + beta * log(k / (reps * alpha[far])),
                                sample_q[alpha == 0.01]))
    # an exponential tail of unit scale: the 0.001 quantile is 3 + log(1000)
    expect_lt(abs(got[1] - (3 + log(1000))), 1.5)
  }
  # levels with at least ten series above stay sample quantiles
  crit <- rexp(20000)
  expect_identical(ns$null_quantile_rows(crit, alpha),
                   stats::quantile(crit, 1 - alpha, type = 7, names = FALSE))
})

test_that("the variance test judges the spread about the series' median level", {
  set.seed(4)
  v <- c(rnorm(80, sd = 1), rnorm(80, sd = 4))
  fit <- qtm(v, test = "gaussian_variance")
  shifted <- qtm(v + 10, test = "gaussian_variance")
  expect_identical(segment_ends(shifted), segment_ends(fit))
  expect_equal(coef(shifted), coef(fit))
  expect_equal(shifted$centre, median(v) + 10)
})

test_that("coef gives each test's parameter, as plain R estimates it", {
  set.seed(21)
  # segments of 41 observations: rank floor(tau * 40) is stats::quantile's type 7 at tau = 0.25
  base <- c(rnorm(41, 0, 1), rnorm(41, 6, 3))
  ends <- c(41L, 82L)
  pieces <- split(base, rep(1:2, c(41, 41)))
  per <- function(f, v = pieces) unname(vapply(v, f, 0))
  cases <- list(
    list(test = "gaussian_mean", x = base, want = per(mean)),
    list(test = "varCost", x = base, want = per(function(s) mean((s - mean(s))^2))),
    list(test = "gaussian_variance", x = base,
         want = per(function(s) mean((s - median(base))^2))),
    list(test = "gamma_rate", x = exp(base / 3),
         want = per(function(s) 1 / mean(s), split(exp(base / 3), rep(1:2, c(41, 41))))),
    list(test = "WilcoxonCost", x = base, want = per(median)),
    list(test = "MedianMoodCost", x = base, want = per(median)),
    list(test = "quantileExact", x = base, quantile = 0.25,
         want = cbind(q0.25 = per(function(s) quantile(s, 0.25, names = FALSE)),
                      q0.75 = per(function(s) quantile(s, 0.75, names = FALSE)))),
    list(test = "AR1", x = base, rho = 0.3, want = cbind(mean = per(mean), rho = 0.3)))
  for (case in cases) {
    fit <- qtm(case$x, gamma = 1e9, test = case$test, cost = "gaussian",
               quantile = if (is.null(case$quantile)) 0.5 else case$quantile,
               rho = if (is.null(case$rho)) NA else case$rho, sigma2 = 1)
    fit$changepoints <- ends  # the fixture's segments, whatever the threshold found
    expect_equal(coef(fit), case$want, label = case$test)
  }
  fit <- qtm(base, gamma = 1e9, test = "gaussian_variance")
  fit$changepoints <- ends
  s <- summary(fit)$segments
  expect_equal(s$sd, sqrt(s$variance))
  expect_named(s, c("start", "end", "length", "variance", "sd", "rss"))
})

test_that("the AR(1) coefficient survives rounding, extreme scales and smooth series", {
  set.seed(12)
  n <- 500
  y <- as.numeric(arima.sim(list(ar = 0.8), n)) + rep(c(0, 4), each = n / 2)
  for (digits in list(NULL, 1, 0)) {
    z <- if (is.null(digits)) y else round(y, digits)
    rho <- ar1_rho(z)
    expect_gt(rho, 0.6)
    expect_lt(rho, 0.97)
    expect_lte(length(changepoints(qtm(z, test = "AR1Focus"))), 2L)
  }
  x <- rnorm(50)
  expect_equal(ar1_rho(x * 1e160), ar1_rho(x))
  expect_equal(ar1_rho(x * 1e-160), ar1_rho(x))
  expect_warning(rho <- ar1_rho(sin(seq(0, 20, length.out = 400))),
                 "the AR(1) coefficient estimate is 0.999, at its bound", fixed = TRUE)
  expect_identical(rho, 0.999)
})

test_that("the indexed lookup of the table gives approx()'s interpolation to the last bit", {
  # the lookup as first written: approx() over the table's rows at every call
  by_approx <- function(family, n, quantile) {
    tab <- null_table[null_table$family == family, ]
    at_n <- function(part) {
      part <- part[order(part$alpha, part$n), ]
      lengths <- sort(unique(part$n))
      k <- length(lengths)
      vapply(split(part$q, part$alpha), function(q) {
        if (k == 1L || n <= lengths[1L]) return(q[1L])
        if (n > lengths[k]) {
          if (startsWith(family, "WilcoxonCost/")) {
            return(q[k] * (n / lengths[k])^max(0, log(q[k] / q[k - 1L]) /
                                                   log(lengths[k] / lengths[k - 1L])))
          }
          return(q[k] + max(0, (q[k] - q[k - 1L]) / log(lengths[k] / lengths[k - 1L])) *
                   log(n / lengths[k]))
        }
        stats::approx(log(lengths), q, log(n))$y
      }, 0)
    }
    q <- if (endsWith(family, "/tau")) {
      by_tau <- vapply(split(tab, tab$tau), at_n, numeric(length(unique(tab$alpha))))
      apply(by_tau, 1L, function(v) stats::approx(ns$qtm_null_taus, v, quantile, rule = 2)$y)
    } else {
      at_n(tab)
    }
    unname(q)
  }
  outcome <- function(expr) tryCatch(expr, error = conditionMessage)
  # lengths below, at, between and beyond the tabled ones; tail probabilities at, between and
  # beyond the tabled ones
  for (family in unique(null_table$family)) {
    for (n in c(2L, 5L, 7L, 100L, 333L, 1000L, 54321L)) {
      for (quantile in if (endsWith(family, "/tau")) c(0.1, 0.17, 0.4, 0.5) else 0.5) {
        got <- ns$null_quantiles_at(family, n, quantile)
        info <- sprintf("%s, n = %d, quantile %g", family, n, quantile)
        expect_identical(got$q, by_approx(family, n, quantile), info = info)
        # gamma for a rate between and at the tabled levels, from the quantiles made to grow as
        # alpha falls (beyond the table the levels' lines may cross)
        rising <- if (anyNA(got$q)) got$q else rev(cummax(rev(got$q)))
        for (alpha in c(0.001, 0.003, 0.01, 0.013, 0.05, 0.5)) {
          # cells next to infinite ones are undefined and left out by approx(), which then
          # fails where fewer than two remain; the lookup fails with it
          reference <- function() {
            max(stats::approx(log(got$alpha), rising, log(alpha))$y, .Machine$double.eps)
          }
          expect_identical(outcome(suppressWarnings(
                             ns$resolve_alpha(NULL, alpha, n, family, 1, quantile)$gamma)),
                           outcome(reference()), info = info)
        }
      }
    }
  }
})

test_that("thresholds kept from earlier lookups are those of a fresh lookup", {
  # lookups that revisit families, lengths, tail probabilities and levels in an order that
  # leaves some level last looked up at another length, each against the same lookup made with
  # nothing kept
  fresh <- function() rm(list = ls(ns$null_index), envir = ns$null_index)
  cases <- expand.grid(family = c("gaussian_mean/both", "quantile/right/tau", "WilcoxonCost/none"),
                       n = c(50, 1000, 50), quantile = c(0.25, 0.3), alpha = c(0.05, 0.01, 0.05),
                       stringsAsFactors = FALSE)
  set.seed(3)
  cases <- cases[sample(nrow(cases)), ]
  lookup <- function(cs) {
    suppressWarnings(ns$resolve_alpha(NULL, cs$alpha, cs$n, cs$family, 2, cs$quantile))
  }
  fresh()
  kept <- lapply(seq_len(nrow(cases)), function(i) lookup(cases[i, ]))
  once <- lapply(seq_len(nrow(cases)), function(i) {
    fresh()
    lookup(cases[i, ])
  })
  expect_identical(kept, once)
  fresh()
})
