/*
 * Turns the series into values or AR(1) residuals, centres them on their overall mean and
 * accumulates both tables once, so later cost queries only subtract entries.
 */
#include "segment_cost.h"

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

}  // namespace qtm_detail
