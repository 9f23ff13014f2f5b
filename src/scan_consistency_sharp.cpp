#include "scan_consistency_sharp.h"

#include <cmath>

#include "scan_statistic_search.h"

namespace qtm_detail {

double ConsistencySharpScanner::extend(unsigned long long start, unsigned long long end,
                                       double best, changepoint::GaussianFocusState const& state,
                                       bool use_bound) const {
  const unsigned long long m = end - start;
  if (m <= 1) return best;
  const double c = log_table[m] + log_n;
  if (use_bound) {
    // sqrt of the largest squared CUSUM minus the smallest penalty term (at the middle split)
    const unsigned long long h = m / 2;
    const double d = std::sqrt(2.0 * log_ratio(c, m, h));
    const double r = state.max_cost() / sigma2;
    if (!(r < 0.0)) {
      const double bound = std::sqrt(r) - d;
      if (is_finite(bound) && best > bound + std::sqrt(4.0 * tolerance(start, end))) return best;
    }
  }
  return scan_splits(start, end, c, best, split_value, kRangeMessage);
}

double consistency_sharp_statistic(std::vector<double> const& data, double sigma2, int N,
                                   bool use_bound) {
  const ConsistencySharpScanner scanner(data, sigma2, static_cast<double>(N));
  return scan_statistic<SharpValue>(data, scanner, use_bound);
}

}  // namespace qtm_detail
