#include "qtm_dispatch_routines.h"
#include "qtm_pruned_policy_split_gain.h"
#include "qtm_result_routines.h"
#include "segment_test_gaussian_mean.h"
#include "series_centre.h"

namespace qtm_detail {

Rcpp::List run_gaussian_mean(QtmOptions const& o) {
  // the pruned program's rounding allowances scale with the sums of the values the test sees
  const std::vector<double> centred = centred_series(o.data);
  if (!o.literal && o.rule != QtmRule::kNone && PrunedMeanProgram::applicable(centred, o.gamma)) {
    return make_result_list(PrunedMeanProgram(centred, o.gamma, o.rule, o.cost).run(o.min_length));
  }
  return qtm_impl_min_length<GaussianMean>(centred, o.gamma, o.rule, o.cost, o.min_length);
}

}  // namespace qtm_detail
