\name{robust_sigma2}
\alias{robust_sigma2}
\title{Robust noise variance of a series with mean changes}
\description{
  The noise variance that the functions of this package use when none is given: the squared
  median absolute deviation of the first differences, divided by 2.
}
\usage{
robust_sigma2(x)
}
\arguments{
  \item{x}{the series: a numeric or integer vector, or a univariate \code{ts} object, with
    finite observations.}
}
\details{
  A first difference of noise with variance \eqn{\sigma^2} has variance \eqn{2\sigma^2}, and
  a change in mean disturbs only one difference, so
  \code{(mad(diff(x)) / sqrt(2))^2} estimates \eqn{\sigma^2} without being inflated by the
  changes. When that is zero (many tied values, as in counts or rounded data) the mean square
  of the differences divided by 2 is used, and a series without variation, or of one
  observation, gets 1 (its segmentation does not depend on the variance). A series that varies
  but whose variance overflows or underflows a double (values near \code{1e160} or
  \code{1e-300}) is an error: rescale the data, or give \code{sigma2} to the procedure.
}
\value{A single positive number.}
\seealso{\code{\link{qtm}}, \code{\link{smuce}}, \code{\link{op}}}
\examples{
robust_sigma2(Nile)
var(Nile)          # inflated by the change after 1898
}
\keyword{univar}
