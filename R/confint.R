# Confidence intervals for the change positions of a segmentation.
#
# Fewest-segment procedures whose admissible segments read the same backwards (a segment passes
# exactly when its reversal does) carry their own statement: with probability at least 1 - alpha
# every segment of the true segmentation passes, and then, when the number of changes is right,
# the true segmentation is one of the admissible segmentations with the fewest segments. The set
# of positions that change k takes over all of those follows from two count tables: with P(t)
# the fewest admissible segments of x[1..t] and S(t) those of x[(t+1)..n] (the procedure run on
# the reversed series), and K = P(n), position t can end segment k exactly when P(t) = k and
# S(t) = K - k. A segmentation with k segments up to t and K - k after it joins two admissible
# ones; conversely P(t) + S(t) >= K for every t, with equality where a minimal segmentation
# puts an end. Under a rule whose admissible segments contain their sub-segments P rises and S
# falls with t, so each set is an interval.
#
# Every other fit gets a bootstrap interval for each change given its neighbours: the two
# segments around the change are redrawn and the change is placed again by the least-squares
# split of the joined window. For changes in a mean each segment is redrawn around its mean from
# the two segments' pooled deviations, scaled to the robust noise level of the series: the
# spread of a short segment about its fitted mean, between fitted ends, falls short of the
# noise, and its own redraw would place the change too surely.

# (test, subtests) pairs of qtm() whose admissibility is reversible, checked against an
# enumeration of every segmentation on small series in the tests.
# The online quantile estimate of test "quantile" depends on the order of the observations, and
# the AR(1) tests prewhiten forwards, so neither reads the same backwards.
fewest_segment_tests <- c("gaussian_mean", "gamma_rate", "gaussian_variance", "varCost",
                          "WilcoxonCost", "MedianMoodCost", "quantileExact")
fewest_segment_rules <- c("both", "both_msl", "both_rmin", "both_focus_lil", "both_mosum_sqrt")

# The procedure behind a fit, from its method line: "qtm", "qtm_dyadic", "smuce", "op", ...
fit_procedure <- function(object) sub(",.*$", "", object$method)

fit_subtests <- function(object) {
  hit <- regmatches(object$method, regexpr("subtests \"[^\"]+\"", object$method))
  if (length(hit)) sub("subtests \"([^\"]+)\"", "\\1", hit) else NA_character_
}

# "fewest" when the fit carries the fewest-segment statement, else "bootstrap".
interval_kind <- function(object) {
  procedure <- fit_procedure(object)
  if (procedure %in% c("qtm_dyadic", "smuce")) return("fewest")
  test <- if (is.null(object$test)) "gaussian_mean" else object$test
  if (procedure == "qtm" && test %in% fewest_segment_tests &&
      fit_subtests(object) %in% fewest_segment_rules) return("fewest")
  "bootstrap"
}

# The fit's own level 1 - alpha, or NA when it has none.
fit_level <- function(object) {
  alpha <- object$alpha
  if (is.numeric(alpha) && length(alpha) == 1L && !is.na(alpha)) 1 - alpha else NA_real_
}

# The fit's call run again on `values` (the series, or its reversal) with the thresholds and
# noise parameters of the fit held, so that both directions judge segments alike; `changes`
# replaces arguments. The other arguments are evaluated where confint() was called, as update()
# does, or failing that in the first enclosing frame where they exist.
refit <- function(object, values, changes, envir) {
  # every argument by its name, so that the series and the held settings replace their own
  fun <- eval(object$call[[1L]], envir)
  cl <- match.call(fun, object$call)
  places <- c(list(envir), rev(sys.frames()), list(globalenv()))
  for (name in setdiff(names(cl)[-1L], c("x", names(changes)))) {
    expr <- cl[[name]]
    if (!is.language(expr)) next
    for (place in places) {
      value <- tryCatch(list(eval(expr, place)), error = function(e) NULL)
      if (!is.null(value)) break
    }
    if (is.null(value)) {
      stop(simpleError(sprintf("cannot refit: argument '%s' of the fit's call is not found",
                               name)))
    }
    cl[name] <- value
  }
  local <- new.env(parent = envir)
  local$.morvane_series <- values
  cl$x <- quote(.morvane_series)
  for (name in names(changes)) cl[name] <- list(changes[[name]])
  cl[[1L]] <- fun
  eval(cl, local)
}

held_settings <- function(object) {
  held <- list(gamma = object$gamma, sigma2 = object$sigma2, q = object$q)
  # the series judged is given as it is: a noise model would transform it again
  if (!is.null(object$noise)) held$noise <- "iid"
  if (!is.null(object$rho) && fit_procedure(object) == "qtm") held$rho <- object$rho
  held[names(held) %in% names(formals(match.fun(fit_procedure(object))))]
}

