#include "qtm_dispatch.h"
#include "qtm_result.h"
#include "test_gamma.h"

namespace qtm_detail {

Rcpp::List run_gamma_rate(QtmOptions const& o) {
  return qtm_impl<GammaRate>(o.data, o.gamma, o.subtests, o.cost);
}

Rcpp::List run_gaussian_variance(QtmOptions const& o) {
  return qtm_impl<GaussianVariance>(o.data, o.gamma, o.subtests, o.cost);
}

}  // namespace qtm_detail
