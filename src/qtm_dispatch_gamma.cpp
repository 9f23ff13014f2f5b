#include "qtm_dispatch.h"
#include "qtm_pruned_likelihood.h"
#include "qtm_result.h"
#include "test_gamma.h"

namespace qtm_detail {

namespace {

// The pruned program where it applies (rules "both" and "right", a positive finite path far from
// overflow), else the literal candidate program.
template <class Program, class Test>
Rcpp::List run_scale(QtmOptions const& o) {
  if (o.subtests != "none" && Program::applicable(o.data, o.gamma)) {
    return make_result_list(Program(o.data, o.gamma, o.subtests, o.cost).run());
  }
  return qtm_impl<Test>(o.data, o.gamma, o.subtests, o.cost);
}

}  // namespace

Rcpp::List run_gamma_rate(QtmOptions const& o) {
  return run_scale<PrunedRateProgram, GammaRate>(o);
}

// The squares of Gaussian data crowd near zero, and a right part of tiny squares makes the
// pruned program's rounding allowance so wide that from about 10^4 observations most decisions
// fall to its exact and literal stages, slower than the literal program itself. Until the
// allowance is taken per range, the variance test keeps the literal program; the pruned variance
// program stays under the unit tests.
Rcpp::List run_gaussian_variance(QtmOptions const& o) {
  return qtm_impl<GaussianVariance>(o.data, o.gamma, o.subtests, o.cost);
}

}  // namespace qtm_detail
