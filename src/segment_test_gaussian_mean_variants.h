#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "focus_gaussian.h"
#include "interrupt.h"
#include "segment_test_base.h"
#include "series_view.h"

// Tests for a change in the mean of a Gaussian series with known noise variance sigma2: the
// multiscale scans, the whole-segment maxima with a length correction and the moving sums.
//
// Notation: a test has been fed y_1..y_n with prefix sums S_i; for a split 1 <= i <= n-1,
//   D_i = S_i/i - (S_n - S_i)/(n - i)      (left mean minus right mean)
//   C_i = (i (n - i) / n) D_i^2            (squared two-sample CUSUM)
// and M = focus.max_cost() = max_i C_i (the maximum sits on a vertex of the cumulative-sum hull).
//
// The scanning classes (GaussianMeanMSL, GaussianMeanMSFamily, GaussianMeanRMin) answer most
// queries from an O(hull size) upper bound of their statistic and scan the O(n) splits only when
// that bound cannot accept; `accepts_without_scan` exposes that first stage. The scanning and
// moving-sum classes read their segment through the program's shared SeriesView and rebuild the
// prefix sums a scan needs in its work space, so a candidate holds no copy of its segment.

namespace qtm_detail {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kEulerE = 2.718281828459045;

// Slack (|gamma| + 1) 2^-46 of the quick acceptances: bound and scan round differently.
inline double quick_tolerance(double gamma) {
  return (std::fabs(gamma) + 1.0) * 0x1p-46;
}

// Running maximum over split terms; a NaN term never compares greater and so is skipped.
inline void raise_to(double& running, double term) {
  if (term > running) running = term;
}

// The first observation becomes the reference and every observation is fed as x - ref: the mean
// differences are unchanged and the sums stay small for series with a large offset.
inline double centred_value(double x, double& ref, bool& has_ref) {
  if (!has_ref) {
    ref = x;
    has_ref = true;
  }
  return x - ref;
}

// Observations behind a prefix-sum vector, which starts with S_0 = 0.
inline unsigned long long observations_in(std::vector<double> const& prefix) {
  return prefix.size() - 1;
}

// D_i = S_i/i - (S_n - S_i)/(n - i)
inline double mean_difference(double s_i, double s_n, unsigned long long i, unsigned long long n) {
  return s_i / static_cast<double>(i) - (s_n - s_i) / static_cast<double>(n - i);
}

inline double mean_difference(std::vector<double> const& prefix, unsigned long long i) {
  const unsigned long long n = observations_in(prefix);
  return mean_difference(prefix[i], prefix[n], i, n);
}

// i (n - i) / n, formed as (i (n - i)) / n: the weight that turns D_i^2 into C_i
inline double cusum_weight(unsigned long long i, unsigned long long n) {
  const double di = static_cast<double>(i);
  const double dn = static_cast<double>(n);
  return (di * (dn - di)) / dn;
}

// max over i = 1..n-1 of |D_i| sqrt(i (n - i)/n) / sigma - sqrt(penalty_argument(n, shorter side)),
// in increasing i; -inf when there is no split.
template <class PenaltyArgument>
double penalised_cusum_scan(std::vector<double> const& prefix, double sigma,
                            PenaltyArgument penalty_argument) {
  const unsigned long long n = observations_in(prefix);
  const double dn = static_cast<double>(n);
  double best = kMinusInfinity;
  poll_interrupt(n * kSplitWork);  // the scan below, counted towards the interrupt poll
  for (unsigned long long i = 1; i < n; ++i) {
    const double z = std::fabs(mean_difference(prefix, i)) * std::sqrt(cusum_weight(i, n)) / sigma;
    const double shorter = static_cast<double>(std::min(i, n - i));
    raise_to(best, z - std::sqrt(penalty_argument(dn, shorter)));
  }
  return best;
}

// sqrt(M)/sigma is the largest standardised CUSUM and sqrt(P) the smallest penalty over all splits,
// so sqrt(M)/sigma - sqrt(P) bounds the penalised scan from above. A NaN bound accepts nothing.
inline bool penalised_bound_accepts(double gamma, double max_cost, double smallest_penalty_argument,
                                    double sigma) {
  return smallest_penalty_argument >= 0.0 && max_cost >= 0.0 &&
         gamma - quick_tolerance(gamma) >
             std::sqrt(max_cost) / sigma - std::sqrt(smallest_penalty_argument);
}

// T <= (gamma + sqrt(q))^2, the squared form of sqrt(T) <= gamma + sqrt(q). Squaring is only
// faithful while gamma + sqrt(q) >= 0; below that no standardised CUSUM can pass.
inline bool within_shifted_square(double t, double gamma, double q) {
  const double root = gamma + std::sqrt(q);
  return root >= 0.0 && t <= root * root;
}

// The segment (start, start + count] of the shared series, with the FOCuS summary of its values
// centred on its first observation: the mean differences are unchanged and the sums stay small for
// series with a large offset.
struct CentredSegment {
  SeriesView const* series;
  unsigned long long start;
  unsigned long long count = 0;
  changepoint::GaussianFocusState focus;

