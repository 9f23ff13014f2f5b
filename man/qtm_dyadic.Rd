\name{qtm_dyadic}
\alias{qtm_dyadic}
\title{Fewest-segment detection with one threshold per dyadic length band}
\description{
  Runs the fewest-segment procedure of \code{\link{qtm}} with the Gaussian mean test under
  the rule \code{"both"}, but judges a segment of \code{m} observations against the threshold
  of its length band: band 1 holds the segments longer than half the series, band 2 those
  longer than a quarter, and so on, down to the shortest segments in the last band.
}
\usage{
qtm_dyadic(x, gamma = NULL, sigma2 = NULL, alpha = 0.05, na_action = "fail",
           noise = "auto", min_length = 1L)
}
\arguments{
  \item{x}{the series: a numeric or integer vector, a univariate \code{ts}, \code{zoo} or
    \code{xts} object, a \code{tsibble} of one series, or a data frame of one time column
    (\code{Date}, \code{POSIXct}, \code{yearmon} or a column named \code{time}) and one numeric
    column. The times are kept on the fit, whose methods speak in them (see
    \code{\link{changepoints}}). Every observation must be finite, unless \code{na_action}
    drops the missing ones.}
  \item{gamma}{the thresholds, one per band, longest segments first: there are
    \code{floor(log2(n))} bands for \code{n} >= 4 observations and one band below that. A
    single number is used for every band. \code{NULL} (the default) takes one threshold for
    every band from \code{alpha}. Every value must be finite and positive.}
  \item{sigma2}{the noise variance that scales the threshold; \code{NULL} estimates it under
    the model \code{noise}.}
  \item{noise}{the noise model of an estimated scale: \code{"auto"} (the default),
    \code{"lrv"} (weakly dependent), \code{"heavy"} (heavy-tailed) or \code{"iid"}
    (independent, the scale of earlier versions); see \code{\link{noise_models}} for what each
    assumes.}
  \item{alpha}{the false-alarm rate, from 0.001 to 0.5, used when \code{gamma} is \code{NULL}:
    the probability that a Gaussian series without change is split, with \code{sigma2}
    estimated. As for \code{\link{qtm}}, the thresholds come from simulated quantiles (here for
    n up to 10000, extended linearly in log n beyond); with one threshold for every band they
    are those of \code{qtm()}'s default, simulated apart. With \code{gamma} given, the result
    records the rate it implies when all bands share it.}
  \item{min_length}{the fewest observations a segment may hold, a whole number of at least 1
    (the default 1 gives the results of earlier versions): the fewest segments of at least
    \code{min_length} observations that all pass their bands' thresholds, then the least
    cost. A series shorter than \code{min_length} stays one segment when that segment passes;
    a call that no such segmentation satisfies stops with an error.}
  \item{na_action}{what to do with missing observations (\code{NA} and \code{NaN}):
    \code{"fail"} (the default) refuses them; \code{"omit"} drops them, fits the observations
    left and reports the segments at the positions and times of the input: segment starts and
    ends are positions in \code{x}, and a segment's \code{length} counts its observations.}
}
\details{
  For \code{n} observations, band \eqn{j \ge 1}{j >= 1} (1-based here) holds the segment
  lengths \code{m} with \code{floor(n / 2^j) < m <= floor(n / 2^(j-1))}, and the last band
  every shorter length. With one value for all bands the result is that of
  \code{qtm(x, gamma)}. Like \code{\link{qtm}}, a segment passes when no split reduces its
  residual sum of squares by more than its band's threshold.
}
\value{
  A \code{\link{morvane_segmentation}}: the routine's list (\code{changepoints},
  \code{lastIndexSet}, \code{nb}, \code{costQ}, \code{R}, as described in \code{\link{qtm}})
  followed by \code{data}, \code{tsp}, \code{method}, \code{gamma} (the band thresholds
  used), \code{sigma2}, \code{sigma2_estimated}, \code{data_name} and \code{call}. Segment
  ends are the last observation of each segment.
}
\references{
  Romano, G., Eckley, I. A., Fearnhead, P. and Rigaill, G. (2023). Fast online
    changepoint detection via functional pruning CUSUM statistics. \emph{Journal of Machine
    Learning Research}, 24(81), 1--36. \doi{10.48550/arXiv.2110.08205}

  Verzelen, N., Fromont, M., Lerasle, M. and Reynaud-Bouret, P. (2023). Optimal
    change-point detection and localization. \emph{The Annals of Statistics}, 51(4),
    1586--1610. \doi{10.1214/23-AOS2297}
}
\seealso{\code{\link{qtm}}; \code{\link{confint.morvane_segmentation}} for the positions
  each change takes among the fewest-segment segmentations.}
\examples{
fit <- qtm_dyadic(Nile)
fit
# stricter for long segments, more lenient for short ones (6 bands for 100 observations)
s2 <- robust_sigma2(Nile)
qtm_dyadic(Nile, gamma = s2 * log(100) * c(3, 3, 4, 4, 5, 5))
}
\keyword{ts}
