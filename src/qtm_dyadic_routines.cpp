#include <Rcpp.h>

#include <vector>

#include "finite.h"
#include "qtm_pruned_policy_dyadic.h"
#include "qtm_result_routines.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean_dyadic.h"
#include "series_centre.h"

namespace {

// The candidate dynamic program under the rule "both" with one Gaussian mean threshold per dyadic
// length band: a segment of m observations is judged against the threshold of the band of m. No
// segment is shorter than min_length. The pruned program runs where it applies, unless
// `literal`; the candidate program is its reference.
Rcpp::List both_dyadic(std::vector<double> const& data, Rcpp::NumericVector gamma, int min_length,
                       bool literal) {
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
  // the split gains do not depend on the offset: the tests see the centred series
  const std::vector<double> centred = qtm_detail::centred_series(data);
  if (!literal && qtm_detail::PrunedDyadicProgram::applicable(centred, band_gamma)) {
    return qtm_detail::make_result_list(qtm_detail::PrunedDyadicProgram(centred, band_gamma, cost)
                                            .run(static_cast<unsigned long long>(min_length)));
  }
  // every candidate's test gets its own copy of the band thresholds and the series length
  return qtm_detail::qtm_impl_min_length<qtm_detail::GaussianMeanDyadic>(
      centred, band_gamma[0], qtm_detail::QtmRule::kBoth, cost,
      static_cast<unsigned long long>(min_length), band_gamma, n);
}

}  // namespace

// [[Rcpp::export]]
Rcpp::List QTM_both_dyadic(std::vector<double> data, Rcpp::NumericVector gamma) {
  return both_dyadic(data, gamma, 1, false);
}

// The same with no segment shorter than min_length.
// [[Rcpp::export]]
Rcpp::List QTM_both_dyadic_min_length(std::vector<double> data, Rcpp::NumericVector gamma,
                                      int min_length) {
  return both_dyadic(data, gamma, min_length, false);
}

// The same on the candidate program whatever the input: the reference of the pruned one.
// [[Rcpp::export]]
Rcpp::List QTM_both_dyadic_literal(std::vector<double> data, Rcpp::NumericVector gamma,
                                   int min_length) {
  return both_dyadic(data, gamma, min_length, true);
}
