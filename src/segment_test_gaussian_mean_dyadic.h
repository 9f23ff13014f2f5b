#pragma once

#include <utility>
#include <vector>

#include "interrupt.h"
#include "segment_test_base.h"
#include "segment_test_gaussian_mean.h"

namespace qtm_detail {

// Number of dyadic length bands of a series of n observations: floor(log2 n), and 1 below n = 4.
// It is one more than the number of halvings that take n / 2 down to 1.
inline unsigned long long dyadic_band_count(unsigned long long n) {
  if (n < 4) return 1;
  unsigned long long halvings = 0;
  for (unsigned long long h = n / 2; h > 1; h /= 2) ++halvings;
  return halvings + 1;
}

// Band of a segment of m observations in a series of n split into `bands` bands: 0 for the
// segments longer than n / 2, otherwise the largest j < bands with n >> j >= m, so that the
// shortest segments fall in the last band.
inline unsigned long long dyadic_band(unsigned long long m, unsigned long long n,
                                      unsigned long long bands) {
  if (n < 4 || m > n / 2) return 0;
  unsigned long long j = bands - 1;
  while ((n >> j) < m) --j;  // stops at j = 1 at the latest, since n >> 1 >= m here
  return j;
}

}  // namespace qtm_detail

namespace qtm_detail {

// Gaussian mean test whose threshold depends on the segment length: the segment passes when no
// hull split point reduces the residual sum of squares by more than the threshold of the dyadic
// band of its length. The threshold handed to `passes` is not used.
class GaussianMeanDyadic final : public TestBase {
 public:
  std::vector<double> band_gamma;  // one threshold per band, band 0 first (longest segments)
  unsigned long long series_length;
  unsigned long long count = 0;  // observations fed so far: the segment length
  GaussianMean mean;             // the FOCuS state of the raw observations and its split check

  GaussianMeanDyadic(std::vector<double> thresholds, unsigned long long n)
      : band_gamma(std::move(thresholds)), series_length(n) {}
  // Every candidate is fed every observation and judged, so the procedure's work is counted
  // here towards the interrupt poll.
  void update(double x) override {
    qtm_detail::poll_interrupt(qtm_detail::kFocusWork);
    mean.update(x);
    ++count;
  }
  double statistic() const override { return mean.statistic(); }
  bool passes(double) const override { return mean.passes(threshold()); }

  // The threshold of the band that the current segment length falls in.
  double threshold() const {
    return band_gamma[qtm_detail::dyadic_band(count, series_length, band_gamma.size())];
  }
};

}  // namespace qtm_detail
