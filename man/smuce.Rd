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
smuce(x, q = NULL, sigma2 = NULL, dyadic = FALSE, min_length = 1L, na_action = "fail",
      noise = "auto", alpha = 0.05)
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
    segments. \code{NULL} (the default) takes \code{q} from \code{alpha} and the length of
    the series; a given \code{q} overrides \code{alpha}, and the result records the rate it
    implies.}
  \item{sigma2}{the noise variance, a finite positive number; \code{NULL} estimates it under
    the model \code{noise}.}
  \item{noise}{the noise model of an estimated scale: \code{"auto"} (the default),
    \code{"lrv"} (weakly dependent), \code{"heavy"} (heavy-tailed) or \code{"iid"}
    (independent, the scale of earlier versions); see \code{\link{noise_models}} for what each
    assumes.}
  \item{dyadic}{\code{TRUE} constrains the level only with the sub-intervals whose length is a
    power of two, which is faster and, at the same \code{q}, never gives more segments.}
  \item{min_length}{the fewest observations a segment may hold, a whole number of at least 1
    (a series shorter than it stays one segment). The default 1 gives the results without it.
    Above 1 the fewest admissible segments among segmentations into such segments are found;
    when no such segmentation is admissible the call ends with an error. Both forms take it on
    the same program as without it, whose results are those of the program that rescans every
    admissible start at every end.}
  \item{na_action}{what to do with missing observations (\code{NA} and \code{NaN}):
    \code{"fail"} (the default) refuses them; \code{"omit"} drops them, fits the observations
    left and reports the segments at the positions and times of the input: segment starts and
    ends are positions in \code{x}, and a segment's \code{length} counts its observations.}
  \item{alpha}{the false-alarm rate, from 0.001 to 0.5, used when \code{q} is \code{NULL}:
    the probability that a Gaussian series without change is split into more than one
    segment, with \code{sigma2} estimated (see \sQuote{Choosing q}).}
}
\section{Choosing q}{
  A series stays in one segment exactly when \code{q} is at least its multiscale statistic
  of the best single level, the least over levels mu of the largest
  \code{abs(mean(I) - mu) * sqrt(len / sigma2) - sqrt(2 * (log(n / len) + 1))} over its
  sub-intervals I of \code{len} observations (powers of two only with \code{dyadic}). The
  default \code{q} is the \code{1 - alpha} quantile of that statistic on change-free
  standard Gaussian series of the same length, with \code{sigma2} estimated in each by
  \code{\link{robust_sigma2}} (the scale of \code{noise = "iid"}), simulated by \file{data-raw/qtm_null_quantiles.R} (2000 series a
  length from n = 5 to 10000 and 200 at n = 100000 with every sub-interval; 2000 a length to
  n = 100000 and 500 at n = 1000000 with the dyadic ones; for the levels below 0.01, 10000 a
  length up to n = 200 and 5000 up to 1000), interpolated in \code{alpha} (log
  scale) and in n (log scale) and extended beyond the longest length on the line through the
  last two, and below 0.01 read from an exponential tail fitted to the largest simulated
  statistics, as for \code{\link{qtm}} (see its section \sQuote{Thresholds from alpha}). The
  former fixed \code{q = 1} let the rate grow with n, since the quantiles do: it split 18\% of
  500 change-free series of 10000 observations and 16\% of 100 of 100000, where \code{alpha =
  0.05} split 6\% of each (standard errors 1 and 2.4 points; \file{bench/smuce_alpha.R},
  beside \code{stepR::smuceR}). \code{q = 0} is the most sensitive setting.
}
\value{
  A \code{\link{morvane_segmentation}} whose \code{changepoints} element is the integer
  vector of segment ends returned by the routine (the last observation of each segment, ending
  with \code{length(x)}), followed by \code{data}, \code{tsp}, \code{method}, \code{q} (the
  width used), \code{alpha} (the rate asked for, or the one \code{q} implies) with
  \code{alpha_note} (how it was obtained, or \code{NULL}), \code{min_length} (when above 1),
  \code{sigma2},
  \code{sigma2_estimated}, \code{data_name} and \code{call}.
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
