# Drawing a segmentation: plot() with base graphics, lines() onto an existing plot, and autoplot()
# with ggplot2. All three draw the same fit, taken from fit_overlay().

# Above this many changes a change line per change hides the data, and the default draws the
# segments as alternately shaded bands instead.
dense_changes <- 30L

# The fit to draw: the edges of every segment on the time axis (halfway between the last
# observation of a segment and the first of the next, half a step beyond the first and last
# observations), the change positions between them, and the horizontal bars drawn over the
# segments (drawn_levels()). The axis is numeric: days for Date, seconds for POSIXct.
fit_overlay <- function(object) {
  table <- segment_fit_table(object)
  time <- time_numeric(drawn_time(object))
  n <- length(time)
  ends <- fit_ends(object)
  starts <- c(1L, ends[-length(ends)] + 1L)
  first_step <- if (n > 1L) time[2L] - time[1L] else 1
  last_step <- if (n > 1L) time[n] - time[n - 1L] else 1
  # midpoints between neighbouring observations, so that gaps in the times split evenly
  between <- (time[-1L] + time[-n]) / 2
  edges <- data.frame(left = c(time[1L] - first_step / 2, between)[starts],
                      right = c(between, time[n] + last_step / 2)[ends])
  bars <- do.call(rbind, lapply(drawn_levels(object, table), function(level) {
    cbind(edges, level = level)
  }))
  # every second segment is shaded when the changes are drawn as bands
  list(cuts = edges$right[-nrow(edges)], bars = bars,
       shaded = edges[seq_len(nrow(edges)) %% 2L == 0L, ])
}

# The levels drawn over each segment, in the terms of its test: the common level plus and minus
# two standard deviations for the variance test, the two tested quantiles, the median for the
# rank tests, and the mean otherwise (for the rate test 1 / rate).
drawn_levels <- function(object, table) {
  params <- table[setdiff(names(segment_parameters(object, table)), "rho")]
  if (identical(object$test, "gaussian_variance")) {
    centre <- if (is.null(object$centre)) 0 else object$centre
    return(list(centre - 2 * params$sd, centre + 2 * params$sd))
  }
  if (identical(object$test, "gamma_rate")) return(list(table$mean))
  as.list(params)
}

# "Nile: 3 segments"
fit_title <- function(object) {
  k <- length(object$changepoints)
  paste0(object$data_name, ": ", k, " segment", if (k == 1L) "" else "s")
}

# "lines", "shade" or "none" for the drawing of the changes; "auto" shades dense results.
resolve_changes <- function(changes, n_changes, call) {
  changes <- match_choice(changes, c("auto", "lines", "shade", "none"), "changes",
                          "'changes' must be one of 'auto', 'lines', 'shade' or 'none'",
                          call = call)
  if (changes == "auto") changes <- if (n_changes > dense_changes) "shade" else "lines"
  changes
}

draw_shading <- function(overlay, change_col) {
  usr <- graphics::par("usr")
  shaded <- overlay$shaded
  if (nrow(shaded)) graphics::rect(shaded$left, usr[3L], shaded$right, usr[4L],
                                   col = grDevices::adjustcolor(change_col, alpha.f = 0.14),
                                   border = NA)
}

draw_fit <- function(overlay, changes, fit_col, change_col, lwd) {
  if (changes == "lines" && length(overlay$cuts)) {
    graphics::abline(v = overlay$cuts, col = change_col, lty = 2, lwd = 1.5)
  }
  bars <- overlay$bars
  graphics::segments(bars$left, bars$level, bars$right, bars$level, col = fit_col, lwd = lwd)
}

# The left margin, in lines, that horizontal tick labels of the y axis plus the axis title need.
horizontal_label_lines <- function(labels) {
  width <- max(graphics::strwidth(labels, units = "inches", cex = graphics::par("cex.axis")))
  width / graphics::par("csi") + graphics::par("mgp")[2L]
}

# The time axis below a plot: dates or date-times where the series has them.
draw_time_axis <- function(object) {
  time <- drawn_time(object)
  if (inherits(time, "Date")) {
    graphics::axis.Date(1L, x = structure(time_numeric(time), class = "Date"))
  } else if (inherits(time, "POSIXct")) {
    graphics::axis.POSIXct(1L, x = time)
  } else {
    graphics::axis(1L)
  }
}

