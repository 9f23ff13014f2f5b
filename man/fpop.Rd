\name{fpop}
\alias{fpop}
\title{Penalised optimal segmentation by functional pruning, for long series}
\description{
  The same segmentation as \code{\link{op}} and \code{\link{pelt}}: the one that minimises
  the total residual sum of squares plus \code{penalty} for every change in mean. \code{fpop}
  keeps, for every possible start of the last segment, the set of segment means for which that
  start is still the best, and drops a start once the set is empty (functional pruning). Only a
  few starts stay alive, so the work grows like \eqn{n \log n}{n log n} on typical series whether changes
  are frequent or rare, where \code{pelt} becomes quadratic when changes are rare. It is the
  choice for long series: on a series of \eqn{10^5} points without change it is over a hundred
  times faster than \code{pelt}, it is as fast as \code{pelt} where changes are frequent, and
  it segments \eqn{10^7} points in a few seconds.
}
\usage{
fpop(x, penalty = NULL, sigma2 = NULL, na_action = "fail", noise = "auto",
     min_length = 1L)
}
\arguments{
  \item{x}{the series: a numeric or integer vector, a univariate \code{ts}, \code{zoo} or
    \code{xts} object, a \code{tsibble} of one series, or a data frame of one time column
    (\code{Date}, \code{POSIXct}, \code{yearmon} or a column named \code{time}) and one numeric
    column. The times are kept on the fit, whose methods speak in them (see
    \code{\link{changepoints}}). It must have at least one observation, all finite unless
    \code{na_action} drops the missing ones.}
  \item{penalty}{the penalty per change, on the scale of the data squared. \code{NULL} (the
    default) uses \code{2 * sigma2 * log(n)}, the Schwarz penalty for a mean change in Gaussian
    noise of variance \code{sigma2}. A name (\code{"BIC"}, \code{"SIC"}, \code{"MBIC"},
    \code{"AIC"}, \code{"Hannan-Quinn"}) gives the penalty of \code{\link{pelt}} by that name.}
  \item{sigma2}{the noise variance for the default or a named penalty; \code{NULL} estimates it
    under the model \code{noise}.}
  \item{min_length}{the fewest observations a segment may hold, a whole number of at least 1
    (a series shorter than it stays one segment). Above 1 the fit is that of
    \code{pelt(x, penalty, min_length = min_length)}: functional pruning forms segments of every
    length, and PELT with a minimum length reaches the same optimum with the same ties, in time
    between linear and quadratic in the series length. The default 1 runs functional pruning
    with the results of earlier versions.}
  \item{na_action}{what to do with missing observations (\code{NA} and \code{NaN}):
    \code{"fail"} (the default) refuses them; \code{"omit"} drops them, fits the observations
    left and reports the segments at the positions and times of the input: segment starts and
    ends are positions in \code{x}, and a segment's \code{length} counts its observations.}
  \item{noise}{the noise model of an estimated scale: \code{"auto"} (the default),
    \code{"lrv"} (weakly dependent), \code{"heavy"} (heavy-tailed) or \code{"iid"}
    (independent, the scale of earlier versions); see \code{\link{noise_models}} for what each
    assumes.}
}
\details{
  The observation nearest to the mean is subtracted from the series before any sum is formed,
  so that adding a constant to the data does not change the result: data on a grid (integers,
  values with a fixed number of binary places) give the same sums after any offset that keeps
  them exact. A series spread so widely that the squares of the centred values overflow (a
  range beyond about \code{1e154}) is refused with an error.

  \strong{Ties.} Where several segmentations reach the least penalised cost, \code{fpop}
  returns the one whose last change is earliest, then the earliest change before that one, and
  so on back; a constant stretch is thus never split, even with a penalty of 0. Costs are
  compared in floating point and count as equal when they differ by less than \eqn{10^{-12}}{1e-12}
  times the centred sum of squares of the observations so far plus the cost itself, the size of
  the rounding of the sums. \code{op} and \code{pelt} break ties by the same rule but compare
  their sums exactly, so where two segmentations are equally good in exact arithmetic but not
  after rounding they may return the other one, at the same cost.
}
\value{
  A \code{\link{morvane_segmentation}}, as from \code{\link{op}} and \code{\link{pelt}}: the
  routine's list followed by \code{data}, \code{tsp}, \code{method}, \code{penalty},
  \code{sigma2}, \code{sigma2_estimated}, \code{data_name} and \code{call}. The routine's
  elements are
  \item{changepoints}{integer segment ends (the last observation of each segment), ending
    with \code{length(x)}.}
  \item{lastIndexSet}{the starts of a last segment still alive after the last observation,
    newest first (a subset of those \code{pelt} keeps).}
  \item{nb}{the number of starts examined at each observation.}
  \item{costQ}{the least penalised cost of the first \code{t} observations, for every
    \code{t}.}
}
\references{
  Maidstone, R., Hocking, T., Rigaill, G. and Fearnhead, P. (2017). On optimal multiple
  changepoint algorithms for large data. \emph{Statistics and Computing} \bold{27}, 519--533.
}
\seealso{\code{\link{op}}, \code{\link{pelt}}, \code{\link{seg_neigh}}}
\examples{
fit <- fpop(Nile)
fit
identical(segment_ends(fit), segment_ends(pelt(Nile)))
# a long series without change: only a handful of starts stay alive
x <- rnorm(1e5)
summary(fpop(x, penalty = 2 * log(1e5))$nb)
}
\keyword{ts}