# The series the fit's tests judged: the data, or under the heavy-tailed noise model its
# winsorised form.
judged_series <- function(object) if (is.null(object$judged)) object$data else object$judged

# Fewest admissible segments of every prefix x[1..t], t = 1..n, by the procedure of `object`.
prefix_counts <- function(object, values, envir) {
  if (fit_procedure(object) == "smuce") {
    dyadic <- identical(object$method, "smuce, dyadic intervals")
    m <- if (is.null(object$min_length)) 1L else object$min_length
    return(smuce_prefix_counts_cpp(values, object$q, object$sigma2, dyadic, m)[-1L])
  }
  fit <- if (identical(values, judged_series(object)) && !is.null(object$R)) object
         else refit(object, values, held_settings(object), envir)
  as.integer(fit$R[, 2L])
}

# The positions each change can take among the fewest-segment segmentations.
fewest_segment_sets <- function(object, envir) {
  values <- judged_series(object)
  sets <- change_sets(prefix_counts(object, values, envir),
                      prefix_counts(object, rev(values), envir))
  ends <- segment_ends(object)
  if (nrow(sets) + 1L != length(ends)) {
    stop(simpleError(sprintf(paste(
      "the fit's %d segments differ from the %d the procedure finds again: the intervals need",
      "the fit's settings to be reproducible from its call"), length(ends), nrow(sets) + 1L)))
  }
  cbind(sets[1L], estimate = ends[sets$change], sets[-1L])
}

# The lowest and highest position of every change among the segmentations with the fewest
# segments, from the prefix counts P(1..n) of the series and of its reversal.
change_sets <- function(prefix, reversed_prefix) {
  n <- length(prefix)
  segments <- prefix[n]
  # S(t) for t = 1..n-1 is the reversed prefix count at n - t
  suffix <- rev(reversed_prefix)[-1L]
  t <- seq_len(n - 1L)
  # t ends segment P(t) in some minimal segmentation; under a minimum length a prefix or suffix
  # may have no segmentation (NA)
  able <- (prefix[t] + suffix == segments) %in% TRUE
  k <- seq_len(segments - 1L)
  at <- t[able]
  first <- match(k, prefix[at])
  last <- length(at) + 1L - match(k, rev(prefix[at]))
  data.frame(change = k, lower = at[first], upper = at[last])
}

# The series the bootstrap redraws: the observations themselves for changes in a mean or a
# rate, squared deviations from the segment mean for changes in a variance, and ranks of the
# absolute deviation from the segment median for the quantile spread and the rank tests.
bootstrap_values <- function(object) {
  test <- if (is.null(object$test)) "gaussian_mean" else object$test
  x <- object$data
  if (test %in% c("gaussian_variance", "varCost", "quantile", "quantileExact")) {
    ends <- segment_ends(object)
    group <- rep.int(seq_along(ends), diff(c(0L, ends)))
    centre <- if (test %in% c("gaussian_variance", "varCost")) stats::ave(x, group)
              else stats::ave(x, group, FUN = stats::median)
    deviation <- (x - centre)^2
    return(if (test %in% c("quantile", "quantileExact")) rank(deviation) else deviation)
  }
  if (test %in% c("WilcoxonCost", "MedianMoodCost")) return(rank(x))
  x
}

# The noise standard deviation of the redraw for changes in a mean under the white-noise tests:
# the robust estimate of the series (sigma2_of); NA, each segment redrawn from its own
# observations, for the other tests, whose values are not a mean plus noise of one level, and
# for a series without a usable scale.
bootstrap_noise_sd <- function(object) {
  test <- if (is.null(object$test)) "gaussian_mean" else object$test
  if (test != "gaussian_mean" || fit_procedure(object) == "qtm_custom") return(NA_real_)
  sqrt(tryCatch(sigma2_of(object$data), error = function(e) NA_real_))
}

# Basic bootstrap interval for each change: with d* the bootstrapped position less the
# estimate, [estimate - q(1 - a/2) of d*, estimate - q(a/2) of d*], a = 1 - level, kept within
# the two segments around the change.
bootstrap_intervals <- function(object, level, replicates) {
  ends <- segment_ends(object)
  k <- seq_len(length(ends) - 1L)
  out <- data.frame(change = k, estimate = ends[k], lower = ends[k], upper = ends[k])
  if (!length(k)) return(out)
  boot <- bootstrap_change_positions_cpp(bootstrap_values(object), ends,
                                         as.integer(replicates), bootstrap_noise_sd(object))
  a <- 1 - level
  for (j in k) {
    d <- boot[, j] - ends[j]
    q <- stats::quantile(d, c(a / 2, 1 - a / 2), type = 1, names = FALSE)
    left <- if (j == 1L) 0L else ends[j - 1L]
    out$lower[j] <- as.integer(max(left + 1L, ends[j] - q[2L]))
    out$upper[j] <- as.integer(min(ends[j + 1L] - 1L, ends[j] - q[1L]))
  }
  out
}

