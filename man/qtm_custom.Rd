\name{qtm_custom}
\alias{qtm_custom}
\title{Fewest-segment detection with a no-change test written in R}
\description{
  The fewest-segment procedure of \code{\link{qtm}} with any segment test given as an R
  function: the series is split into the fewest segments that the function accepts, and among
  those the segmentation with the least total residual sum of squares is returned.
}
\usage{
qtm_custom(x, test, gamma = NA, subtests = "both", pruning = TRUE,
           na_action = "fail")
}
\arguments{
  \item{x}{the series: a numeric or integer vector, a univariate \code{ts}, \code{zoo} or
    \code{xts} object, a \code{tsibble} of one series, or a data frame of one time column
    (\code{Date}, \code{POSIXct}, \code{yearmon} or a column named \code{time}) and one numeric
    column. The times are kept on the fit, whose methods speak in them (see
    \code{\link{changepoints}}). Every observation must be finite, unless \code{na_action}
    drops the missing ones.}
  \item{test}{a function of two arguments, called as \code{test(segment, gamma)} with the
    observations of a candidate segment (at least two) and \code{gamma}. It returns
    \code{TRUE} when it finds no change in the segment and \code{FALSE} otherwise; \code{NA}
    counts as \code{TRUE}. Any other answer (a number such as \code{0.3}, \code{NaN} or
    \code{1L}, a string, \code{NULL}, several values) stops the call with an error naming
    \code{test}; an error raised by \code{test} itself reaches the caller unchanged.}
  \item{gamma}{a number passed unchanged as the second argument of \code{test}; the default
    \code{NA} suits functions that carry their own threshold.}
  \item{subtests}{\code{"both"}, \code{"right"} or \code{"none"}: a segment rejected by
    \code{test} also removes every older candidate start (\code{"both"}), only its own start
    (\code{"right"}), or nothing (\code{"none"}: every candidate start is tested again later).
    A unique prefix is accepted.}
  \item{pruning}{whether candidate starts that can no longer give a better segmentation are
    dropped (fewer calls of \code{test}).}
  \item{na_action}{what to do with missing observations (\code{NA} and \code{NaN}):
    \code{"fail"} (the default) refuses them; \code{"omit"} drops them, fits the observations
    left and reports the segments at the positions and times of the input: segment starts and
    ends are positions in \code{x}, and a segment's \code{length} counts its observations.}
}
\details{
  The function is called once for every live candidate segment at every position, so the
  number of calls grows quickly with the series length; \code{"both"} and \code{pruning} keep
  it small. An error raised by \code{test} stops the procedure and is reported as it is.

  \code{test} receives the observations themselves; the residual sums of squares that choose
  among segmentations with as many segments are taken on the series less its observation
  nearest the mean, so that they do not depend on an offset of the data. A series whose
  centred sums of squares overflow is refused with an error.
}
\value{
  A \code{\link{morvane_segmentation}}: the routine's list (\code{changepoints},
  \code{lastIndexSet}, \code{nb}, \code{costQ}, \code{R}, as in \code{\link{qtm}}) followed
  by \code{data}, \code{tsp}, \code{method}, \code{gamma}, \code{data_name} and \code{call}.
  Segment ends are the last observation of each segment.
}
\seealso{\code{\link{qtm}}}
\examples{
# the largest standardised difference of the means on either side of a split, with the noise
# scale that qtm() estimated: with the square root of qtm()'s threshold in units of that scale,
# this is the Gaussian mean test of qtm(), and it gives the same segments as qtm(Nile)
default <- qtm(Nile)
sigma <- sqrt(default$sigma2)
no_mean_change <- function(segment, gamma) {
  m <- length(segment)
  if (m < 2) return(TRUE)
  k <- seq_len(m - 1)
  s <- cumsum(segment)[k]
  z <- (s / k - (sum(segment) - s) / (m - k)) / sqrt(1 / k + 1 / (m - k)) / sigma
  max(abs(z)) <= gamma
}
fit <- qtm_custom(Nile, no_mean_change, gamma = sqrt(default$gamma / default$sigma2))
fit
segment_ends(default)
}
\keyword{ts}
