# Noise models for the default noise scale of the mean tests and penalties.
#
# "iid" takes the noise as independent: its variance is robust_sigma2(), from first differences.
# "lrv" allows weak dependence: the scale is the long-run variance, the variance that governs the
# cumulative sums the tests are built on. For AR(1) noise of marginal variance s2 and
# coefficient rho it is s2 (1 + rho) / (1 - rho), while the first differences give
# s2 (1 - rho); so the long-run variance is robust_sigma2() times (1 + rho) / (1 - rho)^2,
# with rho from the clipped lag-1 autocorrelation of the differences (noise_rho()). For rho < 0
# the long-run variance is below the short-range one that the shortest segments see, so the
# larger of the two is kept.
# "heavy" allows heavy tails as well: the series is winsorised about its running median at a
# few robust standard deviations before the Gaussian tests, and the scale is that of the
# winsorised noise.
# "auto" fits under the independent scale first; it winsorises when the series has a spike
# that Gaussian noise rarely shows, or when that fit cuts out a segment of a few observations
# or leaves residuals with long tails, and fits again under the long-run variance only when the
# residuals of the fit are autocorrelated. Changes every few observations (a staircase) raise
# the autocorrelation of the differences as dependence does, and would inflate the long-run
# variance, but the residuals of a fit that found them are free of them: the coefficient is
# taken from the residuals' differences.
noise_models <- c("auto", "lrv", "heavy", "iid")
msg_noise <- sprintf("'noise' must be one of %s",
                     paste0("'", noise_models, "'", collapse = ", "))

# Half-width of the running median the winsorising centres on, and the clip in robust standard
# deviations of the residuals about it.
winsor_half_width <- 5L
winsor_clip <- 3

# (1 + rho) / (1 - rho)^2, at least 1: the long-run variance over the variance from first
# differences of AR(1) noise.
lrv_factor <- function(rho) max(1, (1 + rho) / (1 - rho)^2)

# The AR(1) coefficient from the lag-1 autocorrelation r of the first differences, which is
# -(1 - rho) / 2 for AR(1) noise: rho = 1 + 2 r. The differences are clipped at
# rho_clip robust standard deviations (their MAD), so that a step, which moves one difference,
# or an outlier weighs no more than a few ordinary differences; clipped, the estimate keeps the
# efficiency of a correlation (its standard error near sqrt((1 - rho^2) / n) at AR(0.3), where
# the medians of ar1_rho() give one about 2.5 times larger). 0 where the differences do not
# vary (fewer than 3 observations, or ties that make their MAD zero).
rho_clip <- 3

noise_rho <- function(values) {
  d <- diff(values)
  m <- length(d)
  if (m < 2L) return(0)
  s <- rho_clip * stats::mad(d)
  if (!is.finite(s) || s <= 0) return(0)
  d <- pmin(pmax(d, -s), s)
  r <- sum(d[-1L] * d[-m]) / sum(d^2)
  min(max(1 + 2 * r, -0.999), 0.999)
}

# Height of every inner point above (or below) both its neighbours: min(|x[t] - x[t-1]|,
# |x[t] - x[t+1]|) where both differences have the same sign, 0 elsewhere. A step moves one
# difference only; an outlier moves two, of opposite signs.
spike_heights <- function(values) {
  n <- length(values)
  if (n < 3L) return(numeric(0))
  inner <- values[2:(n - 1L)]
  up <- inner - values[1:(n - 2L)]
  down <- inner - values[3:n]
  h <- pmin(abs(up), abs(down))
  h[up * down <= 0] <- 0
  h
}

# Whether the series has a spike higher than independent Gaussian noise of variance sigma2
# shows in a share spike_rate of series of its length: an inner point of height h above both
# neighbours occurs with probability p(h) = 2 int phi(u) Phi(u - h / sigma)^2 du (given the
# point at u, both neighbours lie below u - h), nearly independently along the series, so the
# level solves n p(h) = spike_rate.
spike_rate <- 0.01

spike_level <- function(n) {
  key <- as.character(n)
  level <- spike_levels[[key]]
  if (is.null(level)) {
    tail_p <- function(h) {
      2 * stats::integrate(function(u) stats::dnorm(u) * stats::pnorm(u - h)^2, -Inf, Inf)$value
    }
    level <- stats::uniroot(function(h) n * tail_p(h) - spike_rate, c(0, 12), tol = 1e-4)$root
    # a root and an integral per call cost more than a short series' fit: solved once a length
    if (length(spike_levels) < 10000L) assign(key, level, envir = spike_levels)
  }
  level
}
spike_levels <- new.env(parent = emptyenv())

