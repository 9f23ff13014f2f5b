#pragma once

#include <cmath>
#include <vector>

namespace qtm_detail {

// The series minus a reference taken from the data: the observation nearest its mean (a running
// mean, which cannot overflow). Shift-invariant statistics then work on sums of the size of the
// variation, not of the offset; and since the reference is an observation, data on a grid (counts,
// rounded values) stay on it, so exact ties stay exact.
inline std::vector<double> centred_series(std::vector<double> const& x) {
  double mean = 0.0;
  double k = 0.0;
  for (double v : x) mean += (v - mean) / ++k;
  double reference = x.empty() ? 0.0 : x[0];
  for (double v : x) {
    if (std::fabs(v - mean) < std::fabs(reference - mean)) reference = v;
  }
  std::vector<double> out(x);
  for (double& v : out) v -= reference;
  return out;
}

}  // namespace qtm_detail
