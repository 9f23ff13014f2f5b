#pragma once

#include <cmath>
#include <limits>

#include "qtm_pruned_policy_split_gain.h"
#include "segment_test_gaussian_mean_variants.h"

// Gain limits of the Gaussian-mean variants whose statistic is the largest split gain minus a
// penalty of the segment length: they run on the pruned program (see
// qtm_pruned_policy_split_gain.h).

namespace qtm_detail {

// M / sigma2 - 8 log1p(ln L) <= gamma, L = max(N / ceil(sqrt N), floor(sqrt N)).
struct FocusLilGainLimit : GainLimitBase {
  static constexpr bool kShifted = true;
  double gamma;
  double sigma2;
  GaussianMeanFocusLIL make() const { return GaussianMeanFocusLIL(sigma2); }
  double penalty(unsigned long long n) const {
    const double dn = static_cast<double>(n);
    const unsigned long long f = static_cast<unsigned long long>(std::sqrt(dn));
    const unsigned long long g = f * f != n ? f + 1 : f;
    const double l = std::max(dn / static_cast<double>(g), static_cast<double>(f));
    return 8.0 * std::log1p(std::log(l));
  }
  double operator()(unsigned long long n) const { return sigma2 * (gamma + penalty(n)); }
  double scale(unsigned long long n) const {
    return sigma2 * (std::fabs(gamma) + std::fabs(penalty(n)));
  }
};

// M / sigma2 <= (gamma + sqrt(q))^2, q = 2 ln(e N_series / N); nothing passes when q < 0 or
// gamma + sqrt(q) < 0.
struct LengthOnlyGainLimit : GainLimitBase {
  double gamma;
  double sigma2;
  double series_length;
  GaussianMeanLengthOnly make() const { return GaussianMeanLengthOnly(sigma2, series_length); }
  double root(unsigned long long n) const {
    const double q = 2.0 * std::log(kEulerE * series_length / static_cast<double>(n));
    return q < 0.0 ? -1.0 : gamma + std::sqrt(q);
  }
  double operator()(unsigned long long n) const {
    const double r = root(n);
    return r >= 0.0 ? sigma2 * r * r : -std::numeric_limits<double>::infinity();
  }
  double scale(unsigned long long n) const { return sigma2 * std::fabs(root(n)) * 3.0; }
};

// M / sigma2 - (a ln N + b ln ln N + c) <= gamma from 10 observations on; shorter segments pass.
struct CalibratedGainLimit : GainLimitBase {
  double gamma;
  double sigma2;
  double a, b, c;
  GaussianMeanBothCalibrated make() const { return GaussianMeanBothCalibrated(sigma2, a, b, c); }
  double penalty(unsigned long long n) const {
    const double ln_n = std::log(static_cast<double>(n));
    return (b * std::log(ln_n) + a * ln_n) + c;
  }
  double operator()(unsigned long long n) const {
    if (n <= 9) return std::numeric_limits<double>::infinity();
    return sigma2 * (gamma + penalty(n));
  }
  double scale(unsigned long long n) const {
    if (n <= 9) return 0.0;
    const double ln_n = std::log(static_cast<double>(n));
    return sigma2 *
           (std::fabs(gamma) + std::fabs(b * std::log(ln_n)) + std::fabs(a * ln_n) + std::fabs(c));
  }
};

}  // namespace qtm_detail
