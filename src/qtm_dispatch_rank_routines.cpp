#include "qtm_dispatch_routines.h"
#include "qtm_pruned_policy_quantile.h"
#include "qtm_pruned_policy_rank.h"
#include "qtm_pruned_policy_variance_cost.h"
#include "qtm_result_routines.h"
#include "segment_test_quantile.h"
#include "segment_test_rank.h"
#include "segment_test_variance_cost.h"

namespace qtm_detail {

Rcpp::List run_quantile(QtmOptions const& o) {
  double quantile = o.quantile;
  return qtm_impl_min_length<QuantileCost>(o.data, o.gamma, o.rule, o.cost, o.min_length, quantile);
}

Rcpp::List run_quantile_exact(QtmOptions const& o) {
  double quantile = o.quantile;
  if (!o.literal && o.rule != QtmRule::kNone &&
      PrunedQuantileExactProgram::applicable(o.data, quantile)) {
    return make_result_list(
        PrunedQuantileExactProgram(o.data, o.gamma, o.rule, o.cost, quantile).run(o.min_length));
  }
  return qtm_impl_min_length<QuantileCostExact>(o.data, o.gamma, o.rule, o.cost, o.min_length,
                                                quantile);
}

Rcpp::List run_var_cost(QtmOptions const& o) {
  if (!o.literal && o.rule != QtmRule::kNone &&
      PrunedVarianceCostProgram::applicable(o.data, o.gamma)) {
    return make_result_list(
        PrunedVarianceCostProgram(o.data, o.gamma, o.rule, o.cost).run(o.min_length));
  }
  return qtm_impl_min_length<VarianceCost>(o.data, o.gamma, o.rule, o.cost, o.min_length);
}

// The pruned program under "both" and "right", else the literal candidate program.
Rcpp::List run_wilcoxon_cost(QtmOptions const& o) {
  if (!o.literal && o.rule != QtmRule::kNone && PrunedWilcoxonProgram::applicable(o.data)) {
    return make_result_list(
        PrunedWilcoxonProgram(o.data, o.gamma, o.rule, o.cost).run(o.min_length));
  }
  return qtm_impl_min_length<WilcoxonCost>(o.data, o.gamma, o.rule, o.cost, o.min_length);
}

Rcpp::List run_median_mood_cost(QtmOptions const& o) {
  return qtm_impl_min_length<MedianMoodCost>(o.data, o.gamma, o.rule, o.cost, o.min_length);
}

}  // namespace qtm_detail
