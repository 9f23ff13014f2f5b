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

// R's sum() of doubles: accumulated in long double, an infinity beyond the range of doubles.
double sum_as_r(long double s);

// Whether some inner point of x lies above or below both its neighbours by more than `level`:
// two consecutive differences d[t-1] = x[t] - x[t-1] and d[t] = x[t+1] - x[t] of opposite
// signs, both beyond `level` in absolute value (a step moves one difference, an outlier two).
bool has_spike_above(const double* x, std::size_t n, double level);

// What the noise checks read from the residuals r of x about the means of the segments ending
// at `ends` (1-based, increasing, the last n): the lag-1 autocorrelation
// sum r[t] r[t+1] / sum r[t]^2 (0 unless n >= 3), the excess kurtosis
// n sum r^4 / (sum r^2)^2 - 3 (0 unless n >= 4), both 0 when the residuals do not vary; the
// sum of squares; and the length of the shortest segment. The segment means and residuals are
// formed as R forms them from cumsum(), whose running sum is a long double.
struct ResidualStats {
  double acf1;
  double kurtosis;
  double ss;
  double shortest;
};
ResidualStats residual_stats(const double* x, std::size_t n, const int* ends, std::size_t k);

}  // namespace qtm_detail