  CentredSegment(SeriesView const& s, unsigned long long first) : series(&s), start(first) {}

  void add(double x) {
    focus.update(x - (*series)[start]);
    ++count;
  }

  // prefix sums of the centred values, in the view's work space ({0} before any observation)
  std::vector<double> const& prefix() const {
    return series->prefix_sums(start, count, count > 0 ? (*series)[start] : 0.0);
  }
};

// The prefix sums of a segment that the middle split needs, S_h at h = floor(n/2) and S_n, each
// summed in order as the whole prefix-sum vector would be: O(1) per observation and no copy.
struct MiddleSplitSums {
  SeriesView const* series;
  unsigned long long start;
  unsigned long long count = 0;
  double half_sum = 0.0;   // S_floor(n/2)
  double total_sum = 0.0;  // S_n

  MiddleSplitSums(SeriesView const& s, unsigned long long first) : series(&s), start(first) {}

  void add(double x) {
    total_sum += x;
    ++count;
    // floor(n/2) grows by one as n becomes even: observation n/2 joins the left half
    if (count % 2 == 0) half_sum += (*series)[start + count / 2 - 1];
  }

  // C_h / sigma2 at the middle split h = floor(n/2), formed as D_h^2 ((h (n - h))/n) / sigma2;
  // -inf for fewer than 20 observations.
  double statistic(double sigma2) const {
    const unsigned long long n = count;
    if (n < 20) return kMinusInfinity;
    const unsigned long long h = n / 2;
    const double d = mean_difference(half_sum, total_sum, h, n);
    return d * d * cusum_weight(h, n) / sigma2;
  }
};

}  // namespace qtm_detail

namespace qtm_detail {

// Penalised multiscale CUSUM scan: the largest standardised CUSUM minus the scale penalty
// sqrt(2 (ln(n / min(i, n - i)) + 1)).
class GaussianMeanMSL final : public TestBase {
 public:
  using Series = qtm_detail::SeriesView;

  double sigma;
  qtm_detail::CentredSegment segment;

  GaussianMeanMSL(Series const& series, unsigned long long start, double sigma2)
      : sigma(std::sqrt(sigma2)), segment(series, start) {}
  void update(double x) override { segment.add(x); }

  double statistic() const override {
    return qtm_detail::penalised_cusum_scan(segment.prefix(), sigma, penalty_argument);
  }

