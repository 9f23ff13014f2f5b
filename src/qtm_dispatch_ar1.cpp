#include "qtm_dispatch.h"
#include "qtm_result.h"
#include "series_centre.h"
#include "test_ar1.h"

namespace qtm_detail {

namespace {

// The AR(1) mean-change statistics do not depend on the offset (residuals shift by a constant):
// the tests see the centred series.

// Every candidate gets its own exact test built from the coefficient and variance of the call.
Rcpp::List run_exact(QtmOptions const& o, bool const profile) {
  double rho = o.rho, sigma2 = o.sigma2;
  return qtm_impl<AR1ExactMeanChange>(centred_series(o.data), o.gamma, o.subtests, o.cost, rho,
                                      sigma2, profile);
}

}  // namespace

Rcpp::List run_ar1(QtmOptions const& o) {
  return run_exact(o, o.ar1_profile);
}

Rcpp::List run_ar1_profile(QtmOptions const& o) {
  return run_exact(o, true);
}

Rcpp::List run_ar1_focus(QtmOptions const& o) {
  double rho = o.rho, sigma2 = o.sigma2;
  return qtm_impl<AR1FocusMeanChange>(centred_series(o.data), o.gamma, o.subtests, o.cost, rho,
                                      sigma2);
}

}  // namespace qtm_detail
