#include "qtm_dispatch_routines.h"
#include "qtm_pruned_policy_ar1.h"
#include "qtm_result_routines.h"
#include "segment_test_ar1.h"
#include "series_centre.h"

namespace qtm_detail {

namespace {

// The AR(1) mean-change statistics do not depend on the offset (residuals shift by a constant):
// the tests see the centred series.

// The pruned program where it applies (rules "both" and "right"), else the literal candidate
// program with one test per candidate built from the coefficient and variance of the call.
template <class Test, bool kProfile, class... Args>
Rcpp::List run_pruned_or_literal(QtmOptions const& o, Args&... args) {
  using Program = PrunedAR1Program<Test, kProfile>;
  const std::vector<double> centred = centred_series(o.data);
  if (!o.literal && Program::applicable(centred, o.gamma, o.rule, o.rho, o.sigma2)) {
    return make_result_list(
        Program(centred, o.gamma, o.rule, o.cost, o.rho, o.sigma2).run(o.min_length));
  }
  return qtm_impl_min_length<Test>(centred, o.gamma, o.rule, o.cost, o.min_length, args...);
}

Rcpp::List run_exact(QtmOptions const& o, bool const profile) {
  double rho = o.rho, sigma2 = o.sigma2;
  if (profile) return run_pruned_or_literal<AR1ExactMeanChange, true>(o, rho, sigma2, profile);
  return run_pruned_or_literal<AR1ExactMeanChange, false>(o, rho, sigma2, profile);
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
  return run_pruned_or_literal<AR1FocusMeanChange, false>(o, rho, sigma2);
}

}  // namespace qtm_detail
