#pragma once

#include "finite.h"
#include "focus_gaussian.h"
#include "test_base.h"

// Test for a change in mean: the segment passes when no hull split point of either direction
// reduces the residual sum of squares (unit variance) by more than gamma.
class GaussianMean : public TestBase {
 public:
  changepoint::GaussianFocusState focus;

  GaussianMean() = default;
  GaussianMean(GaussianMean&&) = default;
  GaussianMean& operator=(GaussianMean&&) = default;
  GaussianMean(const GaussianMean&) = delete;
  GaussianMean& operator=(const GaussianMean&) = delete;

  void update(double x) override { focus.update(x); }
  double statistic() const override { return focus.max_cost(); }
  bool passes(double gamma) const override {
    return side_passes(focus.increase, gamma) && side_passes(focus.decrease, gamma);
  }

 private:
  static bool side_passes(const changepoint::OneSidedGaussianFocusState& side, double gamma) {
    const double b = side.base();
    if (!qtm_detail::is_finite(b)) return false;
    for (unsigned long long i = 0; i < side.size; ++i) {
      if (!side.is_split_point(i)) continue;
      const double v = side.split_value(i, b);
      if (!qtm_detail::is_finite(v) || v > gamma) return false;
    }
    return true;
  }
};