# max(spike_heights(values)) > level without the heights: with d the first differences, a
# point t above or below both neighbours by more than the level has d[t-1] and d[t] of opposite
# signs, both beyond it; few differences are, so only those are paired.
has_outlier_spike <- function(values, sigma2) {
  n <- length(values)
  n >= 3L && noise_spike_check(values, spike_level(n) * sqrt(sigma2))
}

# The series clipped to its running median m[t] +- winsor_clip robust standard deviations of
# the residuals x - m (their MAD), with the clip: the segment means of a fit are taken on the
# raw series, the tests judge the clipped one.
winsorise <- function(values) {
  n <- length(values)
  k <- min(2L * winsor_half_width + 1L, n - (n %% 2L == 0L))
  if (k < 3L) return(list(values = values, clip = Inf))
  centre <- stats::runmed(values, k, endrule = "median")
  clip <- winsor_clip * stats::mad(values - centre)
  if (!is.finite(clip) || clip <= 0) return(list(values = values, clip = Inf))
  list(values = pmin(pmax(values, centre - clip), centre + clip), clip = clip)
}

# The series clipped to the median of its segment (those ending at `ends`) +- winsor_clip
# robust standard deviations of the residuals about those medians, and the variance of the
# clipped noise: the residual mean square about the segment means of the clipped series, on
# n - K degrees of freedom for K segments.
winsorise_segments <- function(values, ends) {
  n <- length(values)
  lengths <- diff(c(0L, ends))
  k <- length(ends)
  starts <- c(1L, ends[-k] + 1L)
  centre <- rep.int(vapply(seq_len(k), function(i) median_of(values[starts[i]:ends[i]]), 0),
                    lengths)
  clip <- winsor_clip * stats::mad(values - centre, center = 0)
  if (!is.finite(clip) || clip <= 0 || n <= k) {
    return(list(values = values, sigma2 = sigma2_of(values)))
  }
  clipped <- pmin(pmax(values, centre - clip), centre + clip)
  sums <- diff(c(0, cumsum(clipped)[ends]))
  rss <- sum((clipped - rep.int(sums / lengths, lengths))^2)
  list(values = clipped, sigma2 = if (rss > 0) rss / (n - k) else sigma2_of(values))
}

# Half mean square of the lag-k differences of the winsorised series, (y[t+k] - y[t])^2 / 2,
# over the differences of at most 3 clips (two clipped points differ by at most 2 clips and the
# running median moves little within a segment, so larger differences are steps): gamma_0 -
# gamma_k of its noise. Its tails are bounded, so the mean square is stable, where the MAD of
# the differences would understate it.
lag_half_square <- function(values, k, clip) {
  n <- length(values)
  if (n <= k) return(0)
  d <- values[(k + 1L):n] - values[1:(n - k)]
  d <- d[abs(d) <= 3 * clip]
  if (length(d)) sum(d^2) / (2 * length(d)) else 0
}

# Long-run variance of the winsorised noise over the lags of the running median: clipped points
# take the median of their neighbours, which correlates points up to h = 2 winsor_half_width
# apart. With v_k = gamma_0 - gamma_k and gamma_(h+1) taken as 0, gamma_0 + 2 sum_(k <= h)
# gamma_k is v_(h+1) + 2 sum_(k <= h) (v_(h+1) - v_k). Returns it with v_1, the short-range
# scale.
winsorised_sigma2 <- function(values, clip) {
  h <- 2L * winsor_half_width
  v <- vapply(seq_len(h + 1L), function(k) lag_half_square(values, k, clip), 0)
  if (!(is.finite(v[1L]) && v[1L] > 0)) {
    v1 <- sigma2_of(values)
    return(list(local = v1, lrv = v1))
  }
  far <- v[h + 1L]
  list(local = v[1L], lrv = max(v[1L], far + 2 * sum(far - v[-(h + 1L)])))
}

# One-sided level of the residual autocorrelation test of "auto": a fit is made again under the
# long-run variance when r + K / n exceeds z / sqrt(n), r the lag-1 autocorrelation of its
# residuals and K its number of segments (whose means lower r by about K / n under
# independent noise).
refit_z <- 1.645

