#include "robust_variance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "failure.h"
#include "finite.h"
#include "interrupt.h"

namespace qtm_detail {

double mean_as_r(const double* v, std::size_t n) {
  const long double count = static_cast<long double>(n);
  long double s = 0.0L;
  for (std::size_t i = 0; i < n; ++i) s += v[i];
  if (is_finite(static_cast<double>(s))) {
    s /= count;
  } else {
    // the sum overflowed a double: the quotients, taken in double, may not
    const double count_d = static_cast<double>(n);
    long double t = 0.0L;
    for (std::size_t i = 0; i < n; ++i) t += v[i] / count_d;
    s = t;
  }
  if (is_finite(static_cast<double>(s))) {
    long double t = 0.0L;
    for (std::size_t i = 0; i < n; ++i) t += v[i] - s;
    s += t / count;
  }
  return static_cast<double>(s);
}

namespace {

// Median by selection as R's median() takes it: the value of rank (c+1)/2 for odd c, the mean
// of the values of ranks c/2 and c/2 + 1 for even c. `values` is reordered.
double median_as_r(std::vector<double>& values) {
  const std::size_t c = values.size();
  const std::size_t mid = c / 2;
  std::nth_element(values.begin(), values.begin() + mid, values.end());
  if (c % 2 == 1) return values[mid];
  const double pair[2] = {*std::max_element(values.begin(), values.begin() + mid), values[mid]};
  return mean_as_r(pair, 2);
}

}  // namespace

double robust_noise_variance(const double* x, std::size_t n) {
  if (n < 2) return 1.0;
  const std::size_t m = n - 1;
  std::vector<double> d(m);
  for (std::size_t t = 0; t < m; ++t) d[t] = x[t + 1] - x[t];
  poll_interrupt(m);

  // 1.4826 median|d - median(d)| estimates the standard deviation of a difference; a median
  // that overflowed leaves no finite scale
  std::vector<double> deviation(d);
  const double centre = median_as_r(deviation);
  poll_interrupt(m);
  if (is_finite(centre)) {
    for (std::size_t t = 0; t < m; ++t) deviation[t] = std::fabs(d[t] - centre);
    const double mad = 1.4826 * median_as_r(deviation);
    poll_interrupt(m);
    // a difference has twice the noise variance
    const double scale = mad / std::sqrt(2.0);
    const double s2 = scale * scale;
    if (s2 > 0.0 && is_finite(s2)) return s2;
  }

  bool varies = false;
  for (std::size_t t = 0; t < m; ++t) {
    varies = varies || d[t] != 0.0;
    d[t] = d[t] * d[t];
  }
  const double s2 = mean_as_r(d.data(), m) / 2.0;
  if (s2 > 0.0 && is_finite(s2)) return s2;
  // a series without variation leaves every segmentation unchanged under any scale; one that
  // varies but whose variance over- or underflows has no usable scale, and a stand-in of 1
  // would be a wrong threshold by hundreds of orders of magnitude
  if (varies) fail(kUnrepresentableVariance);
  return 1.0;
}

namespace {

long double long_double_sum(const double* v, std::size_t n) {
  long double s = 0.0L;
  for (std::size_t t = 0; t < n; ++t) s += v[t];
  return s;
}

}  // namespace

double sum_as_r(long double s) {
  if (s > DBL_MAX) return INFINITY;
  if (s < -DBL_MAX) return -INFINITY;
  return static_cast<double>(s);
}

bool has_spike_above(const double* x, std::size_t n, double level) {
  if (n < 3) return false;
  double previous = x[1] - x[0];
  bool previous_big = std::fabs(previous) > level;
  for (std::size_t t = 2; t < n; ++t) {
    const double d = x[t] - x[t - 1];
    const bool big = std::fabs(d) > level;
    if (big && previous_big && d * previous < 0.0) return true;
    previous = d;
    previous_big = big;
  }
  poll_interrupt(n);
  return false;
}

ResidualStats residual_stats(const double* x, std::size_t n, const int* ends, std::size_t k) {
  std::vector<double> r(n);
  long double running = 0.0L;
  double before = 0.0;  // cumsum() at the end of the previous segment
  std::size_t start = 0;
  double shortest = static_cast<double>(n);
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t end = static_cast<std::size_t>(ends[i]);
    for (std::size_t t = start; t < end; ++t) running += x[t];
    const double sum = static_cast<double>(running);
    const double length = static_cast<double>(end - start);
    const double mean = (sum - before) / length;
    for (std::size_t t = start; t < end; ++t) r[t] = x[t] - mean;
    shortest = std::min(shortest, length);
    before = sum;
    start = end;
  }
  poll_interrupt(n);
  // squares, fourth powers and lag-1 products, each rounded to a double and summed from a
  // vector of them, as R sums them (a sum beside other arithmetic in one loop would be spilled
  // to memory at every step)
  std::vector<double> terms(n);
  for (std::size_t t = 0; t < n; ++t) terms[t] = r[t] * r[t];
  const double ss = sum_as_r(long_double_sum(terms.data(), n));
  for (std::size_t t = 0; t < n; ++t) terms[t] = terms[t] * terms[t];
  const double fourth = sum_as_r(long_double_sum(terms.data(), n));
  for (std::size_t t = 0; t + 1 < n; ++t) terms[t] = r[t + 1] * r[t];
  const double lag = sum_as_r(long_double_sum(terms.data(), n == 0 ? 0 : n - 1));
  poll_interrupt(3 * n);
  ResidualStats stats{0.0, 0.0, ss, shortest};
  if (!(stats.ss > 0.0)) return stats;
  if (n >= 3) stats.acf1 = lag / stats.ss;
  if (n >= 4) stats.kurtosis = static_cast<double>(n) * fourth / (stats.ss * stats.ss) - 3.0;
  return stats;
}

}  // namespace qtm_detail
