#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "failure.h"
#include "finite.h"
#include "focus_gaussian.h"
#include "interrupt.h"
#include "rounding.h"

namespace qtm_detail {

// The tables shared by the penalised CUSUM scans: prefix sums of the series centred by its first
// observation (the centring keeps the sums small when the series has a large offset) and of their
// squares, ln k for every segment length, ln N for the normalising length N, the noise variance,
// and what the rounding allowance of the pruning test needs.
class ScanTables {
 public:
  std::vector<double> prefix;     // prefix[k] = sum over i < k of (x[i] - x[0])
  std::vector<double> squares;    // squares[k] = sum over i < k of (x[i] - x[0])^2
  std::vector<double> log_table;  // log_table[k] = ln k, log_table[0] = 0
  double log_n;
  double sigma2;
  double prefix_error;  // bound of the rounding error of every prefix[k]

  // Rounding allowance of the pruning test on the segment x[start..end-1] of length m, in units of
  // the Verzelen value w z^2 / 4: the scan's mean difference D carries the prefix error e
  // (w |dD| <= 2 e + 2 u w (|a| + |b|)), its FOCuS bound the sequential sums of the values
  // x - x[start] (about 12 m u Q_s, Q_s their sum of squares), and |D| sqrt(w) <= sqrt(2 Q_s).
  // Everything is taken 2^7 times over; it depends only on the segment, not on the series.
  double tolerance(unsigned long long start, unsigned long long end) const {
    const double m = static_cast<double>(end - start);
    const double q_c = (squares[end] - squares[start]) * (1.0 + kBoundSlack);
    const double shift = x0_shift(start);
    const double q_s = 2.0 * q_c + 2.0 * m * shift * shift;  // sum of (x - x[start])^2
    const double value_error = 4.0 * prefix_error * std::sqrt(2.0 * q_s) +
                               12.0 * kUnit * std::sqrt(m * q_c * q_s) + 16.0 * m * kUnit * q_s;
    return 0x1p7 * value_error / (4.0 * sigma2) +
           kBoundSlack * (1.0 + log_table[end - start] + log_n);
  }

 protected:
  // Stops with `range_message` when the centred squares or sums overflow.
  ScanTables(std::vector<double> const& x, double sigma2, double normalising_length,
             char const* range_message)
      : prefix(x.size() + 1, 0.0),
        squares(x.size() + 1, 0.0),
        log_table(x.size() + 1, 0.0),
        log_n(std::log(normalising_length)),
        sigma2(sigma2),
        first_(x.empty() ? 0.0 : x[0]),
        data_(x) {
    const std::size_t n = x.size();
    double absolute = 0.0;
    for (std::size_t k = 1; k <= n; ++k) {
      const double c = x[k - 1] - x[0];
      prefix[k] = prefix[k - 1] + c;
      squares[k] = squares[k - 1] + c * c;
      absolute += std::fabs(c);
      log_table[k] = std::log(static_cast<double>(k));
    }
    if (!is_finite(squares[n]) || !is_finite(prefix[n])) fail(range_message);
    prefix_error = 1.01 * static_cast<double>(n) * kUnit * absolute;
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
    poll_interrupt(m * kSplitWork);
    for (unsigned long long k = 1; k < m; ++k) {
      const double v = split_at(start, end, k, c, root, value);
      if (!is_finite(v)) fail(range_message);
      if (v > best) best = v;
    }
    return best;
  }

 public:
  // value(w, z, L) of the split after k observations of x[start..end-1], c = ln m + ln N and
  // root = sqrt(sigma2): every split value of the scans is formed here, in this order.
  template <class Value>
  double split_at(unsigned long long start, unsigned long long end, unsigned long long k, double c,
                  double root, Value value) const {
    const double md = static_cast<double>(end - start);
    const double kd = static_cast<double>(k);
    const double a = (prefix[start + k] - prefix[start]) / kd;
    const double b = (prefix[end] - prefix[start + k]) / (md - kd);
    return value(kd * (md - kd) / md, (a - b) / root, log_ratio(c, end - start, k));
  }

 private:
  // x[start] - x[0], the shift between the scan's values and the bound's
  double x0_shift(unsigned long long start) const { return data_[start] - first_; }

  double first_;
  std::vector<double> const& data_;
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