# At most lrv_refits fits under the long-run variance, each while the coefficient rises by more
# than lrv_rho_step. The coefficient of each is the estimate raised by lrv_rho_margin of its
# standard deviation, about rho_sd / sqrt(n) (by simulation, 1.42 at rho = 0, 1.6 at 0.3, 1.76
# at 0.6): the long-run variance grows like 1 / (1 - rho)^2, so that an estimate too low by
# its error lets a short series of strongly dependent noise split (at n = 100, 18 % of AR(0.9)
# series without the margin, 10 % with it).
lrv_refits <- 5L
lrv_rho_step <- 0.01
lrv_rho_margin <- 0.5
rho_sd <- 1.5

# Segments of at most this many observations, which "auto" takes as a sign of outliers.
outlier_length <- 2L

# One-sided level of the tail tests of "auto": a fit is made again under "heavy" when the excess
# kurtosis of its residuals exceeds tail_z sqrt(24 / n), its standard deviation under Gaussian
# noise, or when they pass the autocorrelation test below and their mean square on n - K
# degrees of freedom exceeds the independent scale by more than tail_z scale_ratio_sd / sqrt(n)
# of it (scale_ratio_sd / sqrt(n) is the standard deviation of that ratio under Gaussian noise,
# from the efficiency of the MAD of differences: 2.15 to 2.26 by simulation at n = 100 to
# 10^4). A scale from the centre of the differences understates the variance of heavy-tailed
# noise, which the residuals show.
tail_z <- 2.576
scale_ratio_sd <- 2.2

# Residuals of `values` about the means of the segments ending at `ends`, from the cumulative
# sums (differences taken by subtraction: diff() costs more than the arithmetic on a short
# series).
fit_residuals <- function(values, ends) {
  k <- length(ends)
  lengths <- ends - c(0L, ends[-k])
  sums <- cumsum(values)[ends]
  values - rep.int((sums - c(0, sums[-k])) / lengths, lengths)
}

# What the checks of "auto" read from residuals r: the lag-1 autocorrelation
# sum r[t] r[t+1] / sum r[t]^2, the excess kurtosis n sum r^4 / (sum r^2)^2 - 3 (each 0 when
# the residuals do not vary) and the sum of squares, in one pass over the squares.
residual_stats <- function(r) {
  n <- length(r)
  r2 <- r * r
  ss <- sum(r2)
  if (!(ss > 0)) return(list(acf1 = 0, kurtosis = 0, ss = ss))
  list(acf1 = if (n >= 3L) sum(r[-1L] * r[-n]) / ss else 0,
       kurtosis = if (n >= 4L) n * sum(r2 * r2) / ss^2 - 3 else 0, ss = ss)
}

# residual_stats(fit_residuals(values, ends)) with the shortest segment's length, in one
# compiled pass that equals those to the last bit.
fit_residual_stats <- function(values, ends) noise_residual_stats(values, ends)

# The values judged under `model` before any fit (winsorised about the running median for
# "heavy") with, when `estimate`, the short-range variance that first differences give and the
# least variance the scale may take (for "heavy" the clipped series' own long-run variance over
# the running median's lags).
noise_start <- function(values, model, estimate = TRUE, independent = NULL) {
  if (model != "heavy") {
    v <- if (estimate) if (is.null(independent)) sigma2_of(values) else independent
    return(list(values = values, short = v, least = v))
  }
  w <- winsorise(values)
  s <- if (estimate) winsorised_sigma2(w$values, w$clip)
  list(values = w$values, short = s$local, least = s$lrv)
}

# The long-run variance from a start of noise_start() and an AR(1) coefficient.
long_run_sigma2 <- function(start, rho) max(start$short * lrv_factor(rho), start$least)

