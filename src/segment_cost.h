#pragma once

#include <vector>

namespace qtm_detail {

// Residual sum of squares of a segment (start, end] in O(1) from centred prefix sums, on the
// plain values (order 0) or on AR(1) residuals x[j] - rho x[j-1] (order 1).
class SegmentCost {
 public:
  unsigned long long order;
  std::vector<double> prefix_sum;
  std::vector<double> prefix_square;

  SegmentCost(std::vector<double> const& x, unsigned long long order, double rho);

  double operator()(unsigned long long start, unsigned long long end) const {
    // with order 1 the first observation is left out: its residual reaches into the previous
    // segment
    const unsigned long long s = start + order;
    if (end <= s) return 0.0;
    // d (d / len) rather than d^2 / len: d^2 may overflow where the cost itself does not
    const double d = prefix_sum[end] - prefix_sum[s];
    const double cost =
        (prefix_square[end] - prefix_square[s]) - d * (d / static_cast<double>(end - s));
    return cost > 0.0 ? cost : 0.0;
  }
};

}  // namespace qtm_detail
