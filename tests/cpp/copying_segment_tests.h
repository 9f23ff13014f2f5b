#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "focus_gaussian.h"
#include "interrupt.h"
#include "order_statistics.h"
#include "segment_test_base.h"
#include "segment_test_gaussian_mean_variants.h"

// The segment tests as they were when every candidate kept its own copy of its segment (prefix
// sums, residuals, values, an order-statistic tree): the reference that the tests reading the
// shared series must match table for table.

namespace copying {

using namespace qtm_detail;

// Helpers of the copying tests that the shared-view tests no longer need.
inline void append_prefix_sum(std::vector<double>& prefix, double y) {
  prefix.push_back(prefix.back() + y);
}

inline double middle_split_statistic(std::vector<double> const& prefix, double sigma2) {
  const unsigned long long n = qtm_detail::observations_in(prefix);
  if (n < 20) return qtm_detail::kMinusInfinity;
  const unsigned long long h = n / 2;
  const double d = qtm_detail::mean_difference(prefix, h);
  return d * d * qtm_detail::cusum_weight(h, n) / sigma2;
}

// Penalised multiscale CUSUM scan: the largest standardised CUSUM minus the scale penalty
// sqrt(2 (ln(n / min(i, n - i)) + 1)).
class GaussianMeanMSL final : public TestBase {
 public:
  double sigma;
  double ref = 0.0;
  bool has_ref = false;
  std::vector<double> prefix{0.0};
  changepoint::GaussianFocusState focus;

  explicit GaussianMeanMSL(double sigma2) : sigma(std::sqrt(sigma2)) {}
  void update(double x) override {
    const double y = qtm_detail::centred_value(x, ref, has_ref);
    focus.update(y);
    append_prefix_sum(prefix, y);
  }

  double statistic() const override {
    return qtm_detail::penalised_cusum_scan(prefix, sigma, penalty_argument);
  }

  // Short segments, or the bound with the smallest penalty, the one at the middle split.
  bool accepts_without_scan(double gamma) const {
    const unsigned long long n = qtm_detail::observations_in(prefix);
    if (n <= 1) return true;
    const double p = penalty_argument(static_cast<double>(n), static_cast<double>(n / 2));
    return qtm_detail::penalised_bound_accepts(gamma, focus.max_cost(), p, sigma);
  }

  bool passes(double gamma) const override {
    return accepts_without_scan(gamma) || gamma >= statistic();
  }

 private:
  // 2 (ln(n / shorter side) + 1)
  static double penalty_argument(double n, double shorter) {
    return 2.0 * (std::log(n / shorter) + 1.0);
  }
};

// The penalised scan with a two-weight penalty sqrt(2 (beta ln(n / min(i, n - i)) + 1 +
// nu ln(N / n))), N the length of the whole series; beta = 1, nu = 0 is GaussianMeanMSL.
class GaussianMeanMSFamily final : public TestBase {
 public:
  double sigma;
  unsigned long long series_length;
  double scale_weight;   // beta
  double length_weight;  // nu
  double ref = 0.0;
  bool has_ref = false;
  std::vector<double> prefix{0.0};
  changepoint::GaussianFocusState focus;

  GaussianMeanMSFamily(double sigma2, unsigned long long n_series, double beta, double nu)
      : sigma(std::sqrt(sigma2)), series_length(n_series), scale_weight(beta), length_weight(nu) {}
  void update(double x) override {
    const double y = qtm_detail::centred_value(x, ref, has_ref);
    focus.update(y);
    append_prefix_sum(prefix, y);
  }

  double statistic() const override {
    // the length term is the same for every split of the segment: computed once per scan
    const double length_term =
        length_penalty(static_cast<double>(qtm_detail::observations_in(prefix)));
    return qtm_detail::penalised_cusum_scan(prefix, sigma,
                                            [this, length_term](double n, double shorter) {
                                              return penalty_argument(n, shorter, length_term);
                                            });
  }

  // The smallest penalty sits at the middle split for beta >= 0 and at a one-observation side for
  // beta < 0; the smaller of the two keeps the bound valid for either sign.
  bool accepts_without_scan(double gamma) const {
    const unsigned long long n = qtm_detail::observations_in(prefix);
    if (n <= 1) return true;
    const double dn = static_cast<double>(n);
    const double p =
        std::min(penalty_argument(dn, static_cast<double>(n / 2)), penalty_argument(dn, 1.0));
    return qtm_detail::penalised_bound_accepts(gamma, focus.max_cost(), p, sigma);
  }

