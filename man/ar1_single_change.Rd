\name{ar1_single_change}
\alias{ar1_single_change}
\alias{print.morvane_ar1_change}
\title{Test for one change in mean under AR(1) noise}
\description{
  The exact likelihood-ratio test for one change in the mean of a series whose noise is AR(1),
  over every change position of the whole series.
}
\usage{
ar1_single_change(x, gamma = NULL, rho = NA, sigma2 = NULL, profile = FALSE)

\method{print}{morvane_ar1_change}(x, digits = getOption("digits") - 3L, ...)
}
\arguments{
  \item{x}{the series: a numeric or integer vector, or a univariate \code{ts} object, with
    finite observations. For \code{print}, a result of \code{ar1_single_change}.}
  \item{gamma}{the threshold, a finite positive number; the series shows no change when the
    statistic is at most \code{gamma}. \code{NULL} uses \code{2 * log(n)}, which a series of white noise
    without change exceeds in about 11\% of runs at n = 30, 7\% at n = 100 and 1\% at
    n = 1000.}
  \item{rho}{the AR(1) coefficient, strictly between -1 and 1; \code{NA} estimates it with
    \code{\link{ar1_rho}}.}
  \item{sigma2}{the innovation variance, a finite positive number; \code{NULL} estimates it with
    \code{\link{robust_sigma2}} from the prewhitened series \code{x[t] - rho * x[t-1]}. Not
    used when \code{profile} is \code{TRUE}.}
  \item{profile}{\code{TRUE} profiles the innovation variance out of the likelihood.}
  \item{digits}{significant digits to print.}
  \item{...}{ignored.}
}
\value{
  An object of class \code{"morvane_ar1_change"}: the routine's list, with elements
  \code{rho} and \code{sigma2} (the values used), \code{profile_sigma}, \code{statistic}
  (twice the log-likelihood ratio, divided by \code{sigma2} unless profiled), \code{rss0} and
  \code{rss1} (the residual sums of squares without and with the best change),
  \code{changepoint} (the last observation before the best change, or \code{NA} for series of
  three observations or fewer) and \code{valid} (\code{gamma >= statistic}); followed by
  \code{gamma}, \code{sigma2_estimated}, \code{n} and \code{tsp}.
}
\references{
  Chakar, S., Lebarbier, E., Levy-Leduc, C. and Robin, S. (2017). A robust approach
    for estimating change-points in the mean of an AR(1) process. \emph{Bernoulli}, 23(2),
    1408--1447. \doi{10.3150/15-BEJ782}
}
\seealso{\code{\link{qtm}} with \code{test = "AR1"} for several changes.}
\examples{
res <- ar1_single_change(nhtemp)
res
time(nhtemp)[res$changepoint]
}
\keyword{htest}
