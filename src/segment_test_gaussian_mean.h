#pragma once

#include "finite.h"
#include "focus_gaussian.h"
#include "segment_test_base.h"

namespace qtm_detail {

// Test for a change in mean: the segment passes when no hull split point of either direction
// reduces the residual sum of squares (unit variance) by more than gamma.
class GaussianMean : public TestBase {
 public:
  changepoint::GaussianFocusState focus;

  GaussianMean() = default;
  void update(double x) override { focus.update(x); }
  double statistic() const override { return focus.max_cost(); }
  bool passes(double gamma) const override {
    return side_passes(focus.increase, gamma) && side_passes(focus.decrease, gamma);
  }

 private:
  static bool side_passes(const changepoint::OneSidedGaussianFocusState& side, double gamma) {
    const double b = side.base();
    if (!qtm_detail::is_finite(b)) return false;
    // The split points are exactly entries 1 .. size-2: entry 0 is the start (0, 0) and the last
    // entry in use is (S, N), and the counts in between increase strictly.
    for (unsigned long long i = 1; i + 1 < side.size; ++i) {
      const double v = side.split_value(i, b);
      if (!qtm_detail::is_finite(v) || v > gamma) return false;
    }
    return true;
  }
};

}  // namespace qtm_detail
