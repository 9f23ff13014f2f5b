#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "finite.h"

namespace qtm_detail {

// Multiplying by a power of two is exact in binary: every sum, difference, product, quotient and
// square root of scaled values is the scaled value of the unscaled result, as long as no value
// leaves the normal doubles. A series far from 1 is therefore brought near 1 before any engine
// runs; inside these limits neither a fourth power of the values (a squared sum of squares) nor
// a ratio of such sums to a noise variance leaves the normal range, and the series is left as
// it is, so that every call on ordinary data runs on the values given.
constexpr int kSeriesExponentLimit = 200;    // largest |x| within [2^-200, 2^200]
constexpr int kVarianceExponentLimit = 400;  // sigma2 within [2^-400, 2^400]

// e with 2^(e-1) <= |v| < 2^e, also for subnormal v; 0 for a zero.
inline int binary_exponent(double v) {
  int e = 0;
  std::frexp(v, &e);
  return e;
}

inline double largest_magnitude(std::vector<double> const& x) {
  double m = 0.0;
  for (double v : x) m = std::fmax(m, std::fabs(v));
  return m;
}

inline bool exponent_within(int e, int limit) {
  return e >= -limit && e <= limit;
}

// The exponent k of the factor 2^k applied to a series whose statistics are free of its scale,
// or whose threshold is on the scale of its square: 0 when its largest magnitude lies within the
// limits (or it is all zeros), else the k that brings that magnitude into [1/2, 1).
inline int series_scale_exponent(std::vector<double> const& x) {
  const double m = largest_magnitude(x);
  if (m == 0.0) return 0;
  const int e = binary_exponent(m);
  return exponent_within(e, kSeriesExponentLimit) ? 0 : -e;
}

// The same for a series judged in units of a noise variance sigma2 (> 0 and finite), which is
// scaled by 2^(2k) beside it: 0 when both lie within their limits, else the k that centres the
// exponents of the largest magnitude and of sqrt(sigma2) on 0 (the statistics depend on x only
// through x / sqrt(sigma2), so one joint factor serves both), or 0 when even that leaves one of
// them beyond its limit.
inline int series_scale_exponent(std::vector<double> const& x, double sigma2) {
  if (!(sigma2 > 0.0) || !is_finite(sigma2)) return series_scale_exponent(x);
  const double m = largest_magnitude(x);
  const int es = binary_exponent(sigma2);
  if (m == 0.0) return exponent_within(es, kVarianceExponentLimit) ? 0 : -(es / 2);
  const int ex = binary_exponent(m);
  if (exponent_within(ex, kSeriesExponentLimit) && exponent_within(es, kVarianceExponentLimit)) {
    return 0;
  }
  // floor((2 ex + es) / 4) for either sign
  const int twice = 2 * ex + es;
  const int quarter = twice >= 0 ? twice / 4 : -((-twice + 3) / 4);
  const int k = -quarter;
  // where x / sqrt(sigma2) itself lies beyond the limits no factor helps: the series is left as
  // it is, for the procedures' own range checks
  if (!exponent_within(ex + k, kSeriesExponentLimit) ||
      !exponent_within(es + 2 * k, kVarianceExponentLimit)) {
    return 0;
  }
  return k;
}

// x 2^k, element by element.
inline std::vector<double> scaled_series(std::vector<double> const& x, int k) {
  std::vector<double> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = std::ldexp(x[i], k);
  return out;
}

}  // namespace qtm_detail
