# Drawing segmentations: what plot(), lines() and autoplot() put on the page, read back from
# the display list of the device.

set.seed(5)
sparse <- qtm(rep(c(0, 4, 1), each = 40) + rnorm(120))
dense <- qtm(rep(rep(c(0, 6), 20), each = 10) + rnorm(400), sigma2 = 1)
spread <- qtm(c(rnorm(150), rnorm(150, sd = 5)), test = "gaussian_variance")

test_that("plot passes type, pch, cex and other graphical parameters on to plot.default", {
  ops <- drawing_of(plot(sparse, type = "l", pch = 1, cex = 1, lty = 3, main = "m"))
  points <- ops_named(ops, "C_plotXY")[[1]]$args
  expect_identical(points[[2]], "l")
  expect_identical(ops_named(ops, "C_title")[[1]]$args[[1]], "m")
  expect_silent(drawing_of(plot(sparse, type = "p", pch = 1, cex = 1)))
})

test_that("the changes are drawn as lines, as shaded bands or not at all", {
  n_changes <- function(fit) length(changepoints(fit))
  expect_gt(n_changes(dense), 30L)
  expect_lte(n_changes(sparse), 30L)
  cases <- list(
    list(fit = sparse, changes = "auto", lines = TRUE, shade = FALSE),
    list(fit = dense, changes = "auto", lines = FALSE, shade = TRUE),
    list(fit = sparse, changes = "shade", lines = FALSE, shade = TRUE),
    list(fit = dense, changes = "lines", lines = TRUE, shade = FALSE),
    list(fit = dense, changes = "none", lines = FALSE, shade = FALSE))
  for (case in cases) {
    ops <- drawing_of(plot(case$fit, changes = case$changes))
    abline <- ops_named(ops, "C_abline")
    rect <- ops_named(ops, "C_rect")
    expect_identical(length(abline) == 1L, case$lines)
    expect_identical(length(rect) == 1L, case$shade)
    if (case$lines) expect_length(abline[[1]]$args[[4]], n_changes(case$fit))
    # every second segment shaded, underneath the series
    if (case$shade) {
      expect_length(rect[[1]]$args[[1]], length(segment_ends(case$fit)) %/% 2L)
      expect_lt(which(vapply(ops, `[[`, "", "name") == "C_rect"),
                which(vapply(ops, `[[`, "", "name") == "C_plotXY"))
    }
  }
  expect_error(plot(sparse, changes = "dots"),
               "'changes' must be one of 'auto', 'lines', 'shade' or 'none'", fixed = TRUE)
})

test_that("the fit drawn is the segment means, and the two-sd band for the variance test", {
  bars <- function(fit) ops_named(drawing_of(plot(fit)), "C_segments")[[1]]$args
  mean_bars <- bars(sparse)
  expect_equal(mean_bars[[2]], coef(sparse))
  expect_equal(mean_bars[[4]], coef(sparse))
  band <- bars(spread)
  k <- length(segment_ends(spread))
  expect_length(band[[2]], 2L * k)
  # the variance test models a common level, the series' median, and a spread per segment: the
  # band is centred on that level, at two root mean squares about it of each segment
  group <- rep(seq_len(k), diff(c(0L, segment_ends(spread))))
  centre <- median(spread$data)
  rms <- sqrt(as.vector(tapply((spread$data - centre)^2, group, mean)))
  expect_equal(band[[2]], c(centre - 2 * rms, centre + 2 * rms))
  # lines() adds the same fit to an existing plot
  ops <- drawing_of({
    plot(spread$data)
    lines(spread, col = "red")
  })
  expect_equal(ops_named(ops, "C_segments")[[1]]$args[[2]], band[[2]])
})

test_that("the y axis title stays clear of the tick labels at every scale", {
  for (scale in c(1, 1e3, 3e4, 1e7)) {
    fit <- qtm(scale * c(1, 1.2, 0.9, 5, 5.2, 4.8, 5.1), 0.05 * scale^2)
    ops <- drawing_of({
      plot(fit)
      labels <- format(graphics::axTicks(2L), trim = TRUE)
      width <- max(graphics::strwidth(labels, units = "inches")) / graphics::par("csi")
    })
    axis2 <- Filter(function(op) identical(op$args[[1]], 2L), ops_named(ops, "C_axis"))
    las <- axis2[[1]]$args$las
    title_line <- ops_named(ops, "C_title")[[2]]$args[[5]]
    if (las == 1L) {
      # the labels reach from line 1 (mgp[2]) outwards; the title lies beyond them and inside
      # the margin
      expect_gt(title_line, width + 1)
      expect_lte(title_line + 1, graphics::par("mar")[2L])
    } else {
      expect_identical(title_line, graphics::par("mgp")[1L])
    }
  }
})

test_that("autoplot draws the series, the fit and the changes", {
  skip_if_not_installed("ggplot2")
  # what each layer shows: its kind of mark and the data ggplot2 built for it
  drawn <- function(fit, ...) {
    p <- ggplot2::autoplot(fit, ...)
    kinds <- c(vline = "GeomVline", rect = "GeomRect", segment = "GeomSegment", line = "GeomLine")
    lapply(seq_along(p$layers), function(i) {
      geom <- p$layers[[i]]$geom
      list(kind = names(kinds)[vapply(kinds, function(k) inherits(geom, k), NA)][1L],
           data = ggplot2::layer_data(p, i))
    })
  }
  kinds_of <- function(layers) vapply(layers, function(l) l$kind, "")
  layer_of <- function(layers, kind) layers[[match(kind, kinds_of(layers))]]$data
  ends <- function(fit) segment_ends(fit)

  sparse_layers <- drawn(sparse)
  expect_identical(kinds_of(sparse_layers), c("line", "vline", "segment"))
  line <- layer_of(sparse_layers, "line")
  expect_equal(line$x, seq_along(sparse$data))
  expect_equal(line$y, sparse$data)
  # a change line halfway between the last observation of a segment and the first of the next
  expect_equal(layer_of(sparse_layers, "vline")$xintercept, head(ends(sparse), -1L) + 0.5)
  bars <- layer_of(sparse_layers, "segment")
  expect_equal(bars$y, unname(coef(sparse)))
  expect_equal(bars$yend, bars$y)
  expect_equal(bars$xend, ends(sparse) + 0.5)

  dense_layers <- drawn(dense)
  expect_identical(kinds_of(dense_layers), c("rect", "line", "segment"))
  expect_identical(nrow(layer_of(dense_layers, "rect")), length(ends(dense)) %/% 2L)
  expect_identical(kinds_of(drawn(dense, changes = "none")), c("line", "segment"))

  # the variance test: a band of two standard deviations about the common level, two bars a
  # segment
  expect_equal(nrow(layer_of(drawn(spread), "segment")), 2L * length(ends(spread)))
  ts_line <- layer_of(drawn(qtm(Nile)), "line")
  expect_equal(range(ts_line$x), c(1871, 1970))
})
