#pragma once

#include <cmath>
#include <vector>

#include "focus_gaussian.h"
#include "scan_tables.h"

namespace qtm_detail {

// The square-root companion of the Verzelen scan: for the segment x[s..e-1] of length m split
// after k observations, with z the standardised difference of the two means,
//   U = |z| sqrt(k (m - k) / m) - sqrt(2 ln(N m / (k (m - k)))).
class ConsistencySharpScanner : public ScanTables {
 public:
  static constexpr char const* kRangeMessage =
      "The data range is too large for the consistency-sharp statistic.";

  // The pruning test's allowance is the square root of the Verzelen one:
  // |sqrt(a + e) - sqrt(a)| <= sqrt(e).
  ConsistencySharpScanner(std::vector<double> const& x, double sigma2, double normalising_length)
      : ScanTables(x, sigma2, normalising_length, kRangeMessage) {}

  // U from w = k (m - k) / m, z and L = ln(N m / (k (m - k))); a negative quantity under either
  // root gives NaN, which stops the scan like an overflow
  static double split_value(double w, double z, double log_term) {
    return std::fabs(z) * std::sqrt(w) - std::sqrt(2.0 * log_term);
  }

  // The running maximum `best` raised by the values of the segment x[start..end-1]; `state`
  // holds exactly that segment's observations (any common shift).
  double extend(unsigned long long start, unsigned long long end, double best,
                changepoint::GaussianFocusState const& state, bool use_bound) const;
};

// The largest U over every segment and split of `data` (N its normalising length), -Inf for
// fewer than two observations.
double consistency_sharp_statistic(std::vector<double> const& data, double sigma2, int N,
                                   bool use_bound);

}  // namespace qtm_detail
