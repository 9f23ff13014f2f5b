\name{op}
\alias{op}
\alias{pelt}
\title{Penalised optimal segmentation: optimal partitioning and PELT}
\description{
  The classical penalised segmentation for changes in mean: the segmentation that minimises
  the total residual sum of squares plus \code{penalty} for every change. \code{op} examines
  every last change position (quadratic time); \code{pelt} prunes positions that can never
  again be optimal and is close to linear when changes are frequent. Both give the same
  segmentation.
}
\usage{
op(x, penalty = NULL, sigma2 = NULL, min_length = 1L, na_action = "fail",
   noise = "auto")
pelt(x, penalty = NULL, sigma2 = NULL, min_length = 1L, na_action = "fail",
     noise = "auto")
}
\arguments{
  \item{x}{the series: a numeric or integer vector, a univariate \code{ts}, \code{zoo} or
    \code{xts} object, a \code{tsibble} of one series, or a data frame of one time column
    (\code{Date}, \code{POSIXct}, \code{yearmon} or a column named \code{time}) and one numeric
    column. The times are kept on the fit, whose methods speak in them (see
    \code{\link{changepoints}}). It must have at least one observation, all finite unless
    \code{na_action} drops the missing ones.}
  \item{penalty}{the penalty per change, on the scale of the data squared: a finite number of
    at least 0 (with 0 a change is taken wherever it strictly lowers the residual sum of
    squares). \code{NULL} (the default) uses \code{2 * sigma2 * log(n)}, the Schwarz penalty
    for a mean change in Gaussian noise of variance \code{sigma2}.
    Or one of the names \code{"BIC"} (also \code{"SIC"}), \code{"MBIC"}, \code{"AIC"} and
    \code{"Hannan-Quinn"}: the criterion's penalty for one mean parameter per change on the
    scale of \eqn{-2} log-likelihood, times \code{sigma2}: \code{sigma2 * log(n)},
    \code{3 * sigma2 * log(n)}, \code{2 * sigma2} and \code{2 * sigma2 * log(log(n))}. As in
    the \pkg{changepoint} package, \code{"MBIC"} is the penalty alone, here without the
    segment-length term of the modified criterion.}
  \item{min_length}{the fewest observations a segment may hold, a whole number of at least 1
    (a series shorter than it stays one segment); the optimum is taken over segmentations
    whose segments all hold at least that many. The default 1 gives the results without it.
    \code{\link{fpop}} with a minimum length above 1 runs this PELT.}
  \item{sigma2}{the noise variance for the default or a named penalty, a finite positive number;
    \code{NULL} estimates it under the model \code{noise}.}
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
  values with a fixed number of binary places) give the same segmentation after any offset
  that keeps them exact. A series spread so widely that its centred sums of squares, or the
  squared sum of a segment, overflow is refused with an error: for a segment of \code{m}
  observations this takes a spread of about \code{1e154 / m}.
}
\value{
  A \code{\link{morvane_segmentation}}: the routine's list followed by \code{data},
  \code{tsp}, \code{method}, \code{penalty}, \code{penalty_name} (for a named penalty),
  \code{sigma2}, \code{sigma2_estimated},
  \code{data_name} and \code{call}. The routine's elements are
  \item{changepoints}{integer segment ends (the last observation of each segment), ending
    with \code{length(x)}.}
  \item{lastIndexSet}{\code{NULL} for \code{op}; for \code{pelt} the candidate positions kept
    after the last observation, newest first.}
  \item{nb}{\code{NULL} for \code{op}; for \code{pelt} the number of candidates examined at
    each observation.}
  \item{costQ}{the least penalised cost of the first \code{t} observations, for every
    \code{t}.}
}
\references{
  Jackson, B., Scargle, J. D., Barnes, D. et al. (2005). An algorithm for optimal
    partitioning of data on an interval. \emph{IEEE Signal Processing Letters}, 12(2),
    105--108. \doi{10.1109/LSP.2001.838216}

  Killick, R., Fearnhead, P. and Eckley, I. A. (2012). Optimal detection of
    changepoints with a linear computational cost. \emph{Journal of the American Statistical
    Association}, 107(500), 1590--1598. \doi{10.1080/01621459.2012.737745}
}
\seealso{\code{\link{segmentation_path}} for every optimal segmentation over a range of
  penalties, \code{\link{confint.morvane_segmentation}} for intervals of the changes,
  \code{\link{fpop}} for long series, \code{\link{seg_neigh}}, \code{\link{qtm}}}
\examples{
fit <- pelt(Nile)
fit
changepoints(fit)
identical(segment_ends(op(Nile)), segment_ends(fit))
# how much PELT pruned: candidates examined per observation
summary(fit$nb)
}
\keyword{ts}
