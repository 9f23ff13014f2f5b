#pragma once

#include <cmath>
#include <vector>

#include "finite.h"
#include "qtm_pruned_policy_split_gain.h"
#include "segment_test_gaussian_mean_dyadic.h"

// Gain limit of the Gaussian mean test with one threshold per dyadic length band: a segment of N
// observations passes when its largest split gain is at most the threshold of the band of N, so
// it runs on the pruned program of the split-gain tests (qtm_pruned_policy_split_gain.h).

namespace qtm_detail {

struct DyadicGainLimit : GainLimitBase {
  std::vector<double> const* band_gamma;  // outlives the program
  unsigned long long series_length;
  GaussianMeanDyadic make() const { return GaussianMeanDyadic(*band_gamma, series_length); }
  double operator()(unsigned long long n) const {
    return (*band_gamma)[dyadic_band(n, series_length, band_gamma->size())];
  }
  double scale(unsigned long long n) const { return std::fabs((*this)(n)); }
};

// The pruned program of GaussianMeanDyadic on the series x (of the series' length n).
class PrunedDyadicProgram : public PrunedProgram<GaussianMeanDyadic, DyadicGainLimit> {
 public:
  PrunedDyadicProgram(std::vector<double> const& x, std::vector<double> const& band_gamma,
                      SegmentCost const& cost, double allowance = 1.0)
      : PrunedProgram(x, band_gamma[0], QtmRule::kBoth, cost,
                      DyadicGainLimit{{}, &band_gamma, x.size()}, allowance) {}

  // Whether the pruned program applies: every band value finite and the sums far from overflow.
  static bool applicable(std::vector<double> const& x, std::vector<double> const& band_gamma) {
    for (double g : band_gamma) {
      if (!is_finite(g)) return false;
    }
    return PrunedProgram::applicable(x, band_gamma[0]);
  }
};

}  // namespace qtm_detail