  // Short segments, or the bound with the smallest penalty, the one at the middle split.
  bool accepts_without_scan(double gamma) const {
    const unsigned long long n = segment.count;
    if (n <= 1) return true;
    const double p = penalty_argument(static_cast<double>(n), static_cast<double>(n / 2));
    return qtm_detail::penalised_bound_accepts(gamma, segment.focus.max_cost(), p, sigma);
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
  qtm_detail::CentredSegment segment;

  using Series = qtm_detail::SeriesView;

  GaussianMeanMSFamily(Series const& series, unsigned long long start, double sigma2,
                       unsigned long long n_series, double beta, double nu)
      : sigma(std::sqrt(sigma2)),
        series_length(n_series),
        scale_weight(beta),
        length_weight(nu),
        segment(series, start) {}
  void update(double x) override { segment.add(x); }

  double statistic() const override {
    // the length term is the same for every split of the segment: computed once per scan
    const double length_term = length_penalty(static_cast<double>(segment.count));
    return qtm_detail::penalised_cusum_scan(segment.prefix(), sigma,
                                            [this, length_term](double n, double shorter) {
                                              return penalty_argument(n, shorter, length_term);
                                            });
  }

  // The smallest penalty sits at the middle split for beta >= 0 and at a one-observation side for
  // beta < 0; the smaller of the two keeps the bound valid for either sign.
  bool accepts_without_scan(double gamma) const {
    const unsigned long long n = segment.count;
    if (n <= 1) return true;
    const double dn = static_cast<double>(n);
    const double p =
        std::min(penalty_argument(dn, static_cast<double>(n / 2)), penalty_argument(dn, 1.0));
    return qtm_detail::penalised_bound_accepts(gamma, segment.focus.max_cost(), p, sigma);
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
  qtm_detail::CentredSegment segment;

  using Series = qtm_detail::SeriesView;

  GaussianMeanRMin(Series const& series, unsigned long long start, double noise_variance,
                   unsigned long long min_side, double min_side_frac)
      : sigma2(noise_variance),
        r_min(std::max(min_side, 1ULL)),
        r_min_frac(min_side_frac),
        segment(series, start) {}
  void update(double x) override { segment.add(x); }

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
    const unsigned long long n = segment.count;
    const unsigned long long m = min_side(n);
    if (too_short(n, m)) return qtm_detail::kMinusInfinity;
    std::vector<double> const& prefix = segment.prefix();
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
    const unsigned long long n = segment.count;
    if (too_short(n, min_side(n))) return true;
    return gamma - qtm_detail::quick_tolerance(gamma) > segment.focus.max_cost() / sigma2;
  }

  bool passes(double gamma) const override {
    return accepts_without_scan(gamma) || gamma >= statistic();
  }

 private:
  // n < 2m, written so that a huge m cannot overflow
  static bool too_short(unsigned long long n, unsigned long long m) { return n / 2 < m; }
};

// Whole-segment maximum with an iterated-logarithm correction:
// M / sigma2 - 8 log1p(ln L), L = max(n / ceil(sqrt n), floor(sqrt n)).
class GaussianMeanFocusLIL final : public TestBase {
 public:
  double sigma2;
  double ref = 0.0;
  bool has_ref = false;
  unsigned long long count = 0;
  changepoint::GaussianFocusState focus;

  explicit GaussianMeanFocusLIL(double noise_variance) : sigma2(noise_variance) {}
  void update(double x) override {
    focus.update(qtm_detail::centred_value(x, ref, has_ref));
    ++count;
  }

  double statistic() const override {
    if (count < 2) return qtm_detail::kMinusInfinity;
    const double dn = static_cast<double>(count);
    const unsigned long long f = static_cast<unsigned long long>(std::sqrt(dn));
    const unsigned long long g = f * f != count ? f + 1 : f;  // ceil(sqrt n)
    const double l = std::max(dn / static_cast<double>(g), static_cast<double>(f));
    return focus.max_cost() / sigma2 - 8.0 * std::log1p(std::log(l));
  }

  bool passes(double gamma) const override { return count < 2 || gamma >= statistic(); }
};

// Whole-segment maximum M / sigma2 against the length-dependent threshold
// (gamma + sqrt(2 ln(e N / n)))^2, N the length of the whole series.
class GaussianMeanLengthOnly final : public TestBase {
 public:
  double sigma2;
  double series_length;
  unsigned long long count = 0;
  changepoint::GaussianFocusState focus;

  GaussianMeanLengthOnly(double noise_variance, double n_series)
      : sigma2(noise_variance), series_length(n_series) {}
  void update(double x) override {
    focus.update(x);
    ++count;
  }

  double statistic() const override { return focus.max_cost() / sigma2; }

  bool passes(double gamma) const override {
    const double q =
        2.0 * std::log(qtm_detail::kEulerE * series_length / static_cast<double>(count));
    if (q < 0.0) return false;
    return qtm_detail::within_shifted_square(statistic(), gamma, q);
  }
};

// Whole-segment maximum minus a calibrated curve in ln n: M / sigma2 - (a ln n + b ln ln n + c),
// from 10 observations on.
class GaussianMeanBothCalibrated final : public TestBase {
 public:
  static constexpr double kDefaultA = 1.682969;
  static constexpr double kDefaultB = 6.208626;
  static constexpr double kDefaultC = 4.939248;

  double sigma2;
  unsigned long long count = 0;
  double a;
  double b;
  double c;
  changepoint::GaussianFocusState focus;

  GaussianMeanBothCalibrated(double noise_variance, double coef_a, double coef_b, double coef_c)
      : sigma2(noise_variance), a(coef_a), b(coef_b), c(coef_c) {}
  void update(double x) override {
    focus.update(x);
    ++count;
  }

