\name{morvane-package}
\alias{morvane-package}
\alias{morvane}
\docType{package}
\title{morvane: fewest-segment changepoint detection with local no-change tests}
\description{
  Finds the positions where the distribution of a numeric series changes: its mean, variance,
  rate, quantiles or its mean under AR(1) noise. The central procedure, \code{\link{qtm}},
  splits a series into the fewest segments that each pass a local no-change test and, among
  those, takes the one with the least total residual sum of squares. The statistics are
  computed by a compiled library built on online change statistics with convex-hull pruning.
}
\section{Procedures}{
  \tabular{ll}{
    \code{\link{qtm}} \tab fewest segments that pass a no-change test (mean, variance, rate,
      quantile spread, ranks, median, AR(1) mean; multiscale variants) \cr
    \code{\link{qtm_dyadic}} \tab \code{qtm} for the mean with one threshold per dyadic length
      band \cr
    \code{\link{qtm_custom}} \tab \code{qtm} with a no-change test written in R \cr
    \code{\link{smuce}} \tab fewest segments under a multiscale constraint on the levels \cr
    \code{\link{op}}, \code{\link{pelt}} \tab penalised least squares (optimal partitioning,
      PELT) \cr
    \code{\link{seg_neigh}} \tab least squares for every number of segments \cr
    \code{\link{focus_valid}} \tab whether a whole series passes the Gaussian mean test \cr
    \code{\link{verzelen_statistic}}, \code{\link{consistency_sharp_statistic}} \tab multiscale
      scan statistics for a mean change \cr
    \code{\link{ar1_single_change}} \tab test for one mean change under AR(1) noise \cr
    \code{\link{ar1_rho}}, \code{\link{robust_sigma2}} \tab robust AR(1) coefficient and noise
      variance \cr
  }
  The segmentations share the methods of \code{\link{morvane_segmentation}}. Segment ends are
  always the index of the last observation of each segment.
}
\section{Long calls, limits and errors}{
  Every procedure can be interrupted (Ctrl-C, or \code{SIGINT}) at any time: the call ends as
  an R interrupt within a fraction of a second, releasing all the memory it held, and the
  session carries on. A call that would need more memory than is available, such as
  \code{seg_neigh} with a very large \code{max_segments}, ends with an error before it starts
  or, if an allocation fails on the way, releases what it held. Arguments are checked before
  any computation (\code{NA}, \code{NaN}, infinite, negative and zero thresholds, penalties,
  variances and \code{q} are refused where they make no sense); every error names the argument
  as the user passed it and is reported against the user's call.
}
\section{Choosing the threshold}{
  The fewest-segment procedures have no penalty per change: the threshold of the local test
  (\code{gamma} of \code{qtm}, \code{q} of \code{smuce}) alone decides how many segments
  appear. The defaults are set from the noise variance, estimated robustly when not given, so
  that a series without change stays in one segment in most runs; lower thresholds find
  smaller changes at the price of more false ones. See \sQuote{Choosing gamma} and
  \sQuote{Choosing the test} in \code{\link{qtm}} and \sQuote{Choosing q} in
  \code{\link{smuce}}.
}
\examples{
fit <- qtm(Nile)
fit
plot(fit)
}
\keyword{package}
