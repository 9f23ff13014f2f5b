# The false-alarm rate alpha of qtm() and qtm_dyadic(): the probability that a series without
# change is split. A series stays in one segment exactly when the whole series is admissible,
# that is when its critical threshold (the least gamma at which it is) is at most gamma, so
# gamma for a rate alpha is the 1 - alpha quantile of the critical threshold under no change.
# Those quantiles are simulated by data-raw/qtm_null_quantiles.R with simulate_null_critical()
# below and shipped in R/sysdata.rda as `qtm_null_quantiles`: one row per family, length n and
# level alpha, on the scale of the statistic divided by the noise scale of qtm_noise_scale().

# Levels the table holds; alpha is interpolated between them on the log scale.
qtm_alpha_range <- c(0.001, 0.5)
# Tail probabilities of the quantile tests the table holds; others are interpolated in between,
# and probabilities above the last take its quantile (their spread is narrower, so the rate
# only falls).
qtm_null_taus <- c(0.1, 0.25, 0.4)

# The table's name for a configuration, or NA when the table does not cover it (tuned
# multiscale constants). Quantile tests carry their tail probability.
qtm_null_family <- function(test, subtests, quantile = 0.5, ar1_profile = FALSE, tuned = FALSE) {
  if (tuned) return(NA_character_)
  if (test == "AR1" && ar1_profile) test <- "AR1Profile"
  family <- paste(test, subtests, sep = "/")
  if (test == "quantile" || test == "quantileExact") {
    if (quantile < qtm_null_taus[1L]) return(NA_character_)
    family <- paste0(family, "/tau")
  }
  family
}

# The noise scale the statistic is measured in, as the dispatch table gives it for each test:
# the variance for statistics on the scale of the data squared (mean rules, the dyadic bands,
# the segment variance), the standard deviation for the quantile spreads, and 1 for statistics
# already free of the scale (and for the multiscale subtests).
qtm_noise_scale <- function(test, subtests, sigma2) {
  if (any(qtm_multiscale == subtests)) return(1)
  switch(qtm_noise_scales[[test]], variance = sigma2, deviation = sqrt(sigma2), 1)
}

qtm_uses_noise_scale <- function(test, subtests) {
  !any(qtm_multiscale == subtests) && qtm_noise_scales[[test]] != "none"
}

# How far beyond its longest simulated length a family's quantiles are extended without a
# warning: the slope between the two longest lengths is not trusted for more than a decade
# beyond them (extended a hundredfold and more, the profiled AR(1) and length-only tables split
# change-free series of 1e5 into 4 and 3 segments). Families simulated to n = 1e5 (the mean
# test's three rules, whose quantiles are linear in log n over four decades, and smuce()'s
# statistic, whose length penalty keeps its quantiles nearly flat in n) are extended without
# one.
qtm_alpha_extension <- 10
qtm_alpha_trusted <- 1e5

# How a family's quantiles grow beyond the table: "power" (linear in log n on the log scale) for
# the rank-sum test, whose statistic is a count that grows like n^1.5, so that a line in log n
# falls ever further behind it (tabled to n = 100, it split change-free series of 3,000 into 9
# segments); "log" (linear in log n) for the others, which are likelihood ratios, spreads or
# penalised offsets.
null_growth <- function(family) {
  if (startsWith(family, "WilcoxonCost/")) "power" else "log"
}

# The quantiles of `family` at length n, one per tabled level, interpolated linearly in log n
# (below the shortest tabled length the shortest's; beyond the longest, the line through the
# two longest when it rises, else the longest's, on the scale of null_growth()), and for the
# quantile tests linearly in their tail probability.
null_quantiles_at <- function(family, n, quantile = 0.5) {
  index <- null_family_index(family)
  q <- if (is.null(index$taus)) {
    quantiles_at_length(index$parts[[1L]], n, index$growth)
  } else {
    by_tau <- do.call(rbind, lapply(index$parts, quantiles_at_length, n = n,
                                    growth = index$growth))
    if (anyNA(by_tau)) {
      # approx() leaves the undefined cells out
      apply(by_tau, 2L, function(v) stats::approx(index$taus, v, quantile, rule = 2)$y)
    } else {
      approx_rows(index$taus, by_tau, min(max(quantile, index$taus[1L]),
                                          index$taus[length(index$taus)]))
    }
  }
  list(alpha = index$alpha, log_alpha = index$log_alpha, q = q, longest = index$longest,
       shortest = index$shortest)
}

