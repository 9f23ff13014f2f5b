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

inline bool all_finite(const std::vector<double>& values) {
  for (double v : values) {
    if (!is_finite(v)) return false;
  }
  return true;
}

// Stops with the library's message unless the noise variance is finite and positive.
inline void check_noise_variance(double sigma2) {
  if (!is_finite(sigma2) || !(sigma2 > 0.0)) fail("sigma2 must be finite and positive");
}

}  // namespace qtm_detail