# A fit under `model`: `run(values, sigma2)` runs the routine on the values it is to judge with
# the noise variance of its threshold or penalty (NULL when none is needed: `scale` FALSE) and
# returns its result, whose `changepoints` are the segment ends. Returns the result with the
# noise used: the values judged, the variance, the model used ("auto" resolved to "iid", "lrv"
# or "heavy"), the AR(1) coefficient of the long-run variance (NA when none was used) and
# whether the variance was estimated. A given scale (`sigma2`, or a threshold or penalty:
# `fixed`) makes "auto" take the series as it is under that scale; "heavy" winsorises whatever
# the scale.
noise_fit <- function(values, model, run, sigma2 = NULL, fixed = FALSE, scale = TRUE) {
  estimate <- scale && is.null(sigma2)
  auto <- model == "auto"
  independent <- if (estimate) sigma2_of(values)
  if (model == "iid" || auto && (fixed || !estimate)) {
    # the series as it is under the independent or the given scale, fitted once
    s2 <- if (estimate) independent else sigma2
    return(list(result = run(values, s2),
                noise = list(values = values, rho = NA_real_, estimated = estimate, model = "iid",
                             sigma2 = s2)))
  }
  if (auto) {
    plain <- fixed || !estimate || !has_outlier_spike(values, independent)
    model <- if (plain) "iid" else "heavy"
  }
  # the noise of a start, under the long-run variance of coefficient rho unless rho is NA
  noise_of <- function(start, rho = NA_real_) {
    list(values = start$values, rho = rho, estimated = estimate,
         model = if (!is.na(rho) && model == "iid") "lrv" else model,
         sigma2 = if (!estimate) sigma2 else if (is.na(rho)) start$least
                  else long_run_sigma2(start, rho))
  }
  start <- noise_start(values, model, estimate, independent)
  dependent <- estimate && !auto && model != "iid"
  noise <- noise_of(start, if (dependent) noise_rho(start$values) else NA_real_)
  result <- run(noise$values, noise$sigma2)
  checked <- auto && estimate && !fixed
  n <- length(values)
  if (checked) {
    k <- length(result$changepoints)
    stats <- fit_residual_stats(noise$values, result$changepoints)
  }
  if (checked && model == "iid" &&
      (stats$shortest <= outlier_length ||
       stats$kurtosis > tail_z * sqrt(24 / n) ||
       stats$acf1 + k / n <= refit_z / sqrt(n) &&
         stats$ss / (n - k) > start$short * (1 + tail_z * scale_ratio_sd / sqrt(n)))) {
    # a segment of a few observations is an outlier as often as a change, and long-tailed
    # residuals, or uncorrelated residuals of a variance above the scale, say that the scale
    # from the centre of the differences is too small: the heavy-tailed model decides (a change
    # the fit missed raises the residual variance too, but correlates the residuals)
    model <- "heavy"
    start <- noise_start(values, model)
    noise <- noise_of(start)
    result <- run(noise$values, noise$sigma2)
  }
  if (model == "heavy") {
    # clipped about a running median, a point takes the median of its neighbours, which
    # correlates the clipped series; clipped about the medians of the segments just found, the
    # noise stays independent
    w <- winsorise_segments(values, result$changepoints)
    # at least the independent scale of the raw series, which the clipped variance of Gaussian
    # noise matches and that of heavy-tailed noise exceeds
    v <- if (estimate) max(w$sigma2, independent)
    start <- list(values = w$values, short = v, least = v)
    noise <- noise_of(start, if (dependent) noise_rho(w$values) else NA_real_)
    result <- run(noise$values, noise$sigma2)
    if (checked) stats <- fit_residual_stats(noise$values, result$changepoints)
  }
  if (checked) {
    r <- stats$acf1 + length(result$changepoints) / n
    if (r > refit_z / sqrt(n)) {
      # the coefficient from the differences of the residuals, where the changes found no
      # longer count as dependence; refits as long as it rises, since a fit under too small a
      # scale takes changes out of the noise and with them part of its dependence
      rho <- max(r, noise_rho(fit_residuals(noise$values, result$changepoints)))
      for (refit in seq_len(lrv_refits)) {
        noise <- noise_of(start, min(rho + lrv_rho_margin * rho_sd / sqrt(n), 0.999))
        result <- run(noise$values, noise$sigma2)
        rho_next <- noise_rho(fit_residuals(noise$values, result$changepoints))
        if (rho_next <= rho + lrv_rho_step) break
        rho <- rho_next
      }
    }
  }
  list(result = result, noise = noise)
}

# The elements a fit records about its noise model: the model asked for and the one used, and
# the AR(1) coefficient behind the long-run variance. A fit under "iid" records none, as before
# the noise models.
noise_elements <- function(asked, noise) {
  if (asked == "iid") return(NULL)
  c(list(noise = asked, noise_model = noise$model, noise_rho = noise$rho),
    judged_element(noise))
}

# The winsorised series a fit under "heavy" judged, which confint() judges again in both
# directions (NULL for the other models, which judge the series itself).
judged_element <- function(noise) {
  if (identical(noise$model, "heavy")) list(judged = noise$values)
}

# The noise variance of a series under "lrv", "heavy" or "iid", before any fit: what the
# routines' thresholds and penalties start from.
noise_sigma2 <- function(x, noise = "lrv") {
  call <- sys.call()
  values <- as_series(x, msg_data_finite)$values
  if (length(values) == 0L) stop_arg(msg_data_empty, call)
  models <- setdiff(noise_models, "auto")
  noise <- match_choice(noise, models, "noise", sprintf(
    "'noise' must be one of %s", paste0("'", models, "'", collapse = ", ")))
  start <- noise_start(values, noise)
  if (noise == "iid") return(structure(start$least, rho = NA_real_))
  rho <- noise_rho(start$values)
  structure(long_run_sigma2(start, rho), rho = rho)
}