plot.morvane_segmentation <- function(x, type = NULL, main = NULL, xlab = NULL, ylab = NULL,
                                      col = "grey35", fit_col = "#D55E00",
                                      change_col = "#0072B2", changes = "auto", las = NULL,
                                      pch = 20, cex = NULL, lwd_fit = 3, axes = TRUE,
                                      panel.first = NULL, conf.int = FALSE, conf.level = NULL,
                                      ...) {
  time <- time_numeric(drawn_time(x))
  n <- length(time)
  overlay <- fit_overlay(x)
  changes <- resolve_changes(changes, length(overlay$cuts), sys.call())
  if (is.null(type)) type <- if (n <= 300L) "o" else "l"
  if (is.null(cex)) cex <- if (n <= 100L) 0.8 else 0.5
  if (is.null(main)) main <- fit_title(x)
  if (is.null(xlab)) xlab <- if (has_time(x)) "Time" else "Index"
  if (is.null(ylab)) ylab <- x$data_name
  graphics::plot(time, x$data, type = type, pch = pch, cex = cex, col = col, main = main,
                 xlab = xlab, ylab = "", axes = FALSE,
                 panel.first = {
                   if (changes == "shade") draw_shading(overlay, change_col)
                   if (isTRUE(conf.int)) draw_intervals(x, conf.level, change_col)
                   panel.first
                 }, ...)
  title_line <- graphics::par("mgp")[1L]
  if (axes) {
    draw_time_axis(x)
    labels <- format(graphics::axTicks(2L), trim = TRUE)
    # horizontal tick labels when they and the title beside them fit in the left margin;
    # otherwise labels along the axis, as R draws them by default
    needed <- horizontal_label_lines(labels) + 0.3
    if (is.null(las)) las <- if (needed + 1.2 <= graphics::par("mar")[2L]) 1L else 0L
    graphics::axis(2L, las = las)
    graphics::box()
    if (las %in% c(1L, 2L)) title_line <- needed
  }
  graphics::title(ylab = ylab, line = title_line)
  draw_fit(overlay, changes, fit_col, change_col, lwd_fit)
  graphics::mtext(x$method, side = 3, line = 0.25, cex = 0.8)
  invisible(x)
}

lines.morvane_segmentation <- function(x, col = "#D55E00", lwd = 3, changes = "none",
                                       change_col = "#0072B2", ...) {
  overlay <- fit_overlay(x)
  changes <- resolve_changes(changes, length(overlay$cuts), sys.call())
  if (changes == "shade") draw_shading(overlay, change_col)
  draw_fit(overlay, changes, col, change_col, lwd)
  invisible(x)
}

utils::globalVariables(c("time", "value", "left", "right", "level"))

autoplot.morvane_segmentation <- function(object, changes = "auto", col = "grey35",
                                          fit_col = "#D55E00", change_col = "#0072B2",
                                          conf.int = FALSE, conf.level = NULL, ...) {
  overlay <- fit_overlay(object)
  changes <- resolve_changes(changes, length(overlay$cuts), sys.call())
  # dates and date-times on ggplot2's own scales, ts times and positions as numbers
  time <- drawn_time(object)
  timed <- function(v) time_like(v, time)
  overlay$cuts <- timed(overlay$cuts)
  overlay$bars[c("left", "right")] <- lapply(overlay$bars[c("left", "right")], timed)
  overlay$shaded[c("left", "right")] <- lapply(overlay$shaded[c("left", "right")], timed)
  series <- data.frame(time = timed(time_numeric(time)), value = object$data)
  gg <- ggplot2::ggplot(series, ggplot2::aes(x = time, y = value))
  if (changes == "shade") {
    gg <- gg + ggplot2::geom_rect(data = overlay$shaded, ggplot2::aes(xmin = left, xmax = right),
                                  ymin = -Inf, ymax = Inf, fill = change_col, alpha = 0.14,
                                  inherit.aes = FALSE)
  }
  if (isTRUE(conf.int)) gg <- gg + autoplot_intervals(object, conf.level, change_col)
  gg <- gg + ggplot2::geom_line(colour = col)
  if (changes == "lines" && length(overlay$cuts)) {
    gg <- gg + ggplot2::geom_vline(xintercept = overlay$cuts, colour = change_col, linetype = 2)
  }
  gg + ggplot2::geom_segment(data = overlay$bars,
                             ggplot2::aes(x = left, xend = right, y = level, yend = level),
                             colour = fit_col, linewidth = 1.2, inherit.aes = FALSE) +
    ggplot2::labs(title = fit_title(object), subtitle = object$method,
                  x = if (has_time(object)) "Time" else "Index", y = object$data_name)
}
