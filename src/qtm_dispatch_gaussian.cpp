#include "qtm_dispatch.h"
#include "qtm_result.h"
#include "test_gaussian_mean.h"

namespace qtm_detail {

Rcpp::List run_gaussian_mean(QtmOptions const& o) {
  return qtm_impl<GaussianMean>(o.data, o.gamma, o.subtests, o.cost);
}

void procedure_unavailable(char const* name) {
  Rcpp::stop("The procedure for '%s' is not available in this build.", name);
}

}  // namespace qtm_detail
