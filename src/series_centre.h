#pragma once

#include <vector>

namespace qtm_detail {

// The series minus its mean (a running mean, which cannot overflow): shift-invariant statistics
// then work on sums of the size of the variation, not of the offset.
inline std::vector<double> centred_series(std::vector<double> const& x) {
  double mean = 0.0;
  double k = 0.0;
  for (double v : x) mean += (v - mean) / ++k;
  std::vector<double> out(x);
  for (double& v : out) v -= mean;
  return out;
}

}  // namespace qtm_detail