# ---- the check of the noise model on a fit ----

# Lag-1 autocorrelation, excess kurtosis and the ratio of the largest to the smallest variance
# of the segments of at least `min_length` observations (NA with fewer than two), all of the
# residuals about the segment means.
noise_check_min_length <- 10L

noise_check <- function(object, table = segment_columns(object)) {
  r <- object$data - rep.int(table$mean, table$length)
  n <- length(r)
  ss <- sum(r^2)
  acf1 <- if (n > 2L && ss > 0) sum(r[-1L] * r[-n]) / ss else NA_real_
  kurtosis <- if (n > 3L && ss > 0) n * sum(r^4) / ss^2 - 3 else NA_real_
  long <- table$length >= noise_check_min_length
  v <- table$rss[long] / table$length[long]
  ratio <- if (sum(long) >= 2L && min(v) > 0) max(v) / min(v) else NA_real_
  as_table(list(resid_acf1 = acf1, resid_kurtosis = kurtosis, variance_ratio = ratio))
}

# What a fit assumes of its noise: "iid" (independent), "lrv" (weakly dependent), "ar1" (the
# AR(1) tests), "heavy" (winsorised), "robust" (rank tests), or NA (no assumption on record).
assumed_noise <- function(object) {
  if (startsWith(object$method, "qtm_custom") || startsWith(object$method, "seg_neigh")) {
    return(NA_character_)
  }
  test <- if (is.null(object$test)) "gaussian_mean" else object$test
  if (any(qtm_ar1_tests == test)) return("ar1")
  if (test == "WilcoxonCost" || test == "MedianMoodCost") return("robust")
  if (test != "gaussian_mean") return("iid")
  if (is.null(object$noise_model)) "iid" else object$noise_model
}

# A fit by a Gaussian mean test (qtm's default test, or a routine without a test of its own).
gaussian_mean_fit <- function(object) is.null(object$test) || object$test == "gaussian_mean"

# One line on how the residuals contradict the assumptions of the test used, or NULL. A mean
# test wants residual autocorrelation near 0 (under "iid": within 3 / sqrt(n), and 0.1; under
# the long-run variance: up to 0.6, where its false-alarm promise holds), excess kurtosis near
# 0 (within 8 sqrt(24 / n), and 1) unless it is robust to tails, and segment variances within a
# factor 4; a residual autocorrelation above 0.9 or an AR(1) estimate at its bound is a trend
# or smooth signal rather than steps.
noise_check_message <- function(object, check = noise_check(object)) {
  assumed <- assumed_noise(object)
  if (is.na(assumed)) return(NULL)
  n <- length(object$data)
  acf1 <- check$resid_acf1
  kurt <- check$resid_kurtosis
  ratio <- check$variance_ratio
  problems <- character(0)
  near_bound <- function(rho) is.numeric(rho) && length(rho) == 1L && isTRUE(abs(rho) >= 0.99)
  at_bound <- near_bound(object$noise_rho) || near_bound(object$rho)
  if (isTRUE(acf1 > 0.9) || at_bound) {
    problems <- "the series looks like a trend or a smooth signal rather than steps"
  } else if (assumed != "ar1") {
    bound <- if (assumed == "lrv" || assumed == "heavy") 0.6 else max(0.1, 3 / sqrt(n))
    if (isTRUE(abs(acf1) > bound)) {
      problems <- sprintf(
        "residual lag-1 autocorrelation %.2f: try test = \"AR1Focus\"%s", acf1,
        if (assumed == "iid" && gaussian_mean_fit(object)) " or noise = \"lrv\"" else "")
    }
  }
  gaussian <- assumed == "iid" || assumed == "lrv" || assumed == "ar1"
  if (gaussian && isTRUE(kurt > max(1, 8 * sqrt(24 / n)))) {
    problems <- c(problems, sprintf(paste0(
      "heavy-tailed residuals (excess kurtosis %.1f): try noise = \"heavy\" or ",
      "test = \"MedianMoodCost\""), kurt))
  }
  mean_test <- assumed != "iid" || gaussian_mean_fit(object)
  if (mean_test && isTRUE(ratio > 4)) {
    problems <- c(problems, sprintf(
      "segment variances differ %.1f-fold: try test = \"gaussian_variance\"", ratio))
  }
  if (!length(problems)) return(NULL)
  paste0("Noise check: ", paste(problems, collapse = "; "), ".")
}
