#include "qtm_dispatch_routines.h"
#include "qtm_pruned_policy_scale.h"
#include "qtm_result_routines.h"
#include "segment_test_gamma.h"

namespace qtm_detail {

namespace {

// The pruned program where it applies (rules "both" and "right", a finite path of values that are
// not negative, far from overflow), else the literal candidate program.
template <class Program, class Test, class Cost>
Rcpp::List run_scale(QtmOptions const& o, Cost const& cost) {
  if (!o.literal && o.rule != QtmRule::kNone && Program::applicable(o.data, o.gamma)) {
    return make_result_list(Program(o.data, o.gamma, o.rule, cost).run(o.min_length));
  }
  return qtm_impl_min_length<Test>(o.data, o.gamma, o.rule, cost, o.min_length);
}

}  // namespace

// The cost is chosen once here, so each program runs with one concrete cost type.
Rcpp::List run_gamma_rate(QtmOptions const& o) {
  if (o.scale_cost != nullptr) {
    return run_scale<PrunedRateLikelihoodProgram, GammaRate>(o, *o.scale_cost);
  }
  return run_scale<PrunedRateProgram, GammaRate>(o, o.cost);
}

Rcpp::List run_gaussian_variance(QtmOptions const& o) {
  if (o.scale_cost != nullptr) {
    return run_scale<PrunedVarianceLikelihoodProgram, GaussianVariance>(o, *o.scale_cost);
  }
  return run_scale<PrunedVarianceProgram, GaussianVariance>(o, o.cost);
}

}  // namespace qtm_detail