confint.morvane_segmentation <- function(object, parm, level = NULL, replicates = 1000L, ...) {
  call <- sys.call()
  envir <- parent.frame()
  if (!is.null(level)) {
    check_number(level, "level", na_ok = FALSE, call = call)
    if (!(level > 0 && level < 1)) stop_arg("'level' must be a number between 0 and 1", call)
  }
  check_whole(replicates, "replicates", lower = 1L, call = call)
  kind <- interval_kind(object)
  note <- NULL
  if (kind == "fewest") {
    own <- fit_level(object)
    if (!is.null(level) && !isTRUE(abs(level - own) < 1e-9)) {
      if (!"alpha" %in% names(formals(match.fun(fit_procedure(object))))) {
        stop_arg(sprintf(paste("'level' = %g differs from the level of this fit, which its",
                               "threshold sets: leave 'level' out"), level), call)
      }
      # the threshold argument left out, so that alpha sets it: smuce()'s q, the others' gamma
      changes <- list(alpha = 1 - level)
      changes[if (fit_procedure(object) == "smuce") "q" else "gamma"] <- list(NULL)
      object <- refit(object, object$data, changes, envir)
      note <- sprintf("refit at alpha = %g", 1 - level)
      own <- level
    }
    table <- fewest_segment_sets(object, envir)
    level <- own
  } else {
    if (is.null(level)) level <- 0.95
    table <- bootstrap_intervals(object, level, replicates)
  }
  if (!missing(parm)) table <- table[table$change %in% parm, , drop = FALSE]
  rownames(table) <- NULL
  structure(table, level = level, kind = kind, note = note,
            segments = length(segment_ends(object)),
            class = c("morvane_confint", "data.frame"))
}

confint.morvane_neighbourhood <- function(object, parm, level = NULL, segments,
                                          replicates = 1000L, ...) {
  fit <- neighbourhood_segmentation(object, segments)
  confint(fit, parm, level = level, replicates = replicates, ...)
}

print.morvane_confint <- function(x, ...) {
  what <- if (attr(x, "kind") == "fewest") {
    "positions each change takes among the segmentations with the fewest segments, jointly"
  } else {
    "bootstrap intervals, each change given its neighbours"
  }
  level <- attr(x, "level")
  cat(sprintf("Change positions at level %s: %s%s\n",
              if (is.na(level)) "unknown (threshold given)" else format(level),
              what, if (length(attr(x, "note"))) sprintf(" (%s)", attr(x, "note")) else ""))
  print(as.data.frame(unclass(x)), row.names = FALSE, ...)
  cat("Positions are the last observation before the change.\n")
  invisible(x)
}

# The intervals on the time axis of a plot: each spans the boundaries after its lower and after
# its upper position, halfway between neighbouring observations as fit_overlay() draws changes.
interval_overlay <- function(object, level) {
  ci <- confint(object, level = level)
  time <- time_numeric(drawn_time(object))
  between <- (time[-1L] + time[-length(time)]) / 2
  data.frame(left = between[ci$lower], right = between[ci$upper])
}

draw_intervals <- function(object, level, col) {
  spans <- interval_overlay(object, level)
  if (!nrow(spans)) return(invisible())
  usr <- graphics::par("usr")
  graphics::rect(spans$left, usr[3L], spans$right, usr[4L],
                 col = grDevices::adjustcolor(col, alpha.f = 0.3), border = col)
}

autoplot_intervals <- function(object, level, col) {
  spans <- interval_overlay(object, level)
  # on ggplot2's date scales for dates and date-times, as autoplot() draws the series
  time <- drawn_time(object)
  spans[] <- lapply(spans, time_like, like = time)
  ggplot2::geom_rect(data = spans, ggplot2::aes(xmin = left, xmax = right), ymin = -Inf,
                     ymax = Inf, fill = col, alpha = 0.3, colour = col, inherit.aes = FALSE)
}

# The interval of every segment's end, for tidy(): NA for the last segment, which ends at n.
segment_end_intervals <- function(object, level) {
  ci <- confint(object, level = level)
  segments <- length(segment_ends(object))
  data.frame(end.low = c(ci$lower, NA_integer_)[seq_len(segments)],
             end.high = c(ci$upper, NA_integer_)[seq_len(segments)])
}