# The table of one family rearranged once per session for null_quantiles_at(): the levels (and
# their logarithms), and per tabled tail probability a part holding its lengths (and their
# logarithms) and the quantiles as a matrix, one row per length and one column per level.
null_index <- new.env(parent = emptyenv())

null_family_index <- function(family) {
  index <- null_index[[family]]
  if (!is.null(index)) return(index)
  tab <- qtm_null_quantiles[qtm_null_quantiles$family == family, ]
  part_of <- function(part) {
    part <- part[order(part$alpha, part$n), ]
    lengths <- sort(unique(part$n))
    list(lengths = lengths, log_lengths = log(lengths),
         q = matrix(part$q, nrow = length(lengths), dimnames = NULL))
  }
  tabled_tau <- endsWith(family, "/tau")
  alpha <- sort(unique(tab$alpha))
  index <- list(alpha = alpha, log_alpha = log(alpha),
                taus = if (tabled_tau) qtm_null_taus,
                parts = if (tabled_tau) unname(lapply(split(tab, tab$tau), part_of))
                        else list(part_of(tab)),
                longest = max(tab$n), shortest = min(tab$n), growth = null_growth(family),
                at = new.env(parent = emptyenv()))
  assign(family, index, envir = null_index)
  index
}

# What resolve_alpha() reads of the table for one family at length n (and tail probability
# `quantile`): null_quantiles_at()'s quantiles made never to fall as alpha does (beyond the
# table each level follows its own line, and lines of nearby levels may cross), as a column
# matrix too, the note on how they were obtained and the quantile at the level last looked up.
# Kept in the family's index for up to alpha_cached_lengths lengths, so that the many short
# series of one length a session may segment look the table up once.
alpha_cached_lengths <- 1000L

alpha_at_length <- function(family, n, quantile) {
  index <- null_family_index(family)
  key <- if (is.null(index$taus)) as.character(n) else sprintf("%.17g/%.17g", n, quantile)
  entry <- index$at[[key]]
  if (!is.null(entry)) return(entry)
  table <- null_quantiles_at(family, n, quantile)
  if (!anyNA(table$q)) table$q <- rev(cummax(rev(table$q)))
  table$column <- matrix(table$q)
  # the quantile at the level last looked up, which a session mostly asks for again
  table$last <- new.env(parent = emptyenv())
  table$note <- if (n > table$longest) {
    sprintf("extrapolated beyond n = %d", table$longest)
  } else if (n < table$shortest) {
    sprintf("as at n = %d", table$shortest)
  }
  if (length(index$at) < alpha_cached_lengths) assign(key, table, envir = index$at)
  table
}

# The quantiles of one part at length n, one per level (see null_quantiles_at()); `growth` is
# null_growth()'s.
quantiles_at_length <- function(part, n, growth = "log") {
  lengths <- part$lengths
  q <- part$q
  k <- length(lengths)
  if (k == 1L || n <= lengths[1L]) return(q[1L, ])
  if (n > lengths[k]) {
    # beyond the longest length the line through the two longest is followed only upwards: a
    # quantile that falls there (an estimated parameter that improves with n, as the AR(1)
    # coefficient does, or sampling noise) is held at its last value, since a falling line
    # extended far enough drives the rate without bound (AR1Focus under "both": 0.64 at
    # n = 2000)
    if (growth == "power" && all(q[(k - 1L):k, ] > 0)) {
      # a count: its logarithm follows the line, which rises as long as the count does
      slope <- pmax(0, log(q[k, ] / q[k - 1L, ]) / log(lengths[k] / lengths[k - 1L]))
      return(q[k, ] * (n / lengths[k])^slope)
    }
    slope <- pmax(0, (q[k, ] - q[k - 1L, ]) / log(lengths[k] / lengths[k - 1L]))
    return(q[k, ] + slope * log(n / lengths[k]))
  }
  approx_rows(part$log_lengths, q, log(n))
}

