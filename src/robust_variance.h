#pragma once

#include <cstddef>

namespace qtm_detail {

// Robust noise variance of a series with changes in mean: (mad(d) / sqrt(2))^2 over the first
// differences d[t] = x[t+1] - x[t], with mad = 1.4826 median|d - median(d)|; the mean square of
// the differences over 2 when that is zero or not finite; 1 when the series does not vary (or
// n < 2), and an error (kUnrepresentableVariance) when it varies but that too is zero or not
// finite. The
// arithmetic is R's own to the last bit: medians of even counts and means are taken in long
// double with R's correction pass. A median of the differences that overflows to an infinity
// (or to NaN, the mean of -Inf and Inf) gives no scale either, so the mean square is used.
// Polls for interrupts between its passes over the series.
double robust_noise_variance(const double* x, std::size_t n);

inline constexpr const char* kUnrepresentableVariance =
    "The noise variance of the data is outside the range of doubles: rescale the data or give "
    "'sigma2'.";

// R's mean() of a vector of doubles: the long double sum divided by the count (the sum of the
// quotients when the sum overflows a double), then corrected by the mean residual.
double mean_as_r(const double* v, std::size_t n);

}  // namespace qtm_detail
