#pragma once

#include <limits>
#include <vector>

#include "focus_gamma.h"
#include "segment_test_base.h"

namespace qtm_detail {

// Test for a change of scale (rate) of strictly positive data modelled as gamma of a known shape:
// the larger of the two one-directional generalised log-likelihood ratios with the pre-change
// scale unknown, in log-likelihood units (not doubled).
class GammaRate final : public TestBase {
 public:
  // Every rate test of the segmentation runs on exponential data.
  static constexpr double kShape = 1.0;

  changepoint::GammaFocusInfo info;

  explicit GammaRate(double shape)
      : info(changepoint::gamma_piece_factory(shape), std::numeric_limits<double>::quiet_NaN()) {}
  GammaRate() : GammaRate(kShape) {}

  void update(double x) override { info.update(x); }

  // max(up, down); a NaN increase side yields the decrease side
  double statistic() const override {
    const double up = info.cost_up.max;
    const double down = info.cost_down.max;
    return up > down ? up : down;
  }

  // Back to a test that has seen no observation, keeping the engine's pieces for reuse.
  void reset() { info.reset(); }
};

// Test for a change of variance of zero-mean Gaussian data. The squares x^2 are gamma with shape
// 1/2; fed to a shape-1 rate test, whose ratio is then twice the Gaussian variance log-likelihood
// ratio. No mean is estimated or removed.
class GaussianVariance final : public TestBase {
 public:
  GammaRate rate;

  GaussianVariance() : rate(1.0) {}

  void update(double x) override { rate.update(x * x); }
  double statistic() const override { return rate.statistic(); }
  void reset() { rate.reset(); }
};

}  // namespace qtm_detail
