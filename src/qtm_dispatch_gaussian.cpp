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

void procedure_unavailable(char const* name) {
  Rcpp::stop("The procedure for '%s' is not available in this build.", name);
}

}  // namespace qtm_detail
