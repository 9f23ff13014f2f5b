\name{confint.morvane_segmentation}
\alias{confint.morvane_segmentation}
\alias{confint.morvane_neighbourhood}
\alias{print.morvane_confint}
\alias{confint}
\title{Confidence intervals for the change positions of a segmentation}
\description{
  For every change of a segmentation, an interval of the positions where it may lie. Fits of
  the fewest-segment procedures whose admissibility reads the same backwards get the set of
  positions that the change takes among all segmentations with the fewest segments whose
  segments pass the tests, which holds jointly for all changes; the other fits get a bootstrap
  interval for each change given its neighbours.
}
\usage{
\method{confint}{morvane_segmentation}(object, parm, level = NULL, replicates = 1000L, ...)
\method{confint}{morvane_neighbourhood}(object, parm, level = NULL, segments,
        replicates = 1000L, ...)
\method{print}{morvane_confint}(x, ...)
}
\arguments{
  \item{object}{a segmentation (\code{\link{morvane_segmentation}}), or a result of
    \code{\link{seg_neigh}} with the number of \code{segments} to use.}
  \item{parm}{the changes to give intervals for, as numbers 1, 2, ... in order; all by
    default.}
  \item{level}{the confidence level, a number between 0 and 1. For the fewest-segment sets
    the level is that of the fit's threshold, \code{1 - alpha}: \code{NULL} (the default)
    takes it, and another level refits at \code{alpha = 1 - level} (the result's \code{note}
    says so; the refit may find another number of changes). \code{smuce()} fits, whose
    threshold \code{q} is not tied to a level, take no \code{level}. For the bootstrap
    intervals \code{NULL} means 0.95.}
  \item{replicates}{the number of bootstrap replicates of each change.}
  \item{segments}{for a \code{seg_neigh} result, the number of segments of the segmentation
    (by default the number its \code{penalty} chose).}
  \item{x}{a result of \code{confint}.}
  \item{...}{ignored.}
}
\details{
  Positions are those of \code{\link{changepoints}}: the last observation before the change.

  \strong{Fewest-segment sets.} Let \eqn{P(t)} be the fewest admissible segments of the first
  \eqn{t} observations (the count column of the procedure's \code{R} table), \eqn{S(t)} the
  fewest of the observations after \eqn{t} (the same procedure run on the reversed series)
  and \eqn{K = P(n)}. Position \eqn{t} ends segment \eqn{k} of some admissible segmentation
  with \eqn{K} segments exactly when \eqn{P(t) = k} and \eqn{S(t) = K - k}; the interval of
  change \eqn{k} runs from the least to the largest such \eqn{t}, and every position between
  is such a \eqn{t} (the admissible segments contain their sub-segments, so \eqn{P} rises and
  \eqn{S} falls). A \code{smuce()} fit with \code{min_length} above 1 breaks that order: its
  interval runs from the least to the largest such position, and a position between may not be
  one. The threshold of a fit at rate \code{alpha} accepts a change-free series of
  length \eqn{n}, and so every segment of the true segmentation, with probability at least
  \code{1 - alpha}; then the true segmentation has at least \eqn{K} segments, and when the
  number of changes is right the true changes lie in their intervals simultaneously. The
  promise is joint coverage \code{1 - alpha} when the number of changes is right, and it
  holds as far as the noise model of the threshold (Gaussian with the estimated
  \code{sigma2}, or the test's own null distribution) holds.

  The sets are given for \code{\link{qtm}} with \code{subtests = "both"} and the tests
  \code{"gaussian_mean"}, \code{"gamma_rate"}, \code{"gaussian_variance"}, \code{"varCost"},
  \code{"WilcoxonCost"}, \code{"MedianMoodCost"} and \code{"quantileExact"}; for
  \code{"gaussian_mean"} with the multiscale subtests \code{"both_msl"}, \code{"both_rmin"},
  \code{"both_focus_lil"} and \code{"both_mosum_sqrt"}; for \code{\link{qtm_dyadic}}; and for
  \code{\link{smuce}} (both forms). For each, the package's tests compare the sets with an
  enumeration of every segmentation of short series. Rules \code{"right"} and \code{"none"}
  are not reversible (the set of a change under \code{"right"} need not even be an interval),
  nor are the AR(1) tests (which prewhiten forwards) and test \code{"quantile"} (whose online
  quantile estimate depends on the order of the observations); the other multiscale subtests
  and procedures have not been checked. All of these get bootstrap intervals. The fit is run
  again on the reversed series with its threshold, \code{sigma2} and \code{rho} held, by
  evaluating its call as \code{update()} does; its other arguments must still be found. A
  segment whose statistic lies within rounding of the threshold may be judged differently in
  the two directions.

  \strong{Bootstrap intervals.} For the penalised fits (\code{\link{op}}, \code{\link{pelt}},
  \code{\link{fpop}}, \code{\link{seg_neigh}}) and the other rules, each change is taken with
  the segments on either side of it: both segments are redrawn with replacement, the change is
  placed again at the least-squares split of the two, and with
  \eqn{d^*} the redrawn position less the estimate the interval is
  \eqn{[\hat\tau - q_{1-a/2}(d^*), \hat\tau - q_{a/2}(d^*)]}, \eqn{a = 1 - level}, kept
  between the neighbouring changes. For changes in a mean (the penalised fits, and
  \code{qtm()} with test \code{"gaussian_mean"}) each segment is redrawn as its mean plus
  deviations drawn from both segments' deviations from their means, pooled and scaled to the
  robust noise level of the series (\code{\link{robust_sigma2}}): the spread of a short
  segment about its fitted mean, between fitted ends, falls short of the noise, and a redraw
  of its own observations places the change too surely. For the other tests each segment is
  redrawn from its own values: the observations for changes in a rate or under AR(1) noise,
  the squared deviations from the segment mean for changes in a variance, and ranks for the
  rank and quantile tests. The coverage is per change and measured, not promised:
  \code{bench/inference.R} reports it. At level 0.95, on series of 200 to 10^4 observations
  with one, three or ten changes of 1 to 3 noise sd, counted where the number of changes is
  right (500 series a cell), the intervals of \code{pelt()} covered 0.939 to 0.967 of the
  changes (0.939, se 0.006, at n = 200 with ten changes, segments of about 18 observations),
  with a mean width of 8.1 to 9.4 positions. The redraw takes the noise as independent: on
  AR(1) noise of coefficient 0.3 (three changes, n = 200 and 2,000, 300 series a cell) they
  covered only 0.86 of the changes, while the fewest-segment sets, under the long-run variance
  of the default noise model, covered all of them; on t(3) noise the intervals covered 0.93 to
  0.95 and the sets 0.96 to 0.98 jointly. It uses R's random number generator, so
  \code{set.seed()} repeats it.
}
\value{
  A data frame of class \code{"morvane_confint"} with one row per change: \code{change}
  (its number), \code{estimate} (its position in the fit), \code{lower} and \code{upper}.
  Attributes: \code{level}, \code{kind} (\code{"fewest"} or \code{"bootstrap"}),
  \code{segments} and, after a refit, \code{note}.
}
\seealso{\code{\link{segmentation_path}}, \code{\link{tidy.morvane_segmentation}}
  (\code{conf.int = TRUE}) and \code{plot} (\code{conf.int = TRUE}) of
  \code{\link{morvane_segmentation}}.}
\examples{
set.seed(1)
x <- c(rnorm(100), rnorm(80, 1.5), rnorm(120))
fit <- qtm(x)
confint(fit)
confint(fit, level = 0.9)
confint(pelt(x), replicates = 200)
plot(fit, conf.int = TRUE)
}
