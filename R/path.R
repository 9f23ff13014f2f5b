# Every segmentation a fit's procedure gives over a range of its threshold or penalty.
#
# qtm(): a larger gamma admits more segments, so the fewest segments cannot rise with gamma, and
# among segmentations with that many segments the least cost cannot rise either. The pair
# (segments, cost) therefore never rises along gamma: when the fits at both ends of an interval
# agree, every gamma between gives the same segmentation, and the range is split in halves until
# each interval holds one segmentation or is narrower than `tol` times the range.
#
# pelt() and fpop(): the optimal penalised cost is the least over segmentations of
# Q + beta m (Q their residual sum of squares, m their changes), concave and piecewise linear in
# beta. Given the optima at a < b with m_a > m_b + 1 changes, the two lines meet at
# beta = (Q_b - Q_a) / (m_a - m_b); a fit there that finds neither of them finds a segmentation
# below both lines, and both sides are searched again. Each segmentation on the lower envelope
# costs one fit.

segmentation_path <- function(fit, range = NULL, tol = 1e-6) {
  call <- sys.call()
  if (!inherits(fit, "morvane_segmentation")) {
    stop_arg(sprintf("'fit' must be a segmentation made by qtm(), pelt() or fpop(), not %s",
                     describe(fit)), call)
  }
  procedure <- fit_procedure(fit)
  if (!procedure %in% c("qtm", "pelt", "fpop")) {
    stop_arg(sprintf("no path for a segmentation by %s: the path covers qtm(), pelt() and fpop()",
                     procedure), call)
  }
  check_bounded(tol, "tol", "positive", call = call)
  envir <- parent.frame()
  penalised <- procedure != "qtm"
  if (is.null(range)) range <- default_path_range(fit, envir)
  if (!(is.numeric(range) && length(range) == 2L && all(is.finite(range)) &&
        range[1L] < range[2L] && (!penalised || range[1L] >= 0))) {
    stop_arg(sprintf("'range' must be two increasing finite numbers%s",
                     if (penalised) ", the first nonnegative" else ""), call)
  }
  # the noise variance is held, so that every fit of the path uses the same one
  held <- list(sigma2 = fit$sigma2)
  at <- function(value) {
    changes <- c(held, stats::setNames(list(value), if (penalised) "penalty" else "gamma"))
    refit(fit, fit$data, changes, envir)
  }
  pieces <- if (penalised) crops_search(at, range) else threshold_search(at, range, tol)
  table <- data.frame(from = pieces$from, to = pieces$to,
                      changes = lengths(pieces$ends) - 1L, rss = pieces$rss)
  names(table)[1:2] <- paste0(if (penalised) "penalty" else "gamma", c("_from", "_to"))
  structure(list(table = table, ends = pieces$ends, fits = pieces$fits,
                 parameter = if (penalised) "penalty" else "gamma", range = range,
                 method = fit$method, data_name = fit$data_name),
            class = "morvane_path")
}

# [gamma at alpha = 0.5, gamma at alpha = 0.01] for qtm(), the range its table covers;
# [log n, 10 log n] sigma2 for the penalised fits.
default_path_range <- function(fit, envir) {
  n <- length(fit$data)
  if (fit_procedure(fit) != "qtm") {
    sigma2 <- if (is.null(fit$sigma2)) sigma2_of(fit$data) else fit$sigma2
    return(c(1, 10) * log(max(n, 2)) * sigma2)
  }
  ends <- vapply(rev(qtm_alpha_range), function(alpha) {
    refit(fit, fit$data, list(gamma = NULL, alpha = alpha, sigma2 = fit$sigma2), envir)$gamma[1L]
  }, 0)
  if (anyNA(ends)) stop(simpleError("give 'range': these settings have no tabled thresholds"))
  ends
}

path_rss <- function(fit) sum(segment_table(fit)$rss)