# stats::approx(x, y[, j], v)$y for every column j of `y` at once, with approx's arithmetic, so
# that the values are the same to the last bit: x increases strictly, v lies within its range.
approx_rows <- function(x, y, v) {
  i <- sum(x <= v)
  if (x[i] == v) return(y[i, ])
  y[i, ] + (y[i + 1L, ] - y[i, ]) * ((v - x[i]) / (x[i + 1L] - x[i]))
}

# The threshold of tabled quantile q at noise scale `scale`, with its rate and note.
alpha_threshold <- function(q, scale, alpha, note, call) {
  # a zero quantile (a spread that is always zero) still needs a positive threshold
  threshold <- max(q * scale, .Machine$double.eps * scale)
  # the tabled quantile is in units of the noise scale, which near the largest double leaves
  # no finite threshold (quantiles that are not finite themselves are passed on as they are)
  if (is.finite(q) && !is.finite(threshold)) {
    stop_arg(sprintf(paste0("'alpha' gives no finite threshold: the noise scale %g of 'x' (or ",
                            "of the 'sigma2' given) is too large; scale 'x' down"), scale),
             call)
  }
  list(gamma = threshold, alpha = alpha, note = note)
}

# gamma for a given alpha, or alpha implied by a given gamma; `scale` is qtm_noise_scale().
# Returns the threshold, the rate and a note on how the rate was obtained. `threshold` and
# `help` name the threshold argument and where its choice is explained, for the messages.
resolve_alpha <- function(gamma, alpha, n, family, scale, quantile = 0.5, call = sys.call(-1),
                          threshold = "gamma", help = "the section 'Choosing gamma' of ?qtm") {
  if (is.null(gamma) && n >= 2L && !is.na(family)) {
    # the level last looked up at this length passed every check then, and the length is
    # within the table's reach: its quantile serves at once
    table <- alpha_at_length(family, n, quantile)
    last <- table$last
    if (identical(last$alpha, alpha) && !(n > qtm_alpha_extension * table$longest &&
                                          table$longest < qtm_alpha_trusted)) {
      return(alpha_threshold(last$q, scale, alpha, table$note, call))
    }
  }
  if (is.null(gamma)) {
    if (is.na(family)) {
      stop_arg(paste0("'alpha' has no simulated thresholds for these settings: give 'gamma' ",
                      "(see the section 'Choosing gamma' of ?qtm)"), call)
    }
    check_number(alpha, "alpha", na_ok = FALSE, call = call)
    if (alpha < qtm_alpha_range[1L] || alpha > qtm_alpha_range[2L]) {
      stop_arg(sprintf("'alpha' must be a single number from %g to %g", qtm_alpha_range[1L],
                       qtm_alpha_range[2L]), call)
    }
  }
  # a series of at most one observation is one segment whatever the threshold
  if (n < 2L) return(list(gamma = if (is.null(gamma)) 1 else gamma, alpha = 0, note = NULL))
  if (is.na(family)) return(list(gamma = gamma, alpha = NA_real_, note = "not tabled"))
  table <- alpha_at_length(family, n, quantile)
  if (is.null(gamma) && n > qtm_alpha_extension * table$longest &&
      table$longest < qtm_alpha_trusted) {
    warning(simpleWarning(sprintf(paste(
      "'alpha' = %g is not promised at n = %.0f: its threshold is extended from simulations up",
      "to n = %.0f, more than %g times shorter; give '%s' or check the rate on simulated",
      "series (see %s)"),
      alpha, as.double(n), as.double(table$longest), qtm_alpha_extension, threshold, help), call))
  }
  note <- table$note
  if (is.null(gamma)) {
    last <- table$last
    if (identical(last$alpha, alpha)) {
      q <- last$q
    } else {
      la <- log(alpha)
      q <- if (anyNA(table$q)) {
        # cells made undefined by infinite neighbours, which approx() leaves out
        stats::approx(table$log_alpha, table$q, la)$y
      } else if (la < table$log_alpha[1L] || la > table$log_alpha[length(table$log_alpha)]) {
        NA_real_  # approx's rule 1
      } else {
        approx_rows(table$log_alpha, table$column, la)
      }
      last$alpha <- alpha
      last$q <- q
    }
    return(alpha_threshold(q, scale, alpha, note, call))
  }
  g <- gamma[1L] / scale
  if (length(unique(gamma)) > 1L) return(list(gamma = gamma, alpha = NA_real_, note = "varies"))
  # levels left undefined by infinite neighbours in the table say nothing of the rate
  defined <- !is.na(table$q)
  if (!any(defined)) return(list(gamma = gamma, alpha = NA_real_, note = "not tabled"))
  qs <- table$q[defined]
  implied <- if (g >= max(qs)) qtm_alpha_range[1L] else if (g <= min(qs))
    qtm_alpha_range[2L] else exp(stats::approx(qs, log(table$alpha[defined]), g, ties = mean)$y)
  if (g >= max(qs) && !all(defined)) implied <- min(table$alpha[defined])
  note <- c(if (g >= max(qs)) "or less" else if (g <= min(qs)) "or more",
            paste("implied by", threshold), note)
  list(gamma = gamma, alpha = implied, note = paste(note, collapse = ", "))
}