  bool passes(double gamma) const override {
    return accepts_without_scan(gamma) || gamma >= statistic();
  }

 private:
  // nu ln(N / n)
  double length_penalty(double n) const {
    return length_weight * std::log(static_cast<double>(series_length) / n);
  }

  // 2 (beta ln(n / shorter side) + 1 + nu ln(N / n)), given the last term
  double penalty_argument(double n, double shorter, double length_term) const {
    return 2.0 * (scale_weight * std::log(n / shorter) + 1.0 + length_term);
  }

  double penalty_argument(double n, double shorter) const {
    return penalty_argument(n, shorter, length_penalty(n));
  }
};

// Squared CUSUM C_i / sigma2 over the splits whose shorter side holds at least m observations,
// m = r_min, or max(ceil(r_min_frac n), r_min) when a fraction is given.
class GaussianMeanRMin final : public TestBase {
 public:
  double sigma2;
  unsigned long long r_min;
  double r_min_frac;
  double ref = 0.0;
  bool has_ref = false;
  std::vector<double> prefix{0.0};
  changepoint::GaussianFocusState focus;

  GaussianMeanRMin(double noise_variance, unsigned long long min_side, double min_side_frac)
      : sigma2(noise_variance), r_min(std::max(min_side, 1ULL)), r_min_frac(min_side_frac) {}
  void update(double x) override {
    const double y = qtm_detail::centred_value(x, ref, has_ref);
    focus.update(y);
    append_prefix_sum(prefix, y);
  }

  // The minimum side length m for a segment of n observations.
  unsigned long long min_side(unsigned long long n) const {
    if (!(r_min_frac > 0.0)) return r_min;
    const double dn = static_cast<double>(n);
    const double from_frac = std::ceil(r_min_frac * dn);
    // a side of n or more leaves no split anyway; capping keeps the conversion defined
    const unsigned long long m = from_frac < dn ? static_cast<unsigned long long>(from_frac) : n;
    return std::max(m, r_min);
  }

  double statistic() const override {
    const unsigned long long n = qtm_detail::observations_in(prefix);
    const unsigned long long m = min_side(n);
    if (too_short(n, m)) return qtm_detail::kMinusInfinity;
    double best = qtm_detail::kMinusInfinity;
    qtm_detail::poll_interrupt(n);  // the scan below, counted towards the interrupt poll
    for (unsigned long long i = m; i <= n - m; ++i) {
      const double d = qtm_detail::mean_difference(prefix, i);
      qtm_detail::raise_to(best, qtm_detail::cusum_weight(i, n) * (d * d) / sigma2);
    }
    return best;
  }

  // Segments with no admissible split, or M / sigma2 (every split, not only those m away from
  // the ends) clearly below gamma.
  bool accepts_without_scan(double gamma) const {
    const unsigned long long n = qtm_detail::observations_in(prefix);
    if (too_short(n, min_side(n))) return true;
    return gamma - qtm_detail::quick_tolerance(gamma) > focus.max_cost() / sigma2;
  }

  bool passes(double gamma) const override {
    return accepts_without_scan(gamma) || gamma >= statistic();
  }

 private:
  // n < 2m, written so that a huge m cannot overflow
  static bool too_short(unsigned long long n, unsigned long long m) { return n / 2 < m; }
};

// Single split at the middle: C_floor(n/2) / sigma2, from 20 observations on.
class GaussianMeanMosum final : public TestBase {
 public:
  double sigma2;
  std::vector<double> prefix{0.0};

  explicit GaussianMeanMosum(double noise_variance) : sigma2(noise_variance) {}
  void update(double x) override { append_prefix_sum(prefix, x); }

  double statistic() const override { return middle_split_statistic(prefix, sigma2); }

  bool passes(double gamma) const override { return gamma >= statistic(); }
};

// The middle-split statistic against (gamma + sqrt(2 ln(ln(n / 20) + e)))^2.
class GaussianMeanMosumAdaptive final : public TestBase {
 public:
  double sigma2;
  std::vector<double> prefix{0.0};

  explicit GaussianMeanMosumAdaptive(double noise_variance) : sigma2(noise_variance) {}
  void update(double x) override { append_prefix_sum(prefix, x); }

  double statistic() const override { return middle_split_statistic(prefix, sigma2); }

