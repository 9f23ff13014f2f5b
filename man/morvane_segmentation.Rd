\name{morvane_segmentation}
\alias{morvane_segmentation}
\alias{print.morvane_segmentation}
\alias{summary.morvane_segmentation}
\alias{print.summary.morvane_segmentation}
\alias{plot.morvane_segmentation}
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
\method{changepoints}{morvane_segmentation}(object, ...)
\method{coef}{morvane_segmentation}(object, ...)
\method{fitted}{morvane_segmentation}(object, ...)
\method{residuals}{morvane_segmentation}(object, ...)
\method{print}{morvane_segmentation}(x, digits = getOption("digits") - 3L, max_rows = 10L, ...)
\method{summary}{morvane_segmentation}(object, ...)
\method{print}{summary.morvane_segmentation}(x, digits = getOption("digits") - 3L, ...)
\method{plot}{morvane_segmentation}(x, main = NULL, xlab = NULL, ylab = NULL,
     col = "grey35", fit_col = "#D55E00", change_col = "#0072B2", las = NULL, ...)
}
\arguments{
  \item{object, x}{a segmentation (for \code{print.summary...}, its summary).}
  \item{digits}{significant digits to print.}
  \item{max_rows}{the number of segments listed by \code{print}; \code{summary} lists all.}
  \item{main, xlab, ylab}{titles; by default the name of the data and the number of
    segments, and \code{"Time"} or \code{"Index"}.}
  \item{col, fit_col, change_col}{colours of the series, of the segment means and of the
    change lines.}
  \item{las}{the orientation of the axis labels (\code{\link[graphics]{par}}); \code{NULL}
    writes them horizontally when they are at most five characters wide.}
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

  \code{coef} gives the segment means, \code{fitted} the piecewise-constant fit and
  \code{residuals} the data minus the fit; both keep the time base of a \code{ts} input.
  \code{plot} draws the series, the segment means and a dashed line between the last
  observation of a segment and the first of the next.
}
\value{
  \code{segment_ends} and \code{changepoints}: integer vectors. \code{coef}: a numeric
  vector with one mean per segment. \code{fitted} and \code{residuals}: numeric vectors (or
  \code{ts}) as long as the series. \code{summary}: an object whose element \code{segments}
  is a data frame with the start, end, length (and, for a time series, the times
  \code{from} and \code{to}), mean and residual sum of squares of each segment, and whose
  element \code{rss} is the total residual sum of squares. \code{print} and \code{plot}
  return their argument invisibly.
}
\examples{
fit <- qtm(Nile)
segment_ends(fit)          # last observation of each segment, ending with 100
changepoints(fit)          # last observation before each change
coef(fit)                  # segment means
summary(fit)
plot(fit)
plot(residuals(fit), main = "Residuals")
}
\keyword{ts}
