#pragma once

#include <cmath>
#include <limits>

namespace qtm_detail {

// A value is finite when |v| is at most the largest double; NaN fails the comparison.
inline bool is_finite(double v) { return std::fabs(v) <= std::numeric_limits<double>::max(); }

}  // namespace qtm_detail
