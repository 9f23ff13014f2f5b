#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace qtm_detail {

// The reference subtracted before any sum by the shift-invariant procedures: the observation
// nearest the mean (the first of several; the mean is a running mean, finite wherever the values
// are). Sums then have the size of the variation, not of the offset; and since the reference is
// an observation, data on a grid (counts, rounded values) stay on it, so exact ties stay exact.
inline double centring_reference(const double* data, std::size_t n) {
  if (n == 0) return 0.0;
  double mean = 0.0;
  for (std::size_t i = 0; i < n; ++i) mean += (data[i] - mean) / static_cast<double>(i + 1);
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (std::fabs(data[i] - mean) < std::fabs(data[nearest] - mean)) nearest = i;
  }
  return data[nearest];
}

// The series minus its centring reference.
inline std::vector<double> centred_series(std::vector<double> const& x) {
  const double reference = centring_reference(x.data(), x.size());
  std::vector<double> out(x);
  for (double& v : out) v -= reference;
  return out;
}

}  // namespace qtm_detail
