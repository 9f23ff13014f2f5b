#include <Rcpp.h>

#include <cstddef>

#include "finite.h"
#include "robust_variance.h"

// Robust noise variance of a series, read in place (see robust_variance.h). A non-finite
// observation is refused: NaN has no place in the order the medians select from.
// [[Rcpp::export(rng = false)]]
double robust_noise_variance(Rcpp::NumericVector data) {
  const double* x = data.begin();
  const std::size_t n = static_cast<std::size_t>(data.size());
  qtm_detail::check_finite_observations(x, x + n);
  return qtm_detail::robust_noise_variance(x, n);
}
