\name{ar1_rho}
\alias{ar1_rho}
\title{Robust AR(1) coefficient of a series with mean changes}
\description{
  Estimates the lag-one autocorrelation of AR(1) noise from the medians of the absolute lag-1
  and lag-2 differences, which a few mean changes hardly move.
}
\usage{
ar1_rho(x)
}
\arguments{
  \item{x}{the series: a numeric or integer vector, or a univariate \code{ts} object, with at
    least 3 finite observations that are not all equal.}
}
\details{
  For stationary AR(1) noise the variance of the lag-2 differences is \eqn{1 + \rho} times
  that of the lag-1 differences, so with \eqn{m_1} and \eqn{m_2} the medians of
  \eqn{|x_{t+1} - x_t|} and \eqn{|x_{t+2} - x_t|} the estimate is
  \eqn{(m_2 / m_1)^2 - 1}, clipped to \eqn{[-0.999, 0.999]}; the ratio is formed before it is
  squared, so that series of very large or very small values give a number.

  Rounded and count data put the medians on a lattice: a zero median, or a median shared (up to
  rounding) by more than 2\% of the differences besides the median itself (continuous data
  share it with none, at any length): on data with one
  decimal and unit noise the medians move by up to a twentieth of the noise, which moved the
  estimate by 0.1 to 0.2 (0.27 for a coefficient of 0.5). From ten differences on, such a
  series takes the same ratio of the means of the smallest 80\% of the absolute differences
  instead, which average over the lattice and leave out the differences across a change. (The
  median ratio gave 0.999, 0 or an error on rounded AR(1) series whose coefficient is 0.8;
  the trimmed means give about 0.7 to 0.8.) An estimate at the bound \eqn{\pm 0.999} comes
  with a warning: the series is then far from a stationary AR(1), for example a smooth signal,
  a trend or many changes, and \code{rho} is better chosen by hand.
}
\value{The estimate returned by the routine: a single number.}
\references{
  Chakar, S., Lebarbier, E., Levy-Leduc, C. and Robin, S. (2017). A robust approach
    for estimating change-points in the mean of an AR(1) process. \emph{Bernoulli}, 23(2),
    1408--1447. \doi{10.3150/15-BEJ782}
}
\seealso{\code{\link{qtm}} (\code{test = "AR1"}), \code{\link{ar1_single_change}}}
\examples{
ar1_rho(nhtemp)
ar1_rho(Nile)
}
\keyword{ts}
