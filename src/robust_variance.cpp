#include "robust_variance.h"

#include <algorithm>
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

}  // namespace qtm_detail
