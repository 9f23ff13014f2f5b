#pragma once

#include <cmath>
#include <limits>
#include <vector>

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

}  // namespace qtm_detail
