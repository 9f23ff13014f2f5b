\name{tidy.morvane_segmentation}
\alias{tidy.morvane_segmentation}
\alias{glance.morvane_segmentation}
\alias{augment.morvane_segmentation}
\alias{as.data.frame.morvane_segmentation}
\alias{logLik.morvane_segmentation}
\alias{nobs.morvane_segmentation}
\alias{tidy.morvane_neighbourhood}
\alias{glance.morvane_neighbourhood}
\alias{nobs.morvane_neighbourhood}
\alias{tidy.morvane_ar1_change}
\alias{glance.morvane_ar1_change}
\alias{nobs.morvane_ar1_change}
\title{Results as data frames, likelihoods and numbers of observations}
\description{
  Methods in the conventions of the \pkg{broom} package for the results of this package:
  \code{tidy} gives one row per segment, \code{glance} one row per fit and \code{augment} one
  row per observation. \code{logLik} gives the maximised likelihood of the segment model where
  the segmentation has one, and \code{nobs} the number of observations.
}
\usage{
\method{tidy}{morvane_segmentation}(x, conf.int = FALSE, conf.level = NULL, ...)
\method{glance}{morvane_segmentation}(x, ...)
\method{augment}{morvane_segmentation}(x, ...)
\method{as.data.frame}{morvane_segmentation}(x, row.names = NULL, optional = FALSE, ...)
\method{logLik}{morvane_segmentation}(object, ...)
\method{nobs}{morvane_segmentation}(object, ...)
\method{tidy}{morvane_neighbourhood}(x, ...)
\method{glance}{morvane_neighbourhood}(x, ...)
\method{nobs}{morvane_neighbourhood}(object, ...)
\method{tidy}{morvane_ar1_change}(x, ...)
\method{glance}{morvane_ar1_change}(x, ...)
\method{nobs}{morvane_ar1_change}(object, ...)
}
\arguments{
  \item{x, object}{a segmentation (\code{\link{morvane_segmentation}}), a segment
    neighbourhood (\code{\link{seg_neigh}}) or a single-change test
    (\code{\link{ar1_single_change}}).}
  \item{conf.int}{whether \code{tidy} adds the columns \code{end.low} and \code{end.high}:
    the interval of \code{\link{confint.morvane_segmentation}} for each segment's end
    (\code{NA} for the last segment, which ends with the series).}
  \item{conf.level}{the \code{level} passed to \code{confint}.}
  \item{row.names}{row names for the data frame, or \code{NULL}.}
  \item{optional}{ignored.}
  \item{...}{ignored.}
}
\details{
  The likelihood is that of the piecewise-constant model the segmentation was made for, with
  the segment parameters at their maximum-likelihood values and the change positions as found:
  \itemize{
    \item changes in mean (\code{qtm} with the Gaussian mean test and its multiscale variants,
      \code{qtm_dyadic}, \code{smuce}, \code{op}, \code{pelt}): Gaussian noise with one variance
      for the whole series, \eqn{-n/2 (\log(2\pi RSS/n) + 1)}; its degrees of freedom are
      \eqn{2K} for \eqn{K} segments (\eqn{K} means, \eqn{K - 1} change positions and the
      variance);
    \item \code{test = "gaussian_variance"}: zero-mean Gaussian segments, each with its own
      variance (the mean square of the segment), \eqn{2K - 1} degrees of freedom;
    \item \code{test = "gamma_rate"}: exponential segments, each with its own mean,
      \eqn{2K - 1} degrees of freedom.
  }
  The rank, quantile and spread tests, the AR(1) tests and tests written in R
  (\code{\link{qtm_custom}}) have no such model: \code{logLik} stops with an error and
  \code{glance} reports \code{NA} for the likelihood and the criteria. The change positions
  are not regular parameters, so the information criteria built on these degrees of freedom
  are a guide rather than a calibrated test. A segment without any variation about its fitted level (for the mean
  model: a whole fit without residuals) makes the likelihood infinite.
}
\value{
  \code{tidy} of a segmentation (and \code{as.data.frame}): a data frame with the columns
  \code{segment}, \code{start}, \code{end}, \code{length}, for a time series \code{from} and
  \code{to} (the times of the first and last observation), \code{mean}, \code{rss} (the
  residual sum of squares about the segment mean) and \code{variance} (the mean square for the
  zero-mean variance test, otherwise \code{rss / length}).

  \code{glance} of a segmentation: one row with \code{method}, \code{test} (\code{NA} for the
  procedures other than \code{qtm}), \code{nobs}, \code{segments}, \code{changes}, \code{rss},
  \code{sigma2} (the noise variance used, or \code{NA}), \code{logLik}, \code{AIC},
  \code{BIC}, and the check of the noise model: \code{noise} (what the test assumed:
  \code{"iid"}, \code{"lrv"}, \code{"heavy"}, \code{"ar1"} for the AR(1) tests,
  \code{"robust"} for the rank tests, \code{NA} for tests written in R),
  \code{resid_acf1} (the lag-1 autocorrelation of the residuals), \code{resid_kurtosis}
  (their excess kurtosis, 0 for Gaussian noise) and \code{variance_ratio} (the largest over
  the smallest residual variance of the segments of at least 10 observations, \code{NA} with
  fewer than two); see \code{\link{noise_models}}.

  \code{augment}: one row per observation with \code{index}, for a time series \code{time},
  \code{value} (the observation), \code{.segment}, \code{.fitted} (the segment mean) and
  \code{.resid}.

  For a segment neighbourhood, \code{tidy} gives the least residual sum of squares for each
  number of segments and \code{glance} the number of observations and the largest number of
  segments; for the single-change test, \code{tidy} gives one row with the statistic, the
  threshold, whether a change was found, the best split, \code{rho} and \code{sigma2}, and
  \code{glance} adds \code{nobs}.

  \code{logLik}: an object of class \code{"logLik"} with attributes \code{df} and \code{nobs}.
}
\seealso{\code{\link{segment_many}}, which stacks these tables over many series;
  \code{\link{morvane_segmentation}}.}
\examples{
fit <- qtm(Nile)
tidy(fit)
glance(fit)
head(augment(fit))
logLik(fit)
# the same likelihood as a linear model with one mean per segment (which counts
# fewer degrees of freedom: it takes the change positions as given)
segment <- factor(augment(fit)$.segment)
logLik(lm(Nile ~ segment))
# penalised fits compared by BIC
sapply(c(1, 10, 100) * 1e4, function(p) glance(pelt(Nile, penalty = p))$BIC)
}
\keyword{ts}
