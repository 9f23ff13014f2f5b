# Number of dyadic length bands of a series of n observations: 1 below 4 observations, else
# one more than the number of halvings that take floor(n/2) down to 1 (= floor(log2 n)).
dyadic_band_count <- function(n) {
  if (n < 4) return(1L)
  halvings <- 0L
  half <- n %/% 2
  while (half > 1) {
    half <- half %/% 2
    halvings <- halvings + 1L
  }
  halvings + 1L
}

qtm_dyadic <- function(x, gamma = NULL, sigma2 = NULL, alpha = 0.05, na_action = "fail",
                       noise = "auto", min_length = 1L) {
  call <- sys.call()
  m <- check_whole(min_length, "min_length", lower = 1L)
  series <- as_series(x, msg_data_finite, na_action = check_na_action(na_action, call))
  values <- series$values
  n <- length(values)
  if (n == 0L) stop_arg(msg_data_empty, call)
  if (!is.null(gamma) && !(is.numeric(gamma) && is.null(dim(gamma)) && length(gamma) >= 1L)) {
    stop_arg("'gamma' must be a numeric vector or NULL", call)
  }
  if (!is.null(gamma) && !all(is.finite(gamma) & gamma > 0)) {
    bad <- gamma[!(is.finite(gamma) & gamma > 0)][1L]
    stop_arg(sprintf("'gamma' values must be finite and positive, not %s", format(bad)), call)
  }
  check_bounded(sigma2, "sigma2", "positive", null_ok = TRUE)
  model <- if (identical(noise, "auto")) noise
           else match_choice(noise, noise_models, "noise", msg_noise)
  bands <- dyadic_band_count(n)
  run <- function(judged, s2) {
    th <- resolve_alpha(gamma, alpha, n, "dyadic/both", s2, call = call)
    # one threshold serves every band; a vector of another length goes to the routine, which
    # names the expected length in its message
    g <- if (length(th$gamma) == 1L) rep(th$gamma, bands) else th$gamma
    result <- run_routine(if (m > 1L) QTM_both_dyadic_min_length(judged, as.double(g), m)
                          else QTM_both_dyadic(judged, as.double(g)), call)
    result$th <- th
    result
  }
  fit <- noise_fit(values, model, run, sigma2, fixed = !is.null(gamma))
  est <- fit$noise
  th <- fit$result$th
  result <- fit$result[names(fit$result) != "th"]
  gamma <- th$gamma
  if (length(gamma) == 1L) gamma <- rep(gamma, bands)
  new_segmentation(result, series, method = "qtm_dyadic, one threshold per dyadic length band",
                   extra = list(alpha = th$alpha, alpha_note = th$note, gamma = gamma,
                                sigma2 = est$sigma2, sigma2_estimated = est$estimated,
                                min_length = if (m > 1L) m),
                   more = noise_elements(model, est), data_name = data_label(substitute(x)),
                   call = match.call())
}

qtm_custom <- function(x, test, gamma = NA, subtests = "both", pruning = TRUE,
                       na_action = "fail") {
  call <- sys.call()
  series <- as_series(x, msg_data_finite, na_action = check_na_action(na_action, call))
  if (!is.function(test)) {
    stop_arg(sprintf("'test' must be a function, not %s", describe(test)), call)
  }
  check_number(gamma, "gamma")
  subtests <- match_choice(subtests, qtm_rules, "subtests",
                           "Invalid value for 'subtests'. Must be 'both', 'right', or 'none'.")
  check_flag(pruning, "pruning")
  # an error of `test` itself reaches the user as `test` raised it
  result <- run_routine(qtm0(series$values, as.double(gamma), test, subtests, pruning), call,
                        c(data = "x", test_fn = "test", use_pruning = "pruning"))
  new_segmentation(result, series,
                   method = sprintf("qtm_custom, R test function, subtests \"%s\"", subtests),
                   extra = list(gamma = as.double(gamma)),
                   data_name = data_label(substitute(x)), call = match.call())
}

