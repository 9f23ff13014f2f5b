\name{morvane_segmentation}
\alias{morvane_segmentation}
\alias{print.morvane_segmentation}
\alias{summary.morvane_segmentation}
\alias{print.summary.morvane_segmentation}
\alias{plot.morvane_segmentation}
\alias{lines.morvane_segmentation}
\alias{autoplot.morvane_segmentation}
\alias{coef.morvane_segmentation}
\alias{fitted.morvane_segmentation}
\alias{residuals.morvane_segmentation}
\alias{changepoints}
\alias{changepoints.morvane_segmentation}
\alias{segment_ends}
\alias{segment_ends.morvane_segmentation}
\title{Segmentations: printing, plotting and extracting the fit}
\description{
  \code{\link{qtm}}, \code{\link{qtm_dyadic}}, \code{\link{qtm_custom}}, \code{\link{smuce}},
  \code{\link{op}}, \code{\link{pelt}} and \code{\link{fpop}} return objects of class
  \code{"morvane_segmentation"}. These methods print and draw them and give the segment ends,
  the change points, the segment means, the fitted values and the residuals.
}
\usage{
segment_ends(object, ...)
changepoints(object, ...)

\method{segment_ends}{morvane_segmentation}(object, ...)
\method{changepoints}{morvane_segmentation}(object, positions = FALSE, ...)
\method{coef}{morvane_segmentation}(object, ...)
\method{fitted}{morvane_segmentation}(object, ...)
\method{residuals}{morvane_segmentation}(object, ...)
\method{print}{morvane_segmentation}(x, digits = getOption("digits") - 3L, max_rows = 10L, ...)
\method{summary}{morvane_segmentation}(object, ...)
\method{print}{summary.morvane_segmentation}(x, digits = getOption("digits") - 3L, ...)
\method{plot}{morvane_segmentation}(x, type = NULL, main = NULL, xlab = NULL, ylab = NULL,
     col = "grey35", fit_col = "#D55E00", change_col = "#0072B2", changes = "auto",
     las = NULL, pch = 20, cex = NULL, lwd_fit = 3, axes = TRUE, panel.first = NULL,
     conf.int = FALSE, conf.level = NULL, ...)
\method{lines}{morvane_segmentation}(x, col = "#D55E00", lwd = 3, changes = "none",
      change_col = "#0072B2", ...)
\method{autoplot}{morvane_segmentation}(object, changes = "auto", col = "grey35",
         fit_col = "#D55E00", change_col = "#0072B2", conf.int = FALSE, conf.level = NULL,
         ...)
}
\arguments{
  \item{object, x}{a segmentation (for \code{print.summary...}, its summary).}
  \item{digits}{significant digits to print.}
  \item{positions}{for \code{changepoints}, \code{TRUE} gives the positions in the input of
    the last observation before each change; \code{FALSE} (the default) gives their times when
    the series has times (a \code{ts}, \code{zoo}, \code{xts} or \code{tsibble} object or a
    data frame with a time column), in the class of those times (\code{Date}, \code{POSIXct},
    \code{yearmon}, the decimal times of a \code{ts}), and the positions otherwise.
    \code{segment_ends} always gives positions. Where missing observations were dropped
    (\code{na_action = "omit"}) the positions are those of the input.}
  \item{max_rows}{the number of segments listed by \code{print}; \code{summary} lists all.}
  \item{type, pch, cex}{how the series is drawn (\code{\link[graphics]{plot.default}});
    \code{NULL} draws points joined by lines up to 300 observations and lines alone above,
    with smaller points above 100 observations.}
  \item{main, xlab, ylab}{titles; by default the name of the data and the number of
    segments, and \code{"Time"} or \code{"Index"}.}
  \item{col, fit_col, change_col}{colours of the series, of the fit and of the changes
    (for \code{lines}, \code{col} is the colour of the fit).}
  \item{changes}{how the changes are shown: \code{"lines"} (a dashed line at each change),
    \code{"shade"} (every second segment shaded, for dense results), \code{"none"}, or
    \code{"auto"}: lines up to 30 changes and shading above.}
  \item{las}{the orientation of the tick labels of the y axis (\code{\link[graphics]{par}});
    \code{NULL} writes them horizontally when they and the axis title fit in the left margin,
    and along the axis otherwise.}
  \item{lwd_fit, lwd}{the width of the fit's lines.}
  \item{axes}{whether to draw the axes and the box.}
  \item{conf.int}{whether \code{plot} and \code{autoplot} draw the interval of every change
    (\code{\link{confint.morvane_segmentation}}) as a band in \code{change_col}.}
  \item{conf.level}{the \code{level} passed to \code{confint}.}
  \item{panel.first}{an expression evaluated after the plot is set up and before anything is
    drawn, as in \code{\link[graphics]{plot.default}}.}
  \item{...}{passed to \code{\link[graphics]{plot.default}} by \code{plot}; ignored
    elsewhere.}
}
\details{
  Segments are reported by their ends: the end of a segment is the index of its last
  observation, as the compiled routines report it, so the element \code{changepoints} of a
  result ends with \code{length(x)}. \code{segment_ends()} returns these ends as integers;
  \code{changepoints()} drops the last one, leaving the last observation before each change
  (\code{integer(0)} when there is no change). For a time series, \code{time(x)} at these
  indices gives the times.

  \code{coef} gives the parameter the segment test judges: the segment means for the mean
  tests; for \code{qtm(test = "gaussian_variance")} the variance about the series' common level
  (its median, which that test subtracts before testing); the rate (1 / mean) for
  \code{"gamma_rate"}; the population variance for \code{"varCost"}; the two tested sample
  quantiles (0-based ranks \code{floor(tau * (m - 1))} and \code{floor((1 - tau) * (m - 1))} of
  a segment of \code{m} observations) for the quantile tests; the median for the rank tests;
  the mean and the common rho for the AR(1) tests. \code{print} and \code{summary} show the
  same parameters (for the variance test also the standard deviation). \code{fitted} the
  piecewise-constant fit of the means and
  \code{residuals} the data minus the fit; both keep the time base of a \code{ts} input.
  \code{plot} draws the series and the fit in the same terms: the segment means (for
  \code{"gamma_rate"} 1 / rate), the two quantiles, the median, or for the variance test the
  band of the common level plus and minus two standard deviations of each segment. A change is shown between
  the last observation of a segment and the first of the next. \code{lines} adds the fit to an
  existing plot; \code{autoplot} (with the package \pkg{ggplot2}) returns the same drawing as a
  ggplot object.
}
\value{
  \code{segment_ends} and \code{changepoints}: integer vectors. \code{coef}: a numeric
  vector with one value per segment when the test judges one parameter, otherwise a matrix
  with one row per segment (quantile and AR(1) tests). \code{fitted} and \code{residuals}: numeric vectors (or
  \code{ts}) as long as the series. \code{summary}: an object whose element \code{segments}
  is a data frame with the start, end, length (and, for a time series, the times
  \code{from} and \code{to}), mean and residual sum of squares of each segment, and whose
  element \code{rss} is the total residual sum of squares, with \code{noise_check}, the
  columns of the noise-model check of \code{\link{glance.morvane_segmentation}}, and
  \code{noise_message}. \code{print} and the printed summary end with that message, one line
  saying how the residuals contradict the assumptions of the test used and what to try (the
  AR(1) tests, the robust tests, the variance test, or that the series looks like a trend),
  when they do. \code{print}, \code{plot} and \code{lines}
  return their argument invisibly; \code{autoplot} returns a ggplot object.
}
\examples{
fit <- qtm(Nile)
segment_ends(fit)          # last observation of each segment, ending with 100
changepoints(fit)          # last observation before each change
coef(fit)                  # segment means
summary(fit)
plot(fit)
plot(residuals(fit), main = "Residuals")
plot(Nile, col = "grey50")
lines(pelt(Nile), col = "black", lwd = 2)
# a dense result: 40 changes, drawn as shaded bands
plot(qtm(rep(c(0, 5), each = 10, times = 20) + rnorm(400), sigma2 = 1))
if (requireNamespace("ggplot2", quietly = TRUE)) ggplot2::autoplot(fit)
}
\seealso{
  \code{\link{tidy.morvane_segmentation}} for data frames and likelihoods,
  \code{\link{segment_many}} for many series.
}
\keyword{ts}