# Bisection on gamma: every interval whose two end fits differ is halved until it is narrower
# than tol times the range; the pieces list each segmentation with the least and the largest
# gamma at which a fit gave it.
threshold_search <- function(at, range, tol) {
  width <- tol * (range[2L] - range[1L])
  found <- list()
  fits <- 0L
  fit_at <- function(g) {
    fits <<- fits + 1L
    f <- at(g)
    list(gamma = g, ends = segment_ends(f), rss = path_rss(f))
  }
  stack <- list(list(fit_at(range[1L]), fit_at(range[2L])))
  while (length(stack)) {
    pair <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    lo <- pair[[1L]]
    hi <- pair[[2L]]
    if (identical(lo$ends, hi$ends) || hi$gamma - lo$gamma <= width) {
      found[[length(found) + 1L]] <- lo
      found[[length(found) + 1L]] <- hi
      next
    }
    mid <- fit_at((lo$gamma + hi$gamma) / 2)
    stack[[length(stack) + 1L]] <- list(mid, hi)
    stack[[length(stack) + 1L]] <- list(lo, mid)
  }
  gammas <- vapply(found, `[[`, 0, "gamma")
  found <- found[order(gammas)]
  key <- vapply(found, function(f) paste(f$ends, collapse = " "), "")
  run <- cumsum(c(TRUE, key[-1L] != key[-length(key)]))
  first <- !duplicated(run)
  last <- !duplicated(run, fromLast = TRUE)
  list(from = vapply(found[first], `[[`, 0, "gamma"), to = vapply(found[last], `[[`, 0, "gamma"),
       ends = lapply(found[first], `[[`, "ends"), rss = vapply(found[first], `[[`, 0, "rss"),
       fits = fits)
}

# The changes of the optimal segmentations over [a, b] on the penalty's lower envelope, with the
# penalty interval over which each is optimal.
crops_search <- function(at, range) {
  fits <- 0L
  fit_at <- function(beta) {
    fits <<- fits + 1L
    f <- at(beta)
    list(ends = segment_ends(f), rss = path_rss(f))
  }
  changes <- function(f) length(f$ends) - 1L
  known <- list(fit_at(range[1L]), fit_at(range[2L]))
  stack <- list(c(1L, 2L))
  while (length(stack)) {
    pair <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    a <- known[[pair[1L]]]
    b <- known[[pair[2L]]]
    if (changes(a) <= changes(b) + 1L) next
    beta <- (b$rss - a$rss) / (changes(a) - changes(b))
    mid <- fit_at(beta)
    if (changes(mid) != changes(a) && changes(mid) != changes(b)) {
      known[[length(known) + 1L]] <- mid
      stack[[length(stack) + 1L]] <- c(pair[1L], length(known))
      stack[[length(stack) + 1L]] <- c(length(known), pair[2L])
    }
  }
  m <- vapply(known, changes, 0L)
  known <- known[order(-m)]
  known <- known[!duplicated(vapply(known, changes, 0L))]
  m <- vapply(known, changes, 0L)
  q <- vapply(known, `[[`, 0, "rss")
  # consecutive segmentations on the envelope trade places where their lines meet
  meet <- if (length(known) > 1L) (q[-1L] - q[-length(q)]) / (m[-length(m)] - m[-1L])
  list(from = c(range[1L], meet), to = c(meet, range[2L]), ends = lapply(known, `[[`, "ends"),
       rss = q, fits = fits)
}

print.morvane_path <- function(x, digits = getOption("digits") - 3L, ...) {
  cat(sprintf("Path of %s over %s from %s to %s: %d segmentation%s, %d fits\n", x$method,
              x$parameter, format(x$range[1L], digits = digits),
              format(x$range[2L], digits = digits), nrow(x$table),
              if (nrow(x$table) == 1L) "" else "s", x$fits))
  print(x$table, digits = digits, row.names = FALSE)
  invisible(x)
}

tidy.morvane_path <- function(x, ...) {
  cbind(x$table, ends = vapply(x$ends, paste, "", collapse = " "), stringsAsFactors = FALSE)
}

# The number of changes against the threshold or penalty: one horizontal bar per segmentation.
plot.morvane_path <- function(x, main = NULL, xlab = NULL, ylab = "Number of changes",
                              col = "#0072B2", lwd = 3, ...) {
  table <- x$table
  if (is.null(main)) main <- paste0(x$data_name, ": path over ", x$parameter)
  graphics::plot(range(c(table[[1L]], table[[2L]])), range(table$changes), type = "n",
                 main = main, xlab = if (is.null(xlab)) x$parameter else xlab, ylab = ylab, ...)
  graphics::segments(table[[1L]], table$changes, table[[2L]], table$changes, col = col, lwd = lwd)
  graphics::points(table[[1L]], table$changes, pch = 19, col = col)
  invisible(x)
}