# ---- simulation of the table (used by data-raw/qtm_null_quantiles.R and its tests) ----

# The quantiles of one cell of the table at the levels `alphas`: those from 0.01 up from `reps`
# series drawn from `seed`, those below from these and `tail_reps - reps` more drawn from
# seed + null_tail_seed (where tail_reps > reps), so that adding series for the tail leaves the
# other levels as they were. Returns the quantiles and the number of series behind each.
null_tail_seed <- 1000000L
null_cell_quantiles <- function(family, n, reps, tail_reps, seed, alphas, quantile = 0.5) {
  crit <- simulate_null_critical(family, n, reps, seed, quantile)
  q <- null_quantile_rows(crit, alphas)
  tail <- alphas < 0.01 & tail_reps > reps
  if (any(tail)) {
    extra <- simulate_null_critical(family, n, tail_reps - reps, seed + null_tail_seed, quantile)
    q[tail] <- null_quantile_rows(c(crit, extra), alphas)[tail]
    by_level <- order(alphas, decreasing = TRUE)
    q[by_level] <- cummax(q[by_level])
  }
  list(q = q, reps = ifelse(tail, tail_reps, reps))
}

# A series without change for `family`: exponential for the rate test, stationary Gaussian
# AR(1) with coefficient 0.5 for the AR(1) tests, standard Gaussian otherwise (smuce too).
null_series <- function(family, n) {
  test <- strsplit(family, "/", fixed = TRUE)[[1L]][1L]
  if (test == "gamma_rate") return(stats::rexp(n))
  if (test %in% qtm_ar1_tests) {
    e <- stats::rnorm(n)
    e[1L] <- e[1L] / sqrt(1 - 0.25)
    return(as.numeric(stats::filter(e, 0.5, method = "recursive")))
  }
  stats::rnorm(n)
}

# Least threshold at which `one_segment` holds, to a relative precision `tol`, by bracketing
# from `guess` and bisection. Thresholds of the positive statistics are searched on the log
# scale; those of the multiscale offsets on the line.
critical_threshold <- function(one_segment, guess, positive, tol = 0.01) {
  to <- if (positive) log else identity
  from <- if (positive) exp else identity
  # a first step of a tenth keeps the probes near the answer, where runs are cheap: far below
  # it a series splits into many segments
  step <- if (positive) 0.1 else max(abs(guess), 1) / 10
  lo <- hi <- to(guess)
  if (one_segment(guess)) {
    repeat {
      lo <- hi - step
      if (!one_segment(from(lo))) break
      hi <- lo
      step <- 2 * step
      # e^-50 of the guess: no threshold of a positive statistic is that small but zero
      if (step > 50) return(if (positive) 0 else -Inf)
    }
  } else {
    repeat {
      hi <- lo + step
      if (one_segment(from(hi))) break
      lo <- hi
      step <- 2 * step
      if (step > 50) return(Inf)
    }
  }
  width <- if (positive) tol else tol * max(abs(hi), 1)
  while (hi - lo > width) {
    mid <- (lo + hi) / 2
    if (one_segment(from(mid))) hi <- mid else lo <- mid
  }
  from(hi)
}