  bool passes(double gamma) const override {
    const unsigned long long n = qtm_detail::observations_in(prefix);
    if (n <= 19) return true;
    const double q = 2.0 * std::log(std::log(static_cast<double>(n) / 20.0) + qtm_detail::kEulerE);
    if (q < 0.0) return false;
    return qtm_detail::within_shifted_square(statistic(), gamma, q);
  }
};

// Moving sums with bandwidth w = max(floor(sqrt n), 2): the largest squared standardised
// difference of neighbouring window sums, minus the squared asymptotic critical value at level
// alpha.
class GaussianMeanMosumSqrt final : public TestBase {
 public:
  static constexpr double kDefaultAlpha = 0.01;

  double sigma2;
  double alpha;
  std::vector<double> prefix{0.0};

  explicit GaussianMeanMosumSqrt(double noise_variance, double level = kDefaultAlpha)
      : sigma2(noise_variance), alpha(level) {}
  void update(double x) override { append_prefix_sum(prefix, x); }

  double statistic() const override {
    const unsigned long long n = qtm_detail::observations_in(prefix);
    const double dn = static_cast<double>(n);
    const unsigned long long w = std::max(static_cast<unsigned long long>(std::sqrt(dn)), 2ULL);
    if (n < 2 * w) return qtm_detail::kMinusInfinity;
    const double dw = static_cast<double>(w);
    // V_i = ((S_{i+w} - S_i) - (S_i - S_{i-w})) / sqrt(2 w sigma2), V = max_i V_i^2
    const double scale = std::sqrt(2.0 * dw * sigma2);
    double v = qtm_detail::kMinusInfinity;
    qtm_detail::poll_interrupt(n);  // the scan below, counted towards the interrupt poll
    for (unsigned long long i = w; i <= n - w; ++i) {
      const double vi = ((prefix[i + w] - prefix[i]) - (prefix[i] - prefix[i - w])) / scale;
      qtm_detail::raise_to(v, vi * vi);
    }
    const double c = critical_value(dn / dw);
    return v - c * c;
  }

  bool passes(double gamma) const override { return gamma >= statistic(); }

 private:
  // c = (B - ln(-ln(1 - alpha)/2)) / A with Lambda = ln(n / w), A = sqrt(2 Lambda) and
  // B = 2 Lambda + ln(Lambda)/2 + ln(3/2) - ln(sqrt(pi))
  double critical_value(double n_over_w) const {
    const double lambda = std::log(n_over_w);
    const double a = std::sqrt(2.0 * lambda);
    const double b =
        2.0 * lambda + 0.5 * std::log(lambda) + 0.4054651081081644 - 0.5723649429247001;
    return (b - std::log(-0.5 * std::log(1.0 - alpha))) / a;
  }
};

// The same spread from exact order statistics: with m observations the values of rank
// floor(tau (m-1)) and floor((1-tau)(m-1)), 0-based.
class QuantileCostExact final : public TestBase {
 public:
  double quantile;
  OrderStatisticTree tree;
  std::int32_t count = 0;
  double lower_value = NAN;
  double upper_value = NAN;

  explicit QuantileCostExact(double quantile) : quantile(quantile) {}
  void update(double x) override {
    tree.add(x);
    const std::int32_t a = count++;
    if (a == 0) {
      lower_value = upper_value = x;
      return;
    }
    lower_value = tree.select(rank_of(quantile, a));
    upper_value = tree.select(rank_of(1.0 - quantile, a));
  }
  double statistic() const override { return count == 0 ? NAN : upper_value - lower_value; }

 private:
  // floor(prob * a), truncated to 32 bits and kept within [0, a]
  static std::int32_t rank_of(double prob, std::int32_t a) {
    const auto r = static_cast<std::int32_t>(std::floor(prob * static_cast<double>(a)));
    return std::clamp<std::int32_t>(r, 0, a);
  }
};

// Largest chi-square of Mood's median test over the splits: the 2x2 table of (left, right) by
// (below, above) the upper median, values equal to the median left out, no continuity correction.
class MedianMoodCost final : public TestBase {
 public:
  std::vector<double> values;
  OrderStatisticTree tree;

  MedianMoodCost() = default;
  void update(double x) override {
    values.push_back(x);
    tree.add(x);
  }

