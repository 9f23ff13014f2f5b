#include "qtm_dispatch_routines.h"
#include "qtm_pruned_policy_scale.h"
#include "qtm_result_routines.h"
#include "segment_test_gamma.h"

namespace qtm_detail {

namespace {

// The pruned program where it applies (rules "both" and "right", a finite path of values that are
// not negative, far from overflow), else the literal candidate program.
template <class Program, class Test>
Rcpp::List run_scale(QtmOptions const& o) {
  if (!o.literal && o.rule != QtmRule::kNone && Program::applicable(o.data, o.gamma)) {
    return make_result_list(Program(o.data, o.gamma, o.rule, o.cost).run());
  }
  return qtm_impl_min_length<Test>(o.data, o.gamma, o.rule, o.cost, o.min_length);
}

}  // namespace

Rcpp::List run_gamma_rate(QtmOptions const& o) {
  return run_scale<PrunedRateProgram, GammaRate>(o);
}

Rcpp::List run_gaussian_variance(QtmOptions const& o) {
  return run_scale<PrunedVarianceProgram, GaussianVariance>(o);
}

}  // namespace qtm_detail
