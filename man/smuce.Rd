\name{smuce}
\alias{smuce}
\title{Multiscale-constrained segmentation}
\description{
  Segments a Gaussian series of known noise variance under a multiscale constraint: each
  segment gets one level that lies, for every sub-interval of the segment, within a
  length-dependent band around that sub-interval's mean. The segmentation with the fewest
  segments is chosen, and among those the one whose constrained levels fit best.
}
\usage{
smuce(x, q = 1, sigma2 = NULL, dyadic = FALSE, min_length = 1L, na_action = "fail",
      noise = "auto")
}
\arguments{
  \item{x}{the series: a numeric or integer vector, a univariate \code{ts}, \code{zoo} or
    \code{xts} object, a \code{tsibble} of one series, or a data frame of one time column
    (\code{Date}, \code{POSIXct}, \code{yearmon} or a column named \code{time}) and one numeric
    column. The times are kept on the fit, whose methods speak in them (see
    \code{\link{changepoints}}). Every observation must be finite, unless \code{na_action}
    drops the missing ones.}
  \item{q}{the width parameter of the bands, a finite number of at least 0: an interval of \code{len}
    observations constrains the level to its mean plus or minus
    \code{(sqrt(2 * (log(n / len) + 1)) + q) * sqrt(sigma2 / len)}. Larger values give fewer
    segments.}
  \item{sigma2}{the noise variance, a finite positive number; \code{NULL} estimates it under
    the model \code{noise}.}
  \item{noise}{the noise model of an estimated scale: \code{"auto"} (the default),
    \code{"lrv"} (weakly dependent), \code{"heavy"} (heavy-tailed) or \code{"iid"}
    (independent, the scale of earlier versions); see \code{\link{noise_models}} for what each
    assumes.}
  \item{dyadic}{\code{TRUE} constrains the level only with the sub-intervals whose length is a
    power of two, which is faster and never gives more segments.}
  \item{min_length}{the fewest observations a segment may hold, a whole number of at least 1
    (a series shorter than it stays one segment). The default 1 gives the results without it.
    Above 1 the fewest admissible segments among segmentations into such segments are found;
    when no such segmentation is admissible the call ends with an error.}
  \item{na_action}{what to do with missing observations (\code{NA} and \code{NaN}):
    \code{"fail"} (the default) refuses them; \code{"omit"} drops them, fits the observations
    left and reports the segments at the positions and times of the input: segment starts and
    ends are positions in \code{x}, and a segment's \code{length} counts its observations.}
}
\section{Choosing q}{
  \code{q} plays the role of a quantile of the multiscale statistic of a series without
  change. In simulations of Gaussian noise with known variance, the default \code{q = 1}
  keeps such a series in one segment in about 90\% of runs or more for series of up to about
  1000 observations; the quantile grows slowly with the length (about 0.7 at 100 and 1.04 at
  1000 observations for the 90\% level), so longer series may need a slightly larger
  \code{q}. \code{q = 0} is the most sensitive setting.
}
\value{
  A \code{\link{morvane_segmentation}} whose \code{changepoints} element is the integer
  vector of segment ends returned by the routine (the last observation of each segment, ending
  with \code{length(x)}), followed by \code{data}, \code{tsp}, \code{method}, \code{q},
  \code{sigma2}, \code{sigma2_estimated}, \code{data_name} and \code{call}.
}
\references{
  Frick, K., Munk, A. and Sieling, H. (2014). Multiscale change point inference.
    \emph{Journal of the Royal Statistical Society, Series B}, 76(3), 495--580.
    \doi{10.1111/rssb.12047}
}
\seealso{\code{\link{qtm}}, \code{\link{qtm_dyadic}};
  \code{\link{confint.morvane_segmentation}} for the positions each change takes among the
  fewest-segment segmentations.}
\examples{
fit <- smuce(Nile)
fit
plot(fit)
segment_ends(smuce(Nile, dyadic = TRUE))
}
\keyword{ts}
