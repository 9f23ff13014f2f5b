// Bench-only hook, compiled by bench/centring.R with Rcpp::sourceCpp: the centring pass that the
// shift-invariant procedures make before their sums (the running mean and the search for the
// observation nearest it), alone, so that its share of a whole run can be measured.

// [[Rcpp::plugins(cpp17)]]
#include <Rcpp.h>

// bench/centring.R copies this file beside the library's headers before compiling it.
#include "series_centre.h"

// [[Rcpp::export]]
double centring_pass(Rcpp::NumericVector x) {
  return qtm_detail::centring_reference(x.begin(), static_cast<std::size_t>(x.size()));
}
