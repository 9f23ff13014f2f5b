\name{verzelen_statistic}
\alias{verzelen_statistic}
\alias{consistency_sharp_statistic}
\title{Multiscale scan statistics for a change in mean}
\description{
  Scan statistics for a mean change in a Gaussian series of known variance, maximised over
  every segment of the series and every split inside it.
  \code{verzelen_statistic} is the largest penalised squared CUSUM
  \deqn{\frac{1}{4} \frac{k (m - k)}{m} \frac{(a - b)^2}{\sigma^2} - 2 \log\frac{N m}{k (m - k)}}{
    (1/4) k (m - k) / m (a - b)^2 / sigma2 - 2 log(N m / (k (m - k)))}
  over segments of \code{m} observations split after \code{k}, with left and right means
  \code{a} and \code{b}; \code{consistency_sharp_statistic} is its square-root form
  \deqn{\sqrt{\frac{k (m - k)}{m}} \frac{|a - b|}{\sigma} - \sqrt{2 \log\frac{N m}{k (m - k)}}.}{
    sqrt(k (m - k) / m) |a - b| / sigma - sqrt(2 log(N m / (k (m - k)))).}
}
\usage{
verzelen_statistic(x, sigma2 = NULL, N = 0L, use_bound = TRUE)
consistency_sharp_statistic(x, sigma2 = NULL, N = 0L, use_bound = TRUE)
}
\arguments{
  \item{x}{the series: a numeric or integer vector, or a univariate \code{ts} object, with
    at least one observation, all finite.}
  \item{sigma2}{the noise variance, a finite positive number; \code{NULL} estimates it with
    \code{\link{robust_sigma2}}.}
  \item{N}{the length in the penalty, at least \code{length(x)}; 0 means \code{length(x)}.
    A larger \code{N} scores the series as a part of a longer one.}
  \item{use_bound}{whether to search with bounds, skipping every group of segments and splits
    whose upper bound cannot beat the largest value found; the result is the same, only
    faster. \code{FALSE} scans every segment and split.}
}
\details{
  Scanning every segment and split is cubic in the length of the series. With
  \code{use_bound = TRUE} the search bounds whole groups of segments and splits at once (from
  the extreme partial sums of blocks of the series and their sums of squares) and scans only
  the few groups near the largest value: a change-free series of \eqn{10^6} observations takes
  about a second. A positive value signals a change that the corresponding segmentations
  (\code{subtests = "verzelen"} and \code{"both_correction"} of \code{\link{qtm}}) would split
  at \code{gamma = 0}.
}
\value{
  The statistic returned by the routine (\code{-Inf} for fewer than two observations), with
  the attribute \code{"sigma2"} holding the variance used.
}
\references{
  Verzelen, N., Fromont, M., Lerasle, M. and Reynaud-Bouret, P. (2023). Optimal
    change-point detection and localization. \emph{The Annals of Statistics}, 51(4),
    1586--1610. \doi{10.1214/23-AOS2297}
}
\seealso{\code{\link{qtm}}}
\examples{
verzelen_statistic(Nile)
consistency_sharp_statistic(Nile)
# before the drop of 1898 alone
consistency_sharp_statistic(Nile[1:28], sigma2 = robust_sigma2(Nile))
}
\keyword{htest}
