#include "ar1_rho.h"

#include <Rcpp.h>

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

double robust_ar1_rho(std::vector<double> const& data) {
  const std::size_t n = data.size();
  if (n < 3) fail("AR(1) estimation requires at least 3 observations");
  std::vector<double> d1(n - 1), d2(n - 2);
  for (std::size_t t = 0; t + 1 < n; ++t) d1[t] = std::fabs(data[t + 1] - data[t]);
  for (std::size_t t = 0; t + 2 < n; ++t) d2[t] = std::fabs(data[t + 2] - data[t]);
  const double m1 = median_by_selection(d1);
  const double m2 = median_by_selection(d2);
  if (!is_finite(m1) || !is_finite(m2) || m1 <= 0.0) {
    fail("Cannot estimate AR(1) correlation from constant or non-finite data");
  }
  // lag-2 differences of a stationary AR(1) series have 1 + rho times the lag-1 variance
  const double rho = m2 * m2 / (m1 * m1) - 1.0;
  if (rho >= 0.999) return 0.999;
  return std::max(rho, -0.999);
}

double resolve_ar1_rho(std::vector<double> const& data, double rho) {
  if (std::isnan(rho)) return robust_ar1_rho(data);
  if (!is_finite(rho) || std::fabs(rho) >= 1.0) {
    fail("rho must be finite and strictly between -1 and 1");
  }
  return rho;
}

}  // namespace qtm_detail

// Robust AR(1) autocorrelation estimate of a series.
// [[Rcpp::export]]
double AR1_rho(std::vector<double> data) {
  return qtm_detail::robust_ar1_rho(data);
}
