\name{noise_models}
\alias{noise_models}
\alias{noise_sigma2}
\title{Noise models of the default thresholds and penalties}
\description{
  The argument \code{noise} of \code{\link{qtm}} (its Gaussian mean test and every multiscale
  variant), \code{\link{qtm_dyadic}}, \code{\link{smuce}}, \code{\link{op}},
  \code{\link{pelt}}, \code{\link{fpop}} and \code{\link{seg_neigh}} (for a named penalty)
  says what the noise is assumed to be when the noise variance of the threshold or penalty is
  estimated. The statistics of the tests are
  the same under every model: the model chooses the series the tests judge and the variance
  that scales them. \code{noise_sigma2} gives the variance a model starts from.
}
\usage{
noise_sigma2(x, noise = "lrv")
}
\arguments{
  \item{x}{the series: a numeric or integer vector, or a univariate \code{ts} object, with
    finite observations.}
  \item{noise}{\code{"lrv"}, \code{"heavy"} or \code{"iid"} (see \sQuote{Models}).}
}
\section{Models}{
  \describe{
    \item{\code{"iid"}}{independent noise of constant variance: the variance is
      \code{\link{robust_sigma2}}, from the first differences. The scale of earlier versions
      of the package; the thresholds of \code{alpha} are simulated under it (Gaussian noise).}
    \item{\code{"lrv"}}{weakly dependent noise of constant variance, with light tails: the
      variance is the long-run variance, the one that governs the sums the tests are built on.
      For AR(1) noise with coefficient \eqn{\rho} it is \code{robust_sigma2(x)} times
      \eqn{(1 + \rho) / (1 - \rho)^2}; \eqn{\rho} is estimated as \eqn{1 + 2r}, \eqn{r} the
      lag-1 autocorrelation of the first differences clipped at three robust standard
      deviations (for AR(1) noise \eqn{r = -(1 - \rho) / 2}). For \eqn{\rho < 0} the
      independent scale is kept, which the shortest segments need. A series whose changes
      come every few observations raises \eqn{\rho} as dependence does, so \code{"lrv"} loses
      power there.}
    \item{\code{"heavy"}}{noise with heavy tails (t, Laplace), possibly weakly dependent:
      the series is winsorised at three robust standard deviations, first about its running
      median of 11 observations, then about the medians of the segments that a first fit finds,
      and the tests judge the winsorised series under the long-run variance of its clipped
      noise. A single outlier is then no longer a segment of its own. Segment means, fitted
      values and residuals are those of the raw series; the fit keeps the winsorised series as
      its element \code{judged}, from which \code{confint} takes its intervals.}
    \item{\code{"auto"} (the default of the routines)}{fits under \code{"iid"}, and turns to
      \code{"heavy"} when the series has a spike above both neighbours higher than Gaussian
      noise shows in 1\% of series of its length, or when that fit cuts out a segment of at
      most two observations, or when its \eqn{n} residuals have long tails: an excess kurtosis
      above \eqn{2.576 \sqrt{24/n}}, or a mean square (on \eqn{n - K} degrees of freedom, with
      \eqn{K} segments) above the independent scale by more than \eqn{2.576 \cdot 2.2/\sqrt{n}}
      of it (2.2 is the standard deviation of that ratio times \eqn{\sqrt{n}} under Gaussian
      noise). Then it fits again under the long-run variance when the lag-1 autocorrelation
      \eqn{r} of the residuals is significant (\eqn{r + K/n > 1.645 / \sqrt{n}}), with
      \eqn{\rho} the larger of \eqn{r} and the estimate above taken on the residuals, so that
      the changes found do not count as dependence, raised by half its standard deviation
      (about \eqn{0.75 / \sqrt{n}}), as the long-run variance grows steeply with
      \eqn{\rho}; it refits while that estimate on the new residuals rises (by more than 0.01,
      five fits at most), since a fit under too small a scale has taken part of the dependence
      for changes.
      On independent Gaussian noise it fits once, and almost always gives the fit of
      \code{"iid"}; on dependent or heavy-tailed noise it keeps the false-alarm rate near
      \code{alpha} (see \sQuote{False alarms}).}
  }
  A given \code{sigma2}, \code{gamma} or \code{penalty} fixes the scale: \code{"auto"} then takes
  the series as it is, as \code{"iid"} does, while \code{"heavy"} still winsorises.
  The other tests of \code{qtm} keep the independent scale: the AR(1) tests model the
  dependence themselves (their \code{sigma2} is the variance of the innovations), the rank
  tests need no scale, and the quantile and variance tests judge other features than sums.

  Every fit reports a check of its noise model: \code{glance} and \code{summary} give the
  residuals' lag-1 autocorrelation, excess kurtosis and the ratio of the largest to the
  smallest variance of the segments of at least 10 observations, and \code{print} says in one
  line when they contradict what the test assumes.
}
\section{False alarms}{
  \file{bench/noise_models.R} measures the share of change-free series the defaults split, on
  500 series a cell (\file{bench/README.md} has every cell, with peers on the same series).
  At \code{alpha = 0.05}, \code{qtm}, \code{qtm_dyadic} and \code{smuce} stay within two
  standard errors of it (at most 6.95\%) for independent Gaussian, AR(1) (coefficients -0.5,
  0.3, 0.6), ARMA(1, 1), t(3), t(5) and Laplace noise at n = 100, 1,000 and 10,000, but for
  \code{smuce} on t(3) at n = 1,000 (7.0\%). On AR(1) noise the promise holds for
  \code{qtm} up to a coefficient of 0.8 at n = 100, 0.9 at n = 1,000 and 0.95 at
  n = 10,000; beyond, the long-run variance is estimated too poorly from so few
  observations.

  The default penalty of \code{pelt}, \code{op} and \code{fpop},
  \eqn{2 \sigma^2 \log n}{2 sigma^2 log n}, sets no level: on independent Gaussian noise of
  known variance it splits about 7\% of change-free series of 100 observations, 1\% of 1,000
  and 0.4\% of 10,000. Under \code{"auto"} their rate stays below 5\% from n = 1,000 for
  every noise above and for AR(1) coefficients up to 0.9 (5.6\% at 0.95 and n = 1,000), but
  at n = 100 it is 8 to 9\% on independent, t and Laplace noise and 23\% on AR(1) noise of
  coefficient 0.3: give \code{penalty}, or use \code{qtm}, on short dependent series.
}
\value{
  \code{noise_sigma2}: a positive number with the attribute \code{rho}, the AR(1) coefficient
  behind the long-run variance (\code{NA} for \code{"iid"}).
}
\seealso{\code{\link{robust_sigma2}}, \code{\link{qtm}}, \code{\link{glance.morvane_segmentation}}}
\examples{
set.seed(1)
x <- as.numeric(arima.sim(list(ar = 0.5), 500))
robust_sigma2(x)
noise_sigma2(x)                 # the long-run variance
length(changepoints(qtm(x, noise = "iid")))
length(changepoints(qtm(x)))    # the default refits under the long-run variance
y <- rt(500, df = 3)
fit <- qtm(y)
fit$noise_model                 # winsorised
glance(fit)[c("noise", "resid_acf1", "resid_kurtosis", "variance_ratio")]
}
