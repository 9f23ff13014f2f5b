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
\references{
  Romano, G., Eckley, I. A., Fearnhead, P. and Rigaill, G. (2023). Fast online
    changepoint detection via functional pruning CUSUM statistics. \emph{Journal of Machine
    Learning Research}, 24(81), 1--36. \doi{10.48550/arXiv.2110.08205}

  Verzelen, N., Fromont, M., Lerasle, M. and Reynaud-Bouret, P. (2023). Optimal
    change-point detection and localization. \emph{The Annals of Statistics}, 51(4),
    1586--1610. \doi{10.1214/23-AOS2297}

  Frick, K., Munk, A. and Sieling, H. (2014). Multiscale change point inference.
    \emph{Journal of the Royal Statistical Society, Series B}, 76(3), 495--580.
    \doi{10.1111/rssb.12047}

  Killick, R., Fearnhead, P. and Eckley, I. A. (2012). Optimal detection of
    changepoints with a linear computational cost. \emph{Journal of the American Statistical
    Association}, 107(500), 1590--1598. \doi{10.1080/01621459.2012.737745}

  Jackson, B., Scargle, J. D., Barnes, D. et al. (2005). An algorithm for optimal
    partitioning of data on an interval. \emph{IEEE Signal Processing Letters}, 12(2),
    105--108. \doi{10.1109/LSP.2001.838216}

  Auger, I. E. and Lawrence, C. E. (1989). Algorithms for the optimal
    identification of segment neighborhoods. \emph{Bulletin of Mathematical Biology}, 51(1),
    39--54. \doi{10.1007/BF02458835}

  Chakar, S., Lebarbier, E., Levy-Leduc, C. and Robin, S. (2017). A robust approach
    for estimating change-points in the mean of an AR(1) process. \emph{Bernoulli}, 23(2),
    1408--1447. \doi{10.3150/15-BEJ782}
}
\examples{
fit <- qtm(Nile)
fit
plot(fit)
}
\keyword{package}