  double statistic() const override {
    const auto m = static_cast<std::int32_t>(values.size());
    qtm_detail::poll_interrupt(static_cast<unsigned long long>(m) + 1);
    if (m <= 1) return 0.0;
    const double med = tree.select(m / 2);
    const std::int32_t below = tree.count_less(med);
    const std::int32_t above = m - below - tree.multiplicity_of(med);
    if (below == 0 || above == 0) return 0.0;
    const double b = below, c = above;
    double best = 0.0;
    std::int32_t left_below = 0, left_above = 0;
    for (std::int32_t i = 1; i < m; ++i) {
      const double v = values[i - 1];
      left_below += v < med;
      left_above += v > med;
      const std::int32_t right_below = below - left_below, right_above = above - left_above;
      const std::int32_t n_left = left_below + left_above, n_right = right_below + right_above;
      if (n_left == 0 || n_right == 0) continue;
      // chi-square of the 2x2 table: N (ad - bc)^2 / (row and column margins)
      const double d = static_cast<double>(left_below) * right_above -
                       static_cast<double>(left_above) * right_below;
      const double chi =
          (n_left + n_right) * d * d / (static_cast<double>(n_left) * n_right * b * c);
      if (chi > best) best = chi;
    }
    return best;
  }
};

// Keeps every residual and scans every transition exactly. With `profile` clear the statistic is
// (rss0 - rss1) / sigma2; with `profile` set the variance is profiled out: m log(rss0 / rss1).
class AR1ExactMeanChange final : public TestBase {
 public:
  double rho;
  double sigma2;
  bool profile;
  double prev_x = 0.0;
  bool has_prev = false;
  unsigned long long count = 0;
  std::vector<double> residuals;
  std::vector<double> cum{0.0};   // S_0 = 0, S_1, ..., S_m
  std::vector<double> cum2{0.0};  // Q_0 = 0, Q_1, ..., Q_m
  // caches refreshed by compute() when the data changed since the last refresh
  mutable double stat = 0.0;
  mutable double rss0 = 0.0;
  mutable double best_rss = 0.0;
  mutable long long best_tau = -1;
  mutable bool dirty = false;

  AR1ExactMeanChange(double rho, double sigma2, bool profile)
      : rho(rho), sigma2(sigma2), profile(profile) {}
  void update(double x) override {
    ++count;
    if (has_prev) {
      const double r = x - rho * prev_x;
      residuals.push_back(r);
      cum.push_back(cum.back() + r);
      cum2.push_back(cum2.back() + r * r);
    }
    has_prev = true;
    dirty = true;
    prev_x = x;
  }

  // Refreshes stat, rss0, best_rss and best_tau; O(m), and only when new data arrived.
  void compute() const {
  if (!dirty) return;
  qtm_detail::poll_interrupt(residuals.size() + 1);  // one pass over the transitions below
  constexpr double kEps = std::numeric_limits<double>::epsilon();
  stat = 0.0;
  rss0 = 0.0;
  best_rss = 0.0;
  best_tau = -1;
  if (count > 3) {
    const std::size_t m = residuals.size();
    const double s = cum[m];
    const double q = cum2[m];
    const double phi = 1.0 - rho;
    const double phi2 = phi * phi;
    // one mean phi mu for every residual: rss0 = Q - S^2 / m
    const double r0 = q - s * s / static_cast<double>(m);
    rss0 = r0 > 0.0 ? r0 : 0.0;

    // normal equations of the two-mean fit: [h -rho; -rho l] (u, v) = (a, b), so the fit removes
    // (l a^2 + 2 rho a b + h b^2) / D from Q, with D = h l - rho^2
    double best = std::numeric_limits<double>::infinity();
    long long best_i = -1;
    for (std::size_t i = 2; i + 1 <= m; ++i) {
      const double r_i = residuals[i - 1];
      const double h = static_cast<double>(i - 1) * phi2 + rho * rho;
      const double l = static_cast<double>(m - i) * phi2 + 1.0;
      const double d = h * l - rho * rho;
      if (d <= kEps) continue;
      const double a = phi * cum[i - 1] - rho * r_i;
      const double b = (s - cum[i]) * phi + r_i;
      double rss = q - (l * a * a + 2.0 * rho * a * b + h * b * b) / d;
      if (!(rss > 0.0)) rss = 0.0;
      if (rss < best) {
        best = rss;
        best_i = static_cast<long long>(i);
      }
    }

    if (best_i >= 0) {
      best_tau = best_i;
      best_rss = best;
      if (!profile) {
        const double v = (rss0 - best_rss) / sigma2;
        stat = v > 0.0 ? v : 0.0;
      } else if (rss0 > 0.0) {
        if (best_rss <= kEps * rss0) {
          stat = std::numeric_limits<double>::infinity();
        } else if (best_rss > 0.0 && best_rss < rss0) {
          stat = static_cast<double>(m) * std::log(rss0 / best_rss);
        }
      }
    }
  }
  dirty = false;
  }

  double statistic() const override {
    compute();
    return stat;
  }
};

}  // namespace copying
