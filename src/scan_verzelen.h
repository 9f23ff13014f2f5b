#pragma once

#include <vector>

#include "focus_gaussian.h"
#include "scan_tables.h"

namespace qtm_detail {

// Penalised two-sample CUSUM of a Gaussian series of known variance. For the segment x[s..e-1]
// of length m split after k observations, with z the standardised difference of the two means,
//   V = (k (m - k) / m) z^2 / 4 - 2 ln(N m / (k (m - k))).
class VerzelenScanner : public ScanTables {
 public:
  static constexpr char const* kRangeMessage =
      "The data range is too large for the Verzelen statistic.";

  VerzelenScanner(std::vector<double> const& x, double sigma2, double normalising_length)
      : ScanTables(x, sigma2, normalising_length, kRangeMessage) {}

  // V from w = k (m - k) / m, z and L = ln(N m / (k (m - k)))
  static double split_value(double w, double z, double log_term) {
    return w * z * z * 0.25 - 2.0 * log_term;
  }

  // The running maximum `best` raised by the values of the segment x[start..end-1]; `state`
  // holds exactly that segment's observations (any common shift).
  double extend(unsigned long long start, unsigned long long end, double best,
                changepoint::GaussianFocusState const& state, bool use_bound) const;
};

// The largest V over every segment and split of `data` (N its normalising length), -Inf for
// fewer than two observations.
double verzelen_statistic(std::vector<double> const& data, double sigma2, int N, bool use_bound);

}  // namespace qtm_detail
