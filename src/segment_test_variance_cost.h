#pragma once

#include <cmath>
#include <cstdint>

#include "segment_test_base.h"

namespace qtm_detail {

// The segment test "varCost": the segment passes when its variance is finite and at most gamma.

// Population variance (divisor m) by Welford's running mean and sum of squared deviations.
class VarianceCost final : public TestBase {
 public:
  std::int32_t count = 0;
  double mean = 0.0;
  double m2 = 0.0;

  VarianceCost() = default;
  void update(double x) override {
    ++count;
    const double delta = x - mean;
    mean += delta / count;
    m2 += delta * (x - mean);
  }
  double statistic() const override { return count == 0 ? NAN : m2 / count; }
};

}  // namespace qtm_detail
