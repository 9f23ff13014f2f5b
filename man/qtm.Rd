\name{qtm}
\alias{qtm}
\title{Fewest-segment changepoint detection with local no-change tests}
\description{
  Splits a series into the fewest consecutive segments that each pass a local no-change
  test and, among all such segmentations, returns the one with the least total residual sum
  of squares. The test family (\code{test}) and the rule that decides which parts of a segment
  are tested (\code{subtests}) are chosen by name; \code{gamma} is the threshold of the test.
}
\usage{
qtm(x, gamma = NULL, alpha = 0.05, test = "gaussian_mean", subtests = "both",
    sigma2 = NULL, rho = NA, quantile = 0.25, cost = "auto", ar1_profile = FALSE,
    r_min = 1L, r_min_frac = 0, calib_a = NA, calib_b = NA, calib_c = NA,
    na_action = "fail", noise = "auto", min_length = 1L)
}
\arguments{
  \item{x}{the series: a numeric or integer vector, a univariate \code{ts}, \code{zoo} or
    \code{xts} object, a \code{tsibble} of one series, or a data frame of one time column
    (\code{Date}, \code{POSIXct}, \code{yearmon} or a column named \code{time}) and one numeric
    column. The times are kept on the fit, whose methods speak in them (see
    \code{\link{changepoints}}). Every observation must be finite, unless \code{na_action}
    drops the missing ones.}
  \item{gamma}{the threshold of the segment test, for experts: a segment passes when its test
    statistic is at most \code{gamma}, a finite positive number (any finite number for the multiscale variants), on the scale of that statistic (see \sQuote{Choosing
    gamma}). \code{NULL} (the default) takes the threshold from \code{alpha}. A given
    \code{gamma} overrides \code{alpha}, and the result records the rate it implies.}
  \item{alpha}{the false-alarm rate: the probability that a series without change is split
    into more than one segment, from 0.001 to 0.5. It sets \code{gamma} to the \code{1 - alpha}
    quantile of the least threshold that keeps a change-free series in one segment, simulated
    for every test and subtest with the noise estimated as this function estimates it (see
    \sQuote{Thresholds from alpha}). The default 0.05 is the conventional level of a test: one
    false change in twenty change-free series whatever their length, about the rate of the
    MBIC penalty of the changepoint package and stricter than \code{4 * log(n) * sigma2}
    with an estimated \code{sigma2}, which split 20\% of change-free series of 30
    observations.}
  \item{test}{the no-change test: \code{"gaussian_mean"}, \code{"gamma_rate"},
    \code{"gaussian_variance"}, \code{"quantile"}, \code{"quantileExact"}, \code{"varCost"},
    \code{"WilcoxonCost"}, \code{"MedianMoodCost"}, \code{"AR1"}, \code{"AR1Profile"} or
    \code{"AR1Focus"}. A unique prefix is accepted (\code{"gaussian_m"}); an exact name always
    wins (\code{"quantile"} is not \code{"quantileExact"}), and a prefix of several names
    (\code{"AR"}) is an error.}
  \item{subtests}{the admissibility rule: \code{"both"} (every sub-segment of a segment must
    pass), \code{"right"} (every segment with the same start and an earlier end must pass) or
    \code{"none"} (only the segment itself is tested); or, with \code{test = "gaussian_mean"},
    one of the multiscale variants \code{"verzelen"}, \code{"both_msl"},
    \code{"both_ms_refined"}, \code{"both_focus_lil"}, \code{"both_rmin"},
    \code{"both_calibrated"}, \code{"both_correction"}, \code{"both_empirical"} (series of
    exactly 1000 observations), \code{"both_lengthonly"}, \code{"both_mosum_sqrt"},
    \code{"both_mosum"} or \code{"both_mosum_adaptive"}, which all apply the rule
    \code{"both"}. Prefixes are matched as for \code{test}.}
  \item{sigma2}{the noise variance, a finite positive number, used by the multiscale variants, by \code{"AR1"} (unless
    \code{ar1_profile}) and \code{"AR1Focus"} (there the variance of the AR(1) innovations),
    and by the default \code{gamma} of the Gaussian mean test. \code{NULL} estimates it with
    \code{\link{robust_sigma2}} (for the AR(1) tests from the prewhitened series
    \code{x[t] - rho * x[t-1]}) and records it in the result.}
  \item{noise}{the noise model of an estimated scale of the Gaussian mean test and its
    variants: \code{"auto"} (the default),
    \code{"lrv"} (weakly dependent), \code{"heavy"} (heavy-tailed) or \code{"iid"}
    (independent, the scale of earlier versions); see \code{\link{noise_models}} for what each
    assumes.}
  \item{rho}{the AR(1) coefficient of the AR(1) tests and of \code{cost = "ar1"}; \code{NA}
    estimates it with \code{\link{ar1_rho}}.}
  \item{quantile}{the lower tail probability of the quantile tests, in (0, 0.5]: the test
    compares the spread between the \code{1 - quantile} and \code{quantile} quantiles of a
    segment with \code{gamma}. The default 0.25 tests the interquartile range; at 0.5 the two
    quantiles coincide, the spread is always zero and the test never splits.}
  \item{cost}{the segment cost that ranks segmentations with equally many segments:
    \code{"gaussian"} (residual sum of squares), \code{"ar1"} (residual sum of squares of the
    AR(1)-prewhitened series), \code{"variance"} (for \code{test = "gaussian_variance"} only:
    its zero-mean Gaussian likelihood, \code{m * log(sum(y^2) / m)} for a segment of m values
    y of the series the test sees), \code{"rate"} (for \code{test = "gamma_rate"} only: its
    exponential likelihood, \code{m * log(mean(y))}) or \code{"auto"} (the test's own
    likelihood, \code{"variance"} or \code{"rate"}, for those two tests; \code{"ar1"} for the
    AR(1) tests; otherwise \code{"gaussian"}). See \sQuote{Details} for where this departs
    from least squares.}
  \item{ar1_profile}{for \code{test = "AR1"}: \code{TRUE} profiles the noise variance out of
    the test, as \code{"AR1Profile"} does, so that \code{sigma2} is not needed.}
  \item{r_min, r_min_frac}{for \code{subtests = "both_rmin"}: splits closer than
    \code{max(r_min, ceiling(r_min_frac * m))} observations to either end of a segment of
    \code{m} observations are not tested.}
  \item{calib_a, calib_b, calib_c}{for \code{subtests = "both_calibrated"}: the coefficients
    of the length correction \code{a log m + b log log m + c}; \code{NA} uses the built-in
    calibration (1.682969, 6.208626, 4.939248).}
  \item{min_length}{the fewest observations a segment may hold, a whole number of at least 1
    (the default 1 forms segments of every length, with the results of earlier versions). The
    segmentation is then the one with the fewest segments of at least \code{min_length}
    observations that all pass the test under the chosen rule, and among those the least cost;
    a series shorter than \code{min_length} stays one segment when that segment passes. A
    call that no such segmentation satisfies stops with an error. The pruned engines take it
    under the rules \code{"both"} and \code{"right"} and the multiscale subtests, as they take
    \code{min_length = 1}, with the same results as the plain candidate program; rule
    \code{"none"} and the tests without a pruned engine (\code{"MedianMoodCost"} and
    \code{"quantile"}) run that program, whose time grows with the square of a long series. \code{confint()} then gives the positions each change takes among the minimal
    segmentations into segments of at least \code{min_length}.}
  \item{na_action}{what to do with missing observations (\code{NA} and \code{NaN}):
    \code{"fail"} (the default) refuses them; \code{"omit"} drops them, fits the observations
    left and reports the segments at the positions and times of the input: segment starts and
    ends are positions in \code{x}, and a segment's \code{length} counts its observations.}
}
\details{
  The fewest-segment rule has no penalty per change: the threshold \code{gamma} of the
  local test alone decides how many segments appear. Segments of one observation always pass,
  so a segmentation always exists.

  Observations that are \code{NA}, \code{NaN} or infinite are refused. Option values are
  validated by the compiled routine, whose messages name the option.
}
\section{Thresholds from alpha}{
  The quantiles were simulated once by \file{data-raw/qtm_null_quantiles.R} (seeded, for n
  from 5 up to a length that depends on the speed of the family) and are interpolated in
  \code{alpha} (on the log scale) and in n (linearly in log n). Null series are standard
  Gaussian, exponential for \code{"gamma_rate"} and Gaussian AR(1) with coefficient 0.5 for
  the AR(1) tests; the rank tests are free of the noise distribution, the others hold
  approximately for other noise. The statistics on the scale of the data are divided by the
  estimated (or given) noise variance (the mean rules and \code{"varCost"}) or its square root
  (the quantile tests), so the rate does not depend on the units.

  The levels from 0.01 up are sample quantiles of the simulated thresholds. The levels below
  (0.005, 0.002 and 0.001 are tabled) rest on more series, 10000 a length up to n = 200 and
  5000 up to n = 1000, and are sample quantiles where at least ten series lie above them;
  elsewhere (0.001 up to n = 1000, every level below 0.01 at longer lengths) they are read
  from an exponential tail fitted to the largest 2\% of the series (at least ten): with u the
  next largest value and beta the mean excess of those over u, the \code{1 - alpha} quantile
  is \code{u + beta * log(k / (N * alpha))} for k of N series. Where the null tail is heavier
  than exponential (short series, whose estimated noise scale varies most) that fit gives
  thresholds a little low, and the rate at the smallest levels is then above \code{alpha};
  \file{bench/alpha_tail.R} measures it.

  The simulated lengths and series per length:
  \itemize{
    \item the default mean test (\code{"both"}) up to n = 100000: 1000 series a length up to
      n = 3000, 600 at n = 10000, 200 at n = 100000; \code{"right"} and
      \code{"none"} up to n = 100000 with 1000 series a length (200 at n = 100000 under
      \code{"right"});
    \item \code{\link{qtm_dyadic}} up to n = 10000: 1000 series a length up to n = 3000, 300
      at n = 10000;
    \item \code{"both_focus_lil"} and \code{"both_calibrated"} up to n = 10000 (500 series
      a length up to n = 3000, and at n = 10000 600 for \code{"both_calibrated"} and 300 for
      \code{"both_focus_lil"}), \code{"both_lengthonly"} up to n = 10000 (500 series a length
      up to n = 1000, 300 at 3000 and 10000), \code{"both_empirical"} at n = 1000 only (200
      series);
    \item under \code{"both"}, whose runs are near-linear on series without change for these
      tests as well, up to n = 3000: \code{"AR1"} (200 series a length up to n = 50, 1000 from
      n = 100 to 500), \code{"AR1Focus"} (400 up to n = 200, 200 at n = 500),
      \code{"gamma_rate"} (200 up to n = 50, 1000 from n = 100 to 500) and
      \code{"gaussian_variance"} (200 up to n = 200, 1000 at n = 500), each with 500 series at
      n = 1000 and 300 at n = 3000, and the two scale tests also at n = 10000 (300 series);
    \item \code{"AR1Profile"} up to n = 3000 under \code{"both"} (200 series a length up to
      n = 100, then 300) and n = 1000 under \code{"right"} (200 series a length);
    \item \code{"AR1Focus"} up to n = 500 under \code{"right"} and n = 200 under
      \code{"none"} (400 series a length up to n = 200, then 200);
    \item 200 series a length for the rest: up to n = 500 for \code{"varCost"} and
      \code{"quantile"} under \code{"right"} and \code{"none"}; n = 200 for their rule
      \code{"both"}, for \code{"gaussian_variance"} under \code{"right"} and \code{"none"} and
      for the other multiscale subtests; n = 100 for \code{"WilcoxonCost"},
      \code{"AR1Profile"} under \code{"none"}, and \code{"gamma_rate"}, \code{"quantileExact"},
      \code{"MedianMoodCost"} and \code{"AR1"} under \code{"right"} and \code{"none"}; n = 50
      for \code{"quantileExact"} and \code{"MedianMoodCost"} under \code{"both"}. Their runs
      are quadratic or worse in n on a series split below its threshold.
  }
  Beyond the longest simulated length the quantile is extended from the last two lengths, on a
  line in log n (as a power of n for \code{"WilcoxonCost"}) when it rises, and held at its last
  value when it falls (the AR(1) quantiles fall with n as the estimated coefficient improves; a
  falling line extended far would raise the rate without bound); the printed fit says so
  (\dQuote{extrapolated beyond n = ...}), and beyond ten times that length \code{qtm()} warns
  (see \sQuote{Choosing gamma}). The extension can err either way: at n = 10000,
  \code{alpha = 0.05}, \file{bench/false_alarm.R} measured 0.11 for \code{"gamma_rate"} and
  0.02 for \code{"gaussian_variance"} under \code{"both"} when they were tabled to n = 3000,
  with a standard error of 0.014 and 0.006 from 500 series; both are now tabled to 10000.
  At n = 10000 the \code{"gamma_rate"} cell under \code{"both"} first had 300 series and set the
  threshold of \code{alpha = 0.05} too low: 650 further change-free series split at a rate of
  0.10 (standard error 0.012), against 0.065 at n = 1000 and 0.047 at n = 3000 (standard
  errors 0.017 and 0.012). The cell reproduced bit for bit from its seed, and \code{qtm()}
  split exactly the simulated series whose least threshold lay above its own: the sampling
  error of 300 series (15 of them above the threshold against 65 of the 650). The cell now
  holds 1000 series from the same seed, and 1000 new change-free series split at a rate of
  0.051 (standard error 0.007).
  Below n = 5 the quantile of n = 5 is used. The quantile tests are tabled for
  \code{quantile} = 0.1, 0.25 and 0.4 and interpolated in between; from 0.4 to 0.5 the
  quantile of 0.4 is used, which only lowers the rate (with \code{quantile = 0.5} the two
  quantiles coincide, the spread is zero and the test never splits). Below
  0.1, and for \code{"both_rmin"} or \code{"both_calibrated"} with their constants changed,
  there is no table: give \code{gamma}. A quantile taken from 200 series delivers the rate
  \code{alpha = 0.05} with a standard error of about 0.015 (0.007 from 1000 series, 0.01 from
  500, 0.013 from 300); \file{bench/false_alarm.R} measures the achieved rate.

  The thresholds of the AR(1) tests allow for the error of the estimated coefficient: a
  series whose coefficient is underestimated keeps some autocorrelation in its residuals,
  which the mean test reads as changes, so the null quantiles are higher than they would be
  with the coefficient known (at n = 200 under \code{"both"}, about 39 against 22 for
  \code{"AR1Focus"} at \code{alpha = 0.05}). With \code{rho} given the same threshold is
  used, and the rate is then below \code{alpha}.
}
\section{Choosing gamma}{
  \describe{
    \item{Gaussian mean test (\code{"both"}, \code{"right"}, \code{"none"})}{The statistic of
      a segment is the largest reduction of its residual sum of squares by one split, on the
      scale of the data squared. For Gaussian noise of variance \code{sigma2} without change,
      \code{4 * log(n) * sigma2} keeps the whole series in one segment in about 93\% of runs
      at n = 30 and 97--100\% from n = 100 to 5000 under \code{"both"} when \code{sigma2} is
      the true variance; with \code{sigma2} estimated, only 80\% at n = 30 and 89\% at
      n = 100, which is why the default now comes from \code{alpha}.
      \code{"right"} and \code{"none"} test fewer segments, so a smaller threshold gives the
      same protection: about \code{3 * log(n) * sigma2} for \code{"right"} and
      \code{2 * log(n) * sigma2} for \code{"none"} (false changes in about 3--11\% of runs
      for n from 30 to 5000). A smaller \code{gamma} finds smaller changes and more false
      ones.}
    \item{Multiscale variants}{Their statistics are divided by \code{sigma2} and most are
      already penalised for the segment length, so \code{gamma} is an offset that may be zero
      or negative: with \code{"both_msl"}, \code{gamma = 0} accepts a segment when the
      standardised CUSUM of every split is at most its penalty. \code{"both_rmin"} and
      \code{"both_mosum"} compare a squared standardised CUSUM with \code{gamma}, on the same
      scale as the AR(1) tests.}
    \item{Likelihood-ratio tests}{The statistics of the AR(1) tests and of
      \code{"gaussian_variance"} (a change in the variance of zero-mean data) are twice a
      log-likelihood ratio, free of the scale of the data (the AR(1) statistic is divided by
      the innovation variance or has it profiled out); \code{"gamma_rate"} (a change in the
      scale of positive data) uses the log-likelihood ratio itself. The thresholds
      \code{4 * log(n)} and \code{2 * log(n)} for \code{"gamma_rate"}, keep a series without
      change in one segment under \code{"both"} in about 90--93\% of runs at n = 30, 93\% at
      n = 100 and 97--100\% at n = 1000 (simulations of Gaussian noise for
      \code{"gaussian_variance"} and exponential noise for \code{"gamma_rate"}).
      \code{"gaussian_variance"} models a common level with a variance per segment: the
      series is centred on its median before it is tested, so a constant added to the data
      changes nothing; a change in the level itself is not modelled and reads as a larger
      variance.

      Positions with \code{"gaussian_variance"} and \code{"gamma_rate"}: the test decides
      which segments are admissible, and so how many changes there are; among the admissible
      segmentations with the fewest segments, the one kept is by default the one of greatest
      likelihood under the test's own model, with the cost \code{m * log(sum(y^2) / m)}
      (\code{"gaussian_variance"}, y the median-centred series) or \code{m * log(mean(y))}
      (\code{"gamma_rate"}) for a segment of m values. This departs from the other tests, which
      all keep the least residual sum of squares about the segment means: that cost sees levels,
      not spreads, and places a change of variance where a split of the means fits best, often
      some observations away from it. In 500 series of 1000 observations whose standard
      deviation goes 1, 2, 0.7 in thirds, the F1 score of the change locations (within 1\% of
      n) was 0.64 with least squares and 0.93 with the test's own likelihood, 0.94 for
      \code{changepoint::cpt.var} (\file{bench/variance_cost.R}; standard errors 0.01). A segment of
      zeros, of no finite likelihood, has its mean held at \eqn{2^{-52}} of the series' own.
      \code{cost = "gaussian"} keeps least squares for these tests too; the number of
      segments and the admissible candidates are the same with either cost.}
    \item{Beyond the simulated lengths}{\code{alpha} is kept by simulated quantiles, and
      each test and subtest is simulated up to a length L of its own (see \sQuote{Thresholds
      from alpha}). Beyond L the quantile is extended from the two longest lengths: on a line
      in log n for the likelihood ratios, spreads and multiscale offsets, whose quantiles grow
      like log n or slower, and as a power of n for \code{"WilcoxonCost"}, whose statistic is a
      rank-sum count that grows like n^1.5 (a line in log n fell so far behind it that, tabled
      to n = 100, it split change-free series of 3000 observations into 9 segments); a
      quantile that falls is held at its last value. Such an extension can err either way
      (at \code{alpha = 0.05}: 0.11 for \code{"gamma_rate"} under \code{"both"} at n = 10000 when it
      was simulated to 3000; no false alarm in 30 change-free series of 3000 for
      \code{"both_correction"}, simulated to 200), so up to 10 L the fit notes it (\dQuote{extrapolated beyond n =
      L}), and beyond 10 L \code{qtm()} also warns that \code{alpha} is not promised there:
      extended a hundredfold and more, the thresholds of \code{"AR1Profile"} (then simulated
      to n = 100) and \code{"both_lengthonly"} (to n = 1000) split change-free series of
      100000 observations into 4 and 3 segments. The mean test
      under \code{"both"}, \code{"right"} and \code{"none"}, simulated to n = 100000 over four
      decades on which its quantiles are linear in log n, extends without a warning. The fit
      still runs at the extended threshold rather than stopping, so that every test keeps a
      default at every length; where the warning appears, give \code{gamma}, for example the
      \code{1 - alpha} quantile of the least threshold that keeps simulated change-free series
      of your length in one segment, or check the rate of the extended threshold on such
      series (\file{bench/false_alarm.R} does so for several tests). The tests that stay
      simulated to short lengths are those whose runs were quadratic in n on change-free series
      when the table was simulated (the rank and quantile tests, \code{"varCost"}, the
      moving-sum and other multiscale subtests, several tests under \code{"right"} and
      \code{"none"}). Under \code{"both"} and \code{"right"} most of them now run in near-linear
      time; \code{"MedianMoodCost"}, \code{"quantile"} and every test under \code{"none"} still
      take seconds to minutes at the lengths where they warn.}
    \item{Other tests}{\code{"quantile"} and \code{"quantileExact"} compare the spread
      between two quantiles of a segment, in the units of the data, and \code{"varCost"} the
      variance of a segment, in squared units: a threshold somewhat above the spread or
      variance expected of one segment without change. \code{"WilcoxonCost"} uses the largest
      rank-sum imbalance over the splits (a count that grows with the segment length) and
      \code{"MedianMoodCost"} the largest chi-square of Mood's median test.

      The spreads and the variance are not scaled by the segment's length, so under
      \code{"right"} and \code{"both"}, which test every prefix or every sub-segment, the
      threshold is set by the shortest segments, whose spread and variance vary most. At
      \code{alpha = 0.05} and n = 10000 it is about 2.4 times the noise variance for
      \code{"varCost"} under \code{"right"} (10.6 under \code{"both"}) and 2.8 times the noise
      standard deviation for the quartile spread of \code{"quantileExact"} and
      \code{"quantile"} (7.4 and 6.5 under \code{"both"}). A change of the mean by d raises the
      variance of a segment that straddles it by at most d^2/4 and each of its quantiles by at
      most d. With mean changes of 1.5 standard deviations a long segment half on each side of
      a change has a variance near 1 + 1.5^2/4 = 1.56 and a quartile spread near 1.8 (1.57 and
      1.76 on 10^5 simulated observations), both below those thresholds, so these tests find
      none of ten such changes under \code{"right"} or \code{"both"}, by design: they look for
      changes in spread, and see a change of mean only through the spread it adds. Under \code{"none"}
      only the whole segment is tested, its threshold lies just above the spread or variance of
      one segment without change (1.18 times the noise variance for \code{"varCost"} at
      n = 10000), and the same series splits at all ten changes with \code{"varCost"} and
      \code{"quantile"}. For changes in the mean use \code{"gaussian_mean"} or the rank tests.}
  }
}
\section{Choosing the test}{
  Use \code{"gaussian_mean"} for changes in the mean of roughly Gaussian noise;
  \code{"WilcoxonCost"} or \code{"MedianMoodCost"} when outliers or heavy tails are expected;
  \code{"gaussian_variance"} for changes in the spread of centred data such as returns;
  \code{"gamma_rate"} for changes in the scale of positive data such as waiting times; the
  AR(1) tests (or \code{cost = "ar1"}) when the noise is autocorrelated; and the quantile tests
  for changes in the spread between two quantiles.
}
\value{
  An object of class \code{"morvane_segmentation"}: the list returned by the compiled
  routine, unchanged, followed by elements the R function adds. The routine's elements are
  \item{changepoints}{the segment ends, increasing: the index of the last observation of each
    segment. The last entry is \code{length(x)}. \code{\link{changepoints}()} returns the ends
    without that last entry.}
  \item{lastIndexSet}{the starts (numbers of observations before them) of the candidate
    segments still alive at the end, newest first.}
  \item{nb}{the number of live candidate segments at each position.}
  \item{costQ}{\code{NULL}.}
  \item{R}{an \code{n} by 3 matrix: for the first \code{t} observations, the least cost, the
    number of segments and the start of the last segment.}
  \item{rho, sigma2}{(AR(1) tests only) the coefficient and the variance used.}
  The R function adds \code{data} (the observations), \code{tsp} (the time base of a
  \code{ts}), \code{method}, \code{test}, \code{alpha} (the rate asked for, or the one
  \code{gamma} implies, \code{NA} where no table applies) with \code{alpha_note} (how it was
  obtained), \code{gamma}, \code{sigma2} and \code{sigma2_estimated} (when a variance was
  used), \code{centre} (the variance test's common level), \code{quantile} (quantile tests),
  \code{data_name} and \code{call}. See
  \code{\link{morvane_segmentation}} for the methods.
}
\references{
  Romano, G., Eckley, I. A., Fearnhead, P. and Rigaill, G. (2023). Fast online
    changepoint detection via functional pruning CUSUM statistics. \emph{Journal of Machine
    Learning Research}, 24(81), 1--36. \doi{10.48550/arXiv.2110.08205}

  Verzelen, N., Fromont, M., Lerasle, M. and Reynaud-Bouret, P. (2023). Optimal
    change-point detection and localization. \emph{The Annals of Statistics}, 51(4),
    1586--1610. \doi{10.1214/23-AOS2297}

  Chakar, S., Lebarbier, E., Levy-Leduc, C. and Robin, S. (2017). A robust approach
    for estimating change-points in the mean of an AR(1) process. \emph{Bernoulli}, 23(2),
    1408--1447. \doi{10.3150/15-BEJ782}
}
\seealso{
  \code{\link{qtm_dyadic}}, \code{\link{qtm_custom}}, \code{\link{smuce}},
  \code{\link{op}}, \code{\link{morvane_segmentation}}, \code{\link{morvane-package}} for a
  table of all procedures; \code{\link{confint.morvane_segmentation}} for the positions each
  change takes among the fewest-segment segmentations (jointly at level \code{1 - alpha} under
  rule \code{"both"}), and \code{\link{segmentation_path}} for every segmentation over a
  range of \code{gamma}.
}
\examples{
# the annual flow of the Nile: the drop after 1898
fit <- qtm(Nile)
fit
plot(fit)
changepoints(fit)                  # last observation before each change
time(Nile)[changepoints(fit)]      # ... as years

# a stricter rate, or a threshold given directly (the fit states the rate it implies)
segment_ends(qtm(Nile, alpha = 0.01))
qtm(Nile, gamma = 10 * log(100) * fit$sigma2)

# every test runs with its defaults, for example a change in spread
qtm(Nile, test = "quantile", quantile = 0.25)

# rank-based test, robust to outliers; coef() gives the segment medians
coef(qtm(Nile, test = "Wilcoxon"))

# AR(1) noise: the mean annual temperature at New Haven
qtm(nhtemp, test = "AR1")
}
\keyword{ts}
