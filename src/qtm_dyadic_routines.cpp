#include <Rcpp.h>

#include <vector>

#include "finite.h"
#include "qtm_result_routines.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean_dyadic.h"
#include "series_centre.h"

namespace {

// The candidate dynamic program under the rule "both" with one Gaussian mean threshold per dyadic
// length band: a segment of m observations is judged against the threshold of the band of m. No
// segment is shorter than min_length.
Rcpp::List both_dyadic(std::vector<double> const& data, Rcpp::NumericVector gamma, int min_length) {
  if (data.empty()) Rcpp::stop("'data' must contain at least one observation.");
  if (min_length < 1) Rcpp::stop("'min_length' must be a single whole number of at least 1");
  if (!qtm_detail::all_finite(data)) Rcpp::stop("'data' must contain only finite observations.");
  unsigned long long n = data.size();
  if (static_cast<unsigned long long>(gamma.size()) != qtm_detail::dyadic_band_count(n)) {
    Rcpp::stop("'gamma' must contain one value per dyadic length band.");
  }
  for (double g : gamma) {
    if (!qtm_detail::is_finite(g) || !(g > 0.0)) {
      Rcpp::stop("'gamma' values must be finite and positive.");
    }
  }
  std::vector<double> band_gamma(gamma.begin(), gamma.end());
  const qtm_detail::SegmentCost cost(data, 0, 0.0);
  // every candidate's test gets its own copy of the band thresholds and the series length
  // the split gains do not depend on the offset: the tests see the centred series
  return qtm_detail::qtm_impl_min_length<GaussianMeanDyadic>(
      qtm_detail::centred_series(data), band_gamma[0], qtm_detail::QtmRule::kBoth, cost,
      static_cast<unsigned long long>(min_length), band_gamma, n);
}

}  // namespace

// [[Rcpp::export]]
Rcpp::List QTM_both_dyadic(std::vector<double> data, Rcpp::NumericVector gamma) {
  return both_dyadic(data, gamma, 1);
}

// The same with no segment shorter than min_length.
// [[Rcpp::export]]
Rcpp::List QTM_both_dyadic_min_length(std::vector<double> data, Rcpp::NumericVector gamma,
                                      int min_length) {
  return both_dyadic(data, gamma, min_length);
}