# q from alpha: the 1 - alpha quantile of the least q that keeps a change-free series of n
# observations in one segment (families "smuce/all" and "smuce/dyadic" of the null table),
# whatever min_length (a series of at least min_length stays whole on the same condition).
smuce <- function(x, q = NULL, sigma2 = NULL, dyadic = FALSE, min_length = 1L,
                  na_action = "fail", noise = "auto", alpha = 0.05) {
  call <- sys.call()
  series <- as_series(x, msg_data_finite, na_action = check_na_action(na_action, call))
  n <- length(series$values)
  if (n == 0L) stop_arg(msg_data_empty, call)
  check_bounded(q, "q", "nonnegative", null_ok = TRUE)
  check_bounded(sigma2, "sigma2", "positive", null_ok = TRUE)
  check_flag(dyadic, "dyadic")
  m <- if (identical(min_length, 1L)) min_length
       else check_whole(min_length, "min_length", lower = 1L)
  model <- if (identical(noise, "auto")) noise
           else match_choice(noise, noise_models, "noise", msg_noise)
  th <- resolve_alpha(q, alpha, n, if (dyadic) "smuce/dyadic" else "smuce/all", 1,
                      threshold = "q", help = "?smuce")
  # a null statistic below zero keeps one segment at every q >= 0
  q <- max(th$gamma, 0)
  routine <- if (m > 1L) function(y, q, s2) qtm_smuce_min_length_cpp(y, q, s2, dyadic, m)
             else if (dyadic) qtm_smuce_dyadic_cpp else qtm_smuce_cpp
  run <- function(judged, s2) {
    list(changepoints = run_routine(routine(judged, as.double(q), as.double(s2)), call,
                                    c(y = "x")))
  }
  fit <- noise_fit(series$values, model, run, sigma2)
  est <- fit$noise
  new_segmentation(fit$result, series,
                   method = if (dyadic) "smuce, dyadic intervals" else "smuce",
                   extra = list(q = as.double(q), alpha = th$alpha, alpha_note = th$note,
                                min_length = if (m > 1L) m,
                                sigma2 = est$sigma2, sigma2_estimated = est$estimated),
                   more = noise_elements(model, est), data_name = data_label(substitute(x)),
                   call = match.call())
}

# OP and PELT share their arguments: the penalty per change defaults to 2 sigma2 log n, the
# Schwarz penalty of one mean parameter for Gaussian noise of variance sigma2. A penalty of 0
# is allowed: then a change is taken wherever it strictly lowers the residual sum of squares.
penalised_names <- c(data = "x", beta = "penalty")

penalised_fit <- function(run, name, x, penalty, sigma2, data_name, call, min_length = 1L,
                          na_action = "fail", noise = "auto") {
  series <- as_series(x, msg_data_finite, call = call,
                      na_action = check_na_action(na_action, call = call))
  if (length(series$values) == 0L) stop_arg(msg_data_empty, call)
  named <- is.character(penalty)
  if (!named) check_bounded(penalty, "penalty", "nonnegative", null_ok = TRUE, call = call)
  check_bounded(sigma2, "sigma2", "positive", null_ok = TRUE, call = call)
  model <- if (identical(noise, "auto")) noise
           else match_choice(noise, noise_models, "noise", msg_noise, call = call)
  n <- length(series$values)
  m <- if (identical(min_length, 1L)) min_length
       else check_whole(min_length, "min_length", lower = 1L, call = call)
  if (m > 1L) {
    # functional pruning forms segments of every length; PELT with a minimum length finds the
    # same optimum, ties broken alike
    shortest <- switch(name, op = OP_min_length, pelt = PELT_min_length, fpop = PELT_min_length)
    run <- function(data, beta) shortest(data, beta, m)
  }
  # a numeric penalty needs no scale; the default and the named ones are multiples of it
  scaled <- is.null(penalty) || named
  given <- penalty
  # the penalty of the last fit, which is the one kept
  fit <- noise_fit(series$values, model, function(judged, s2) {
    penalty <<- if (is.null(given)) 2 * s2 * log(n)
                else if (named) structure(named_penalty(given, n, s2, call), name = given)
                else given
    run_routine(run(judged, as.double(penalty)), call, penalised_names)
  }, sigma2, fixed = !scaled, scale = scaled)
  est <- fit$noise
  result <- fit$result
  new_segmentation(result, series, method = penalised_methods[[name]],
                   extra = list(penalty = as.double(penalty),
                                penalty_name = attr(penalty, "name"),
                                min_length = if (m > 1L) m, sigma2 = est$sigma2,
                                sigma2_estimated = if (!is.null(est$sigma2)) est$estimated),
                   more = noise_elements(model, est), data_name = data_name, call = call)
}
penalised_methods <- vapply(c(op = "op", pelt = "pelt", fpop = "fpop"), function(name) {
  sprintf("%s, penalty per change", name)
}, "")

