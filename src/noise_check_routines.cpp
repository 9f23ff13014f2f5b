#include <Rcpp.h>

#include <cstddef>

#include "failure.h"
#include "robust_variance.h"

// The statistics the default noise model's checks decide on, each in one pass over the series
// (see robust_variance.h); the decisions stay with the R layer.

// Whether a point of `data` lies above or below both its neighbours by more than `level`.
// [[Rcpp::export(rng = false)]]
bool noise_spike_check(Rcpp::NumericVector data, double level) {
  return qtm_detail::has_spike_above(data.begin(), static_cast<std::size_t>(data.size()), level);
}

// Lag-1 autocorrelation, excess kurtosis and sum of squares of the residuals of `data` about the
// means of the segments ending at `ends`, and the shortest segment's length.
// [[Rcpp::export(rng = false)]]
Rcpp::List noise_residual_stats(Rcpp::NumericVector data, Rcpp::IntegerVector ends) {
  const std::size_t n = static_cast<std::size_t>(data.size());
  const std::size_t k = static_cast<std::size_t>(ends.size());
  int previous = 0;
  for (std::size_t i = 0; i < k; ++i) {
    if (ends[i] == NA_INTEGER || ends[i] <= previous) {
      qtm_detail::fail("ends must increase from 1");
    }
    previous = ends[i];
  }
  if (n == 0 || static_cast<std::size_t>(previous) != n) {
    qtm_detail::fail("ends must end at the length of data");
  }
  const qtm_detail::ResidualStats s = qtm_detail::residual_stats(data.begin(), n, ends.begin(), k);
  return Rcpp::List::create(Rcpp::Named("acf1") = s.acf1, Rcpp::Named("kurtosis") = s.kurtosis,
                            Rcpp::Named("ss") = s.ss, Rcpp::Named("shortest") = s.shortest);
}
