\name{focus_valid}
\alias{focus_valid}
\title{Does a series pass the Gaussian mean test?}
\description{
  Checks a whole series against the Gaussian mean no-change test that \code{\link{qtm}} uses
  for \code{test = "gaussian_mean"}: the largest reduction of the residual sum of squares by
  one split of the series must not exceed \code{gamma}.
}
\usage{
focus_valid(x, gamma, every_prefix = FALSE)
}
\arguments{
  \item{x}{the series: a numeric or integer vector, or a univariate \code{ts} object, with
    finite observations.}
  \item{gamma}{the threshold, a finite positive number on the scale of the data squared (see
    \sQuote{Choosing gamma} in \code{\link{qtm}}).}
  \item{every_prefix}{\code{TRUE} requires every prefix \code{x[1:t]} to pass as well, as the
    rule \code{"right"} does for a segment.}
}
\value{
  \code{TRUE} when the series passes, \code{FALSE} otherwise, as returned by the routine.
}
\references{
  Romano, G., Eckley, I. A., Fearnhead, P. and Rigaill, G. (2023). Fast online
    changepoint detection via functional pruning CUSUM statistics. \emph{Journal of Machine
    Learning Research}, 24(81), 1--36. \doi{10.48550/arXiv.2110.08205}
}
\seealso{\code{\link{qtm}}}
\examples{
s2 <- robust_sigma2(Nile)
focus_valid(Nile, 4 * log(100) * s2)          # FALSE: the Nile changes
focus_valid(Nile[1:28], 4 * log(28) * s2)     # TRUE: no change before 1899
}
\keyword{htest}
