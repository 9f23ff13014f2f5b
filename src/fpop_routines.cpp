#include <Rcpp.h>

#include <cstddef>

#include "classical_result_routines.h"
#include "finite.h"
#include "fpop.h"

// The optimum of OP found by functional pruning, with the starts still live after the last
// observation (newest first) and the number of starts examined at each step. The observations
// are read in place.
// [[Rcpp::export]]
Rcpp::List FPOP(Rcpp::NumericVector data, double beta) {
  const double* x = data.begin();
  qtm_detail::check_finite_observations(x, x + data.size());
  if (!qtm_detail::is_finite(beta)) Rcpp::stop("'beta' must be a finite number.");
  return pruned_segmentation_list(
      qtm_detail::functional_pruning(x, static_cast<std::size_t>(data.size()), beta));
}
