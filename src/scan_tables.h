#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "failure.h"
#include "finite.h"
#include "focus_gaussian.h"
#include "interrupt.h"

namespace qtm_detail {

// The tables shared by the penalised CUSUM scans: prefix sums of the series centred by its first
// observation (the centring keeps the sums small when the series has a large offset), ln k for
// every segment length, ln N for the normalising length N, the noise variance, and the rounding
// allowance of the pruning test.
class ScanTables {
 public:
  std::vector<double> prefix;     // prefix[k] = sum over i < k of (x[i] - x[0])
  std::vector<double> log_table;  // log_table[k] = ln k, log_table[0] = 0
  double log_n;
  double sigma2;
  double tolerance;

 protected:
  // Stops with `range_message` when the centred squares or sums overflow. The tolerance is set to
  // 2^-45 n^2 (Q + 1) / sigma2 with Q the sum of the centred squares.
  ScanTables(std::vector<double> const& x, double sigma2, double normalising_length,
             char const* range_message)
      : prefix(x.size() + 1, 0.0),
        log_table(x.size() + 1, 0.0),
        log_n(std::log(normalising_length)),
        sigma2(sigma2) {
    const std::size_t n = x.size();
    double squares = 0.0;
    for (std::size_t k = 1; k <= n; ++k) {
      const double c = x[k - 1] - x[0];
      prefix[k] = prefix[k - 1] + c;
      squares += c * c;
      log_table[k] = std::log(static_cast<double>(k));
    }
    if (!is_finite(squares) || !is_finite(prefix[n])) fail(range_message);
    const double dn = static_cast<double>(n);
    tolerance = kRoundingUnit * dn * dn * (squares + 1.0) / sigma2;
  }

  // ln(N m / (k (m - k))) with c = ln m + ln N
  double log_ratio(double c, unsigned long long m, unsigned long long k) const {
    return c - log_table[k] - log_table[m - k];
  }

  // The running maximum `best` raised by value(w, z, L) over the splits k = 1..m-1 of the segment
  // x[start..end-1] of length m, where w = k (m - k) / m, z = (a - b) / sqrt(sigma2) with a and b
  // the left and right means, and L = ln(N m / (k (m - k))). A value that is not finite stops
  // the call with `range_message`. The m - 1 splits count towards the interrupt poll.
  template <class Value>
  double scan_splits(unsigned long long start, unsigned long long end, double c, double best,
                     Value value, char const* range_message) const {
    const unsigned long long m = end - start;
    const double root = std::sqrt(sigma2);
    const double md = static_cast<double>(m);
    poll_interrupt(m * kSplitWork);
    for (unsigned long long k = 1; k < m; ++k) {
      const double kd = static_cast<double>(k);
      const double a = (prefix[start + k] - prefix[start]) / kd;
      const double b = (prefix[end] - prefix[start + k]) / (md - kd);
      const double v = value(kd * (md - kd) / md, (a - b) / root, log_ratio(c, m, k));
      if (!is_finite(v)) fail(range_message);
      if (v > best) best = v;
    }
    return best;
  }

 private:
  static constexpr double kRoundingUnit = 2.842170943040401e-14;  // 2^-45
};

// The maximum of a scanner's segment value over every segment x[s..e-1] with e - s >= 2 and
// every split inside it, -Inf when there is none. One FOCuS state per start, fed the observations
// centred by x[s], gives the scanner its pruning bound. The segments of one start count towards
// the interrupt poll, and so do the splits that the scanner goes through.
template <class Scanner>
double scan_every_segment(Scanner const& scanner, std::vector<double> const& x, bool use_bound) {
  const unsigned long long n = x.size();
  double best = -std::numeric_limits<double>::infinity();
  for (unsigned long long s = 0; s + 1 < n; ++s) {
    poll_interrupt((n - s) * kFocusWork);
    changepoint::GaussianFocusState state;
    for (unsigned long long e = s + 1; e <= n; ++e) {
      state.update(x[e - 1] - x[s]);
      best = scanner.extend(s, e, best, state, use_bound);
    }
  }
  return best;
}

}  // namespace qtm_detail