  double statistic() const override {
    if (count <= 9) return qtm_detail::kMinusInfinity;
    const double ln_n = std::log(static_cast<double>(count));
    return focus.max_cost() / sigma2 - ((b * std::log(ln_n) + a * ln_n) + c);
  }

  bool passes(double gamma) const override { return gamma >= statistic(); }
};

// Single split at the middle: C_floor(n/2) / sigma2, from 20 observations on.
class GaussianMeanMosum final : public TestBase {
 public:
  using Series = qtm_detail::SeriesView;

  double sigma2;
  qtm_detail::MiddleSplitSums sums;

  GaussianMeanMosum(Series const& series, unsigned long long start, double noise_variance)
      : sigma2(noise_variance), sums(series, start) {}
  void update(double x) override { sums.add(x); }

  double statistic() const override { return sums.statistic(sigma2); }

  bool passes(double gamma) const override { return gamma >= statistic(); }
};

// The middle-split statistic against (gamma + sqrt(2 ln(ln(n / 20) + e)))^2.
class GaussianMeanMosumAdaptive final : public TestBase {
 public:
  using Series = qtm_detail::SeriesView;

  double sigma2;
  qtm_detail::MiddleSplitSums sums;

  GaussianMeanMosumAdaptive(Series const& series, unsigned long long start, double noise_variance)
      : sigma2(noise_variance), sums(series, start) {}
  void update(double x) override { sums.add(x); }

  double statistic() const override { return sums.statistic(sigma2); }

  bool passes(double gamma) const override {
    const unsigned long long n = sums.count;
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

  using Series = qtm_detail::SeriesView;

  double sigma2;
  double alpha;
  Series const* series;
  unsigned long long start;
  unsigned long long count = 0;

  GaussianMeanMosumSqrt(Series const& s, unsigned long long first, double noise_variance,
                        double level = kDefaultAlpha)
      : sigma2(noise_variance), alpha(level), series(&s), start(first) {}
  void update(double) override { ++count; }

  double statistic() const override {
    const unsigned long long n = count;
    const double dn = static_cast<double>(n);
    const unsigned long long w = width(n);
    if (n < 2 * w) return qtm_detail::kMinusInfinity;
    const double dw = static_cast<double>(w);
    // V_i = ((S_{i+w} - S_i) - (S_i - S_{i-w})) / sqrt(2 w sigma2), V = max_i V_i^2
    const double scale = std::sqrt(2.0 * dw * sigma2);
    double v = qtm_detail::kMinusInfinity;
    qtm_detail::poll_interrupt(n);  // the scan below, counted towards the interrupt poll
    // three running prefix sums S_(i-w), S_i, S_(i+w), each summed in order from S_0 = 0 as the
    // whole prefix-sum vector would be
    double behind = 0.0, here = 0.0, ahead = 0.0;
    for (unsigned long long j = 1; j <= w; ++j) here += observation(j);
    for (unsigned long long j = 1; j <= 2 * w; ++j) ahead += observation(j);
    for (unsigned long long i = w;; ++i) {
      const double vi = ((ahead - here) - (here - behind)) / scale;
      qtm_detail::raise_to(v, vi * vi);
      if (i == n - w) break;
      behind += observation(i - w + 1);
      here += observation(i + 1);
      ahead += observation(i + w + 1);
    }
    const double c = critical_value(dn / dw, alpha);
    return v - c * c;
  }

  bool passes(double gamma) const override { return gamma >= statistic(); }

  // the bandwidth of a segment of n observations
  static unsigned long long width(unsigned long long n) {
    return std::max(static_cast<unsigned long long>(std::sqrt(static_cast<double>(n))), 2ULL);
  }

  // c = (B - ln(-ln(1 - alpha)/2)) / A with Lambda = ln(n / w), A = sqrt(2 Lambda) and
  // B = 2 Lambda + ln(Lambda)/2 + ln(3/2) - ln(sqrt(pi))
  static double critical_value(double n_over_w, double level) {
    const double lambda = std::log(n_over_w);
    const double a = std::sqrt(2.0 * lambda);
    const double b =
        2.0 * lambda + 0.5 * std::log(lambda) + 0.4054651081081644 - 0.5723649429247001;
    return (b - std::log(-0.5 * std::log(1.0 - level))) / a;
  }

 private:
  // observation j (1-based) of the segment
  double observation(unsigned long long j) const { return (*series)[start + j - 1]; }
};

}  // namespace qtm_detail