# Critical thresholds of `reps` series without change of length n, on the table's scale, with
# the noise estimated as qtm() and qtm_dyadic() estimate it by default.
simulate_null_critical <- function(family, n, reps, seed, quantile = 0.5) {
  parts <- strsplit(family, "/", fixed = TRUE)[[1L]]
  subtests <- parts[2L]
  set.seed(seed)
  guess <- if (subtests %in% qtm_multiscale) 0 else 4 * log(n)
  crit <- numeric(reps)
  if (parts[1L] == "smuce") {
    # the least q that keeps the series in one segment, with sigma2 estimated as smuce() does
    for (i in seq_len(reps)) {
      values <- null_series(family, n)
      crit[i] <- smuce_one_segment_q_cpp(values, sigma2_of(values), subtests == "dyadic")
    }
    return(crit)
  }
  for (i in seq_len(reps)) {
    one_segment <- null_one_segment(parts[1L], subtests, null_series(family, n), quantile)
    crit[i] <- if (is.numeric(one_segment)) one_segment else
      critical_threshold(one_segment, guess, !subtests %in% qtm_multiscale)
    if (is.finite(crit[i]) && crit[i] != 0) guess <- crit[i]
  }
  crit
}

# Whether `values` stays in one segment at the threshold g (on the table's scale), as a
# function of g; or, where it has a closed form, the critical threshold itself.
null_one_segment <- function(test, subtests, values, quantile) {
  # With one threshold for every band the dyadic procedure runs the Gaussian mean test under
  # "both" with the noise variance qtm_dyadic() estimates, so the pruned program of qtm() gives
  # its answer, where the dyadic routine keeps every candidate alive below the critical
  # threshold, a quadratic cost
  if (test == "dyadic") test <- "gaussian_mean"
  noise <- qtm_noise(values, test, subtests, NULL, NA, "auto", FALSE)
  scale <- qtm_noise_scale(test, subtests, noise$sigma2)
  if (test == "gaussian_mean" && subtests == "none") {
    # one segment exactly when the whole series' largest split gain is at most gamma
    return(max_split_gain(noise$values) / scale)
  }
  if (test == "gaussian_mean" && subtests == "right") {
    # one segment exactly when every prefix passes: one FOCuS pass a probe rather than a run
    # of the whole program
    return(function(g) focus_valid_cpp(noise$values, g * scale, TRUE))
  }
  function(g) {
    length(QTM(noise$values, g * scale, test, subtests,
               if (is.null(noise$sigma2)) NA_real_ else noise$sigma2, noise$rho, FALSE,
               quantile, "auto", 1L, 0, NA_real_, NA_real_, NA_real_)$changepoints) == 1L
  }
}

# The largest reduction of the residual sum of squares by one split of `values` (the Gaussian
# mean test's statistic of the whole series), from the centred cumulative sums.
max_split_gain <- function(values) {
  n <- length(values)
  if (n < 2L) return(0)
  s <- cumsum(values - mean(values))[-n]
  k <- as.double(seq_len(n - 1L))
  max(s^2 * n / (k * (n - k)))
}

# The 1 - alpha quantiles of simulated critical thresholds, one per level: the sample quantile
# where at least `min_exceed` of the series lie above it (and at every level from 0.01 up),
# else, far in the tail, the quantile of an exponential tail fitted to the k largest values
# above the (k + 1)-th largest u (k = 2 % of the series, at least min_exceed):
#   q(alpha) = u + beta log(k / (reps alpha)),  beta = mean(top k) - u,
# the tail of the maxima of likelihood ratios and of Gaussian sums, which decay exponentially;
# where that tail is lighter, as for chi-squared maxima, the fit errs to higher thresholds.
# The quantiles are then made to grow as alpha falls.
null_quantile_rows <- function(crit, alpha, min_exceed = 10) {
  reps <- length(crit)
  q <- stats::quantile(crit, 1 - alpha, type = 7, names = FALSE)
  far <- alpha < 0.01 & reps * alpha < min_exceed
  if (any(far)) {
    k <- max(min_exceed, floor(0.02 * reps))
    top <- sort(crit, decreasing = TRUE)[seq_len(k + 1L)]
    if (all(is.finite(top))) {
      u <- top[k + 1L]
      beta <- mean(top[seq_len(k)]) - u
      q[far] <- u + beta * log(k / (reps * alpha[far]))
    }
  }
  by_level <- order(alpha, decreasing = TRUE)
  q[by_level] <- cummax(q[by_level])
  q
}
