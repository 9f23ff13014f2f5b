#pragma once

#include <vector>

namespace qtm_detail {

// Largest |rho| an estimate takes.
constexpr double kAr1RhoBound = 0.999;

// Robust AR(1) autocorrelation from the medians of absolute lag-1 and lag-2 differences:
// rho = (m2 / m1)^2 - 1, clipped to [-0.999, 0.999]. A few mean shifts move the medians little.
// From ten differences on, a series on a lattice (rounded or count data: a zero lag-2 median, or
// more than 2% of the differences tied with their median besides the median itself) takes the
// same ratio of the means of the smallest 80% of the absolute differences instead.
double robust_ar1_rho(std::vector<double> const& data);

// The autocorrelation of a call: a NaN `rho` is estimated from the data as above; any other
// value must be finite and strictly between -1 and 1.
double resolve_ar1_rho(std::vector<double> const& data, double rho);

// Median by selection: the value of rank floor(c/2), averaged with the largest value below it
// when c is even. NaN values order after every number. `values` is reordered.
double median_by_selection(std::vector<double>& values);

}  // namespace qtm_detail
