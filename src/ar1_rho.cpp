#include "ar1_rho.h"

#include <algorithm>
#include <cmath>

#include "failure.h"
#include "finite.h"

namespace qtm_detail {

namespace {

// Strict weak order with NaN after every number, so that selection is well defined.
bool nan_last_less(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

}  // namespace

double median_by_selection(std::vector<double>& values) {
  const std::size_t c = values.size();
  const std::size_t mid = c / 2;
  std::nth_element(values.begin(), values.begin() + mid, values.end(), nan_last_less);
  const double upper = values[mid];
  if (c % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + mid, nan_last_less);
  return (upper + lower) * 0.5;
}

namespace {

// Smallest count of differences at which ties describe the data's lattice rather than the few
// values a short series happens to take.
constexpr std::size_t kLatticeMinimum = 10;

// A median shared by more than this share of the differences sits on a lattice. Gaussian
// differences rounded to a step h share their median in about h * 0.5 / sd of the cases, and the
// median then moves by up to h / 2, which moves rho by up to about 2 (1 + rho) h / (2 median): a
// step of a tenth of the noise already shifts rho by 0.1 to 0.2 (measured: 0.27 for 0.5 on data
// with one decimal and unit noise), while the trimmed means average the lattice out.
constexpr double kLatticeTies = 0.02;

// Share of `values` equal to `value` up to rounding, besides the one value that the median of an
// odd count is itself: differences of decimal data are sums of values that binary cannot hold
// exactly, so 0.7 - 0.1 and 0.9 - 0.3 differ in the last bits. Continuous data have no such ties
// at any length; a lattice has many.
double tied_share(std::vector<double> const& values, double value) {
  const double tolerance = 1e-9 * std::fabs(value);
  const auto tied = std::count_if(values.begin(), values.end(),
                                  [&](double v) { return std::fabs(v - value) <= tolerance; });
  const auto others = tied > 0 ? tied - 1 : 0;
  return static_cast<double>(others) / static_cast<double>(values.size());
}

// Mean of the smallest ceil(0.8 c) values: a scale that averages over a lattice and leaves the
// largest differences, those across a change, out. `values` is reordered.
double lower_trimmed_mean(std::vector<double>& values) {
  const std::size_t kept = (values.size() * 4 + 4) / 5;
  std::nth_element(values.begin(), values.begin() + (kept - 1), values.end());
  double sum = 0.0;
  for (std::size_t i = 0; i < kept; ++i) sum += values[i] / static_cast<double>(kept);
  return sum;
}

// rho = (s2 / s1)^2 - 1 for scales s1, s2 of the lag-1 and lag-2 differences; the ratio is
// formed first so that neither square under- nor overflows.
double rho_from_scales(double s1, double s2) {
  const double ratio = s2 / s1;
  return ratio * ratio - 1.0;
}

double clip_rho(double rho) {
  return std::min(std::max(rho, -kAr1RhoBound), kAr1RhoBound);
}

}  // namespace

double robust_ar1_rho(std::vector<double> const& data) {
  const std::size_t n = data.size();
  if (n < 3) fail("AR(1) estimation requires at least 3 observations");
  std::vector<double> d1(n - 1), d2(n - 2);
  for (std::size_t t = 0; t + 1 < n; ++t) d1[t] = std::fabs(data[t + 1] - data[t]);
  for (std::size_t t = 0; t + 2 < n; ++t) d2[t] = std::fabs(data[t + 2] - data[t]);
  std::vector<double> d1_sorted = d1, d2_sorted = d2;
  const double m1 = median_by_selection(d1_sorted);
  const double m2 = median_by_selection(d2_sorted);
  if (!is_finite(m1) || !is_finite(m2)) {
    fail("Cannot estimate AR(1) correlation from constant or non-finite data");
  }
  // lag-2 differences of a stationary AR(1) series have 1 + rho times the lag-1 variance
  const double median_rho = m1 > 0.0 ? rho_from_scales(m1, m2) : NAN;
  // On rounded or count data the medians fall on the lattice: a zero median, or a median shared
  // by many differences, says more about the rounding than about rho. The trimmed means average
  // over the lattice instead.
  const bool lattice =
      n - 1 >= kLatticeMinimum &&
      (m2 <= 0.0 || tied_share(d1, m1) > kLatticeTies || tied_share(d2, m2) > kLatticeTies);
  if (m1 > 0.0 && !lattice) return clip_rho(median_rho);
  const double s1 = lower_trimmed_mean(d1);
  const double s2 = lower_trimmed_mean(d2);
  if (!(s1 > 0.0)) fail("Cannot estimate AR(1) correlation from constant or non-finite data");
  const double rho = rho_from_scales(s1, s2);
  if (!is_finite(rho)) fail("Cannot estimate AR(1) correlation from constant or non-finite data");
  return clip_rho(rho);
}

double resolve_ar1_rho(std::vector<double> const& data, double rho) {
  if (std::isnan(rho)) return robust_ar1_rho(data);
  if (!is_finite(rho) || std::fabs(rho) >= 1.0) {
    fail("rho must be finite and strictly between -1 and 1");
  }
  return rho;
}

}  // namespace qtm_detail