op <- function(x, penalty = NULL, sigma2 = NULL, min_length = 1L, na_action = "fail",
               noise = "auto") {
  penalised_fit(OP, "op", x, penalty, sigma2, data_label(substitute(x)), sys.call(), min_length,
                na_action, noise)
}

pelt <- function(x, penalty = NULL, sigma2 = NULL, min_length = 1L, na_action = "fail",
                 noise = "auto") {
  penalised_fit(PELT, "pelt", x, penalty, sigma2, data_label(substitute(x)), sys.call(),
                min_length, na_action, noise)
}

# No segmentation has more segments than observations, so max_segments is lowered to n.
# With a penalty (a number or a name of named_penalty()), the number of segments is chosen
# by least rss + penalty (segments - 1), and becomes the default of the methods.
# With min_length, no segment is shorter than it, so at most n %/% min_length segments exist.
seg_neigh <- function(x, max_segments = NULL, penalty = NULL, sigma2 = NULL, min_length = 1L,
                      na_action = "fail", noise = "auto") {
  call <- sys.call()
  series <- as_series(x, msg_data_finite, na_action = check_na_action(na_action, call))
  model <- match_choice(noise, noise_models, "noise", msg_noise)
  n <- length(series$values)
  if (n == 0L) stop_arg(msg_data_empty, call)
  if (is.null(max_segments)) max_segments <- min(10L, n)
  ok <- is.numeric(max_segments) && length(max_segments) == 1L && !is.na(max_segments) &&
    max_segments >= 1 && (is.infinite(max_segments) || max_segments == round(max_segments))
  if (!ok) stop_arg("'max_segments' must be a single whole number of at least 1", call)
  # any count beyond n, however large, asks for every number of segments up to n
  max_segments <- as.integer(min(max_segments, n))
  m <- check_whole(min_length, "min_length", lower = 1L)
  if (m > 1L) max_segments <- max(1L, min(max_segments, n %/% m))
  result <- if (m > 1L) {
    run_routine(SN_min_length(series$values, max_segments, m), call,
                c(data = "x", K = "max_segments"))
  } else {
    run_routine(SN(series$values, max_segments), call, c(data = "x", K = "max_segments"))
  }
  chosen <- neighbourhood_choice(result, series$values, penalty, sigma2, call, model)
  result <- add_elements(result, c(list(data = series$values, tsp = series$tsp,
                                        index = series$index, positions = series$positions,
                                        penalty = chosen$penalty,
                                        penalty_name = chosen$penalty_name,
                                        chosen_segments = chosen$segments,
                                        min_length = if (m > 1L) m),
                                   if (!is.null(chosen$noise)) noise_elements(model, chosen$noise),
                                   list(method = paste("seg_neigh, least RSS for each number",
                                                       "of segments"),
                                        data_name = data_label(substitute(x)),
                                        call = match.call())))
  class(result) <- "morvane_neighbourhood"
  result
}
