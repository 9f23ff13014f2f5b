#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "failure.h"

namespace qtm_detail {

// A value is finite when |v| is at most the largest double; NaN fails the comparison.
inline bool is_finite(double v) {
  return std::fabs(v) <= std::numeric_limits<double>::max();
}

inline bool all_finite(const double* begin, const double* end) {
  for (const double* v = begin; v != end; ++v) {
    if (!is_finite(*v)) return false;
  }
  return true;
}

inline bool all_finite(const std::vector<double>& values) {
  return all_finite(values.data(), values.data() + values.size());
}

// A non-finite observation leaves no finite cost for any segment holding it.
inline void check_finite_observations(const double* begin, const double* end) {
  if (!all_finite(begin, end)) fail("'data' must contain only finite observations.");
}

// Stops with the library's message for a sum or cost of the centred data that overflowed.
inline void check_finite_cost(double v) {
  if (!is_finite(v)) fail("The data range is too large for stable segment costs.");
}

// Stops with the library's message unless the noise variance is finite and positive.
inline void check_noise_variance(double sigma2) {
  if (!is_finite(sigma2) || !(sigma2 > 0.0)) fail("sigma2 must be finite and positive");
}

}  // namespace qtm_detail
