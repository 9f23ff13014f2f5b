#include "segment_cost.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "failure.h"
#include "finite.h"

namespace qtm_detail {

SegmentCost::SegmentCost(std::vector<double> const& x, unsigned long long order_, double rho)
    : order(order_), prefix_sum(x.size() + 1, 0.0), prefix_square(x.size() + 1, 0.0) {
  const unsigned long long n = x.size();
  if (n < order + 1) return;
  std::vector<double> y(n + 1, 0.0);
  for (unsigned long long j = order + 1; j <= n; ++j) {
    // With order 1, entry 1 has no predecessor and stays zero in both tables.
    y[j] = order == 0 ? x[j - 1] : x[j - 1] - rho * x[j - 2];
  }
  // running mean keeps the centre finite wherever the values themselves are
  double centre = 0.0;
  double k = 0.0;
  for (unsigned long long j = order + 1; j <= n; ++j) {
    k += 1.0;
    centre += (y[j] - centre) / k;
  }
  if (!is_finite(centre)) fail("Unable to compute a stable center for the segment costs.");
  for (unsigned long long j = order + 1; j <= n; ++j) {
    // A common shift leaves the squares about a segment's own mean unchanged.
    const double c = y[j] - centre;
    check_finite_cost(c);
    prefix_sum[j] = prefix_sum[j - 1] + c;
    prefix_square[j] = prefix_square[j - 1] + c * c;
    // An infinite total would make later differences NaN, which operator() returns as zero cost.
    check_finite_cost(prefix_sum[j]);
    check_finite_cost(prefix_square[j]);
  }
}

ScaleCost::ScaleCost(std::vector<double> const& x, bool squared)
    : prefix_hi_(x.size() + 1, 0.0), prefix_lo_(x.size() + 1, 0.0) {
  double hi = 0.0, lo = 0.0;
  least_value_ = x.empty() ? 0.0 : std::numeric_limits<double>::infinity();
  for (std::size_t j = 0; j < x.size(); ++j) {
    const double y = squared ? x[j] * x[j] : x[j];
    least_value_ = std::min(least_value_, y);
    // two-sum: hi + y = s + e exactly, the rounding e carried in lo
    const double s = hi + y;
    const double b = s - hi;
    const double e = (hi - (s - b)) + (y - b);
    hi = s;
    lo += e;
    check_finite_cost(hi);
    prefix_hi_[j + 1] = hi;
    prefix_lo_[j + 1] = lo;
    largest_low_part_ = std::max(largest_low_part_, std::fabs(lo));
  }
  const double mean = x.empty() ? 0.0 : hi / static_cast<double>(x.size());
  if (mean > 0.0) {
    floor_ =
        std::max(mean * std::numeric_limits<double>::epsilon(), std::numeric_limits<double>::min());
  }
}

}  // namespace qtm_detail
