# The best segmentation with `segments` segments out of a segment-neighbourhood result.
neighbourhood_segmentation <- function(object, segments, call = sys.call(-1)) {
  usable <- min(length(object$changepoints), length(object$data))
  if ((missing(segments) || is.null(segments)) && !is.null(object$chosen_segments)) {
    segments <- object$chosen_segments
  }
  if (missing(segments) || is.null(segments)) {
    stop_arg(sprintf("'segments' must be given: a number of segments from 1 to %d", usable), call)
  }
  k <- check_whole(segments, "segments", lower = 1L, call = call)
  if (k > usable) {
    stop_arg(sprintf("'segments' must be at most %d for this result", usable), call)
  }
  new_segmentation(list(changepoints = object$changepoints[[k]]),
                   list(values = object$data, tsp = object$tsp, index = object$index,
                        positions = object$positions),
                   method = sprintf("seg_neigh, the best %d segment%s", k,
                                    if (k == 1L) "" else "s"),
                   extra = NULL, data_name = object$data_name, call = object$call)
}

segment_ends.morvane_neighbourhood <- function(object, segments, ...) {
  segment_ends(neighbourhood_segmentation(object, segments))
}

changepoints.morvane_neighbourhood <- function(object, segments, positions = FALSE, ...) {
  changepoints(neighbourhood_segmentation(object, segments), positions = positions)
}

coef.morvane_neighbourhood <- function(object, segments, ...) {
  coef(neighbourhood_segmentation(object, segments))
}

fitted.morvane_neighbourhood <- function(object, segments, ...) {
  fitted(neighbourhood_segmentation(object, segments))
}

residuals.morvane_neighbourhood <- function(object, segments, ...) {
  residuals(neighbourhood_segmentation(object, segments))
}

# Least residual sum of squares for 1, 2, ... segments (the last row of the cost matrix).
neighbourhood_rss <- function(object) {
  usable <- min(length(object$changepoints), length(object$data))
  object$costQ[nrow(object$costQ), seq_len(usable)]
}

print.morvane_neighbourhood <- function(x, digits = getOption("digits") - 3L, ...) {
  rss <- neighbourhood_rss(x)
  cat("Segment neighbourhood: least residual sum of squares for 1 to", length(rss),
      "segments\n")
  cat(sprintf("%s: %d observations\n", x$data_name, length(x$data)))
  ends <- vapply(x$changepoints[seq_along(rss)], function(e) {
    if (!is.null(x$positions)) e <- x$positions[e]
    text <- paste(e, collapse = " ")
    if (nchar(text) > 50L) paste0(substr(text, 1L, 47L), "...") else text
  }, "")
  print(data.frame(segments = seq_along(rss), rss = rss, ends = ends), digits = digits,
        row.names = FALSE, right = FALSE)
  cat("Segment ends are the last observation of each segment.\n")
  invisible(x)
}

plot.morvane_neighbourhood <- function(x, segments = NULL, ...) {
  if (!is.null(segments)) return(invisible(plot(neighbourhood_segmentation(x, segments), ...)))
  rss <- neighbourhood_rss(x)
  graphics::plot(seq_along(rss), rss, type = "b", pch = 19, xlab = "Number of segments",
                 ylab = "Residual sum of squares",
                 main = paste0(x$data_name, ": segment neighbourhood"), ...)
  invisible(x)
}

# The number of segments a penalty chooses: least rss + penalty (segments - 1), fewer segments
# on ties; nothing is chosen without a penalty. A named penalty is scaled by the noise variance
# of `model` (see noise_fit()), whose checks read the residuals of the segmentation chosen; the
# table stays that of the raw series, so that "heavy" changes the scale only.
neighbourhood_choice <- function(result, values, penalty, sigma2, call, model = "iid") {
  if (is.null(penalty)) return(list())
  named <- is.character(penalty)
  if (!named) check_bounded(penalty, "penalty", "nonnegative", call = call)
  check_bounded(sigma2, "sigma2", "positive", null_ok = TRUE, call = call)
  rss <- neighbourhood_rss(list(changepoints = result$changepoints, data = values,
                                costQ = result$costQ))
  choose <- function(beta) which.min(rss + beta * (seq_along(rss) - 1))
  if (!named) return(list(penalty = as.double(penalty), segments = choose(penalty)))
  if (!is.null(sigma2)) sigma2 <- resolve_sigma2(sigma2, values, call = call)$value
  fit <- noise_fit(values, model, function(judged, s2) {
    beta <- named_penalty(penalty, length(values), s2, call)
    k <- choose(beta)
    list(changepoints = result$changepoints[[k]], penalty = as.double(beta), segments = k)
  }, sigma2)
  list(penalty = fit$result$penalty, penalty_name = penalty, segments = fit$result$segments,
       noise = fit$noise)
}
