\name{seg_neigh}
\alias{seg_neigh}
\alias{print.morvane_neighbourhood}
\alias{plot.morvane_neighbourhood}
\alias{coef.morvane_neighbourhood}
\alias{fitted.morvane_neighbourhood}
\alias{residuals.morvane_neighbourhood}
\alias{changepoints.morvane_neighbourhood}
\alias{segment_ends.morvane_neighbourhood}
\title{Segment neighbourhood: the best segmentation for every number of segments}
\description{
  For every number of segments from 1 to \code{max_segments}, the segmentation of the series
  with the least total residual sum of squares (changes in mean, no penalty).
}
\usage{
seg_neigh(x, max_segments = NULL, penalty = NULL, sigma2 = NULL, min_length = 1L,
          na_action = "fail", noise = "auto")

\method{print}{morvane_neighbourhood}(x, digits = getOption("digits") - 3L, ...)
\method{plot}{morvane_neighbourhood}(x, segments = NULL, ...)
\method{coef}{morvane_neighbourhood}(object, segments, ...)
\method{fitted}{morvane_neighbourhood}(object, segments, ...)
\method{residuals}{morvane_neighbourhood}(object, segments, ...)
\method{changepoints}{morvane_neighbourhood}(object, segments, positions = FALSE, ...)
\method{segment_ends}{morvane_neighbourhood}(object, segments, ...)
}
\arguments{
  \item{x, object}{for \code{seg_neigh}, the series: a numeric or integer vector, a
    univariate \code{ts}, \code{zoo} or \code{xts} object, a \code{tsibble} of one series or a
    data frame of one time column and one numeric column, with at least one observation, all finite. For the methods, a
    result of \code{seg_neigh}.}
  \item{max_segments}{the largest number of segments, a whole number of at least 1;
    \code{NULL} uses \code{min(10, length(x))}. A value above \code{length(x)} is lowered to
    \code{length(x)}, as no segmentation has more segments than observations. Time grows
    linearly with it (and quadratically with the length of the series); memory grows as
    \code{(length(x) + 1) * max_segments} for the tables and \code{max_segments^2 / 2} for the
    segment ends, and a call that would need more memory than the machine (or the process's
    memory limit) provides ends with an error before it starts.}
  \item{penalty}{\code{NULL} (the default), or a penalty per change that chooses a number of
    segments: the one of least residual sum of squares plus \code{penalty} times the number of
    changes (the fewer segments on ties), which the methods then use when \code{segments} is
    not given. A finite number of at least 0, or a name as for \code{\link{pelt}}
    (\code{"BIC"}, \code{"SIC"}, \code{"MBIC"}, \code{"AIC"}, \code{"Hannan-Quinn"}).}
  \item{min_length}{the fewest observations a segment may hold, a whole number of at least 1;
    \code{max_segments} is lowered to \code{length(x) \%/\% min_length}, the most segments
    that can hold that many. The default 1 gives the results without it.}
  \item{sigma2}{the noise variance of a named penalty; \code{NULL} estimates it under the
    model \code{noise}.}
  \item{noise}{the noise model of the estimated variance of a named penalty: \code{"auto"}
    (the default), \code{"lrv"} (weakly dependent), \code{"heavy"} (heavy-tailed) or
    \code{"iid"} (independent: \code{\link{robust_sigma2}}, the scale of earlier versions);
    see \code{\link{noise_models}}. The models check the residuals of the segmentation the
    penalty chooses, as for \code{\link{pelt}}; the table stays that of the series as given,
    so that \code{"heavy"} sets the scale only.}
  \item{segments}{the number of segments of the segmentation a method works on (by default
    the number a \code{penalty} chose, and otherwise it must be given). For
    \code{plot}, \code{NULL} draws the residual sum of squares against the number of segments
    instead.}
  \item{digits}{significant digits to print.}
  \item{positions}{see \code{\link{changepoints}}.}
  \item{na_action}{\code{"fail"} (the default) refuses missing observations; \code{"omit"}
    drops them and reports segment ends at the positions of the input.}
  \item{...}{passed on to the plotting functions; ignored by the other methods.}
}
\details{
  The observation nearest to the mean is subtracted from the series before any sum is formed,
  so that adding a constant to the data does not change the result: data on a grid (integers,
  values with a fixed number of binary places) give the same segmentations after any offset
  that keeps them exact. A series spread so widely that its centred sums of squares, or the
  squared sum of a segment, overflow is refused with an error: for a segment of \code{m}
  observations this takes a spread of about \code{1e154 / m}.
}
\value{
  \code{seg_neigh} returns an object of class \code{"morvane_neighbourhood"}: the routine's
  list followed by \code{data}, \code{tsp}, \code{method}, \code{data_name} and
  \code{call}. The routine's elements are
  \item{changepoints}{a list whose entry \code{k} holds the segment ends (the last
    observation of each segment) of the best segmentation into \code{k} segments.}
  \item{lastIndexSet, nb}{\code{NULL}.}
  \item{costQ}{a \code{(n + 1)} by \code{max_segments} matrix (after lowering to \code{n}): entry \code{[t + 1, k]} is the
    least residual sum of squares of the first \code{t} observations in \code{k} segments
    (\code{Inf} where impossible).}
  The methods work on the segmentation with \code{segments} segments, as the methods of
  \code{\link{morvane_segmentation}} do.
}
\references{
  Auger, I. E. and Lawrence, C. E. (1989). Algorithms for the optimal
    identification of segment neighborhoods. \emph{Bulletin of Mathematical Biology}, 51(1),
    39--54. \doi{10.1007/BF02458835}
}
\seealso{\code{\link{op}}}
\examples{
nb <- seg_neigh(Nile, 6)
nb
plot(nb)                         # where does the residual sum of squares stop falling?
changepoints(nb, segments = 2)
plot(nb, segments = 2)
}
\keyword{ts}
