#include "scan_verzelen.h"

#include "scan_statistic_search.h"

namespace qtm_detail {

double VerzelenScanner::extend(unsigned long long start, unsigned long long end, double best,
                               changepoint::GaussianFocusState const& state, bool use_bound) const {
  const unsigned long long m = end - start;
  if (m <= 1) return best;
  const double c = log_table[m] + log_n;
  if (use_bound) {
    // max_cost is the largest squared CUSUM k(m-k)/m (a-b)^2 of the segment and the penalty is
    // smallest at the middle split, so no split of this segment can exceed the bound.
    const unsigned long long h = m / 2;
    const double bound = state.max_cost() / (4.0 * sigma2) - 2.0 * log_ratio(c, m, h);
    if (is_finite(bound) && best > bound + tolerance(start, end)) return best;
  }
  return scan_splits(start, end, c, best, split_value, kRangeMessage);
}

double verzelen_statistic(std::vector<double> const& data, double sigma2, int N, bool use_bound) {
  const VerzelenScanner scanner(data, sigma2, static_cast<double>(N));
  return scan_statistic<VerzelenValue>(data, scanner, use_bound);
}

}  // namespace qtm_detail
