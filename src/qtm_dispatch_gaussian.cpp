#include "qtm_dispatch.h"
#include "qtm_pruned_program.h"
#include "qtm_result.h"
#include "series_centre.h"
#include "test_gaussian_mean.h"

namespace qtm_detail {

Rcpp::List run_gaussian_mean(QtmOptions const& o) {
  // the pruned program's rounding allowances scale with the sums of the values the test sees
  const std::vector<double> centred = centred_series(o.data);
  if (o.subtests != "none" && PrunedMeanProgram::applicable(centred, o.gamma)) {
    return make_result_list(PrunedMeanProgram(centred, o.gamma, o.subtests, o.cost).run());
  }
  return qtm_impl<GaussianMean>(centred, o.gamma, o.subtests, o.cost);
}

}  // namespace qtm_detail
