#include "qtm_dispatch.h"
#include "qtm_pruned_program.h"
#include "qtm_result.h"
#include "test_gaussian_mean.h"

namespace qtm_detail {

Rcpp::List run_gaussian_mean(QtmOptions const& o) {
  // The test sees the series minus its mean, so that its sums (and the pruned program's
  // rounding allowances) stay on the scale of the variation, not of the offset.
  std::vector<double> centred = o.data;
  double mean = 0.0;
  double k = 0.0;
  for (double v : centred) mean += (v - mean) / ++k;
  for (double& v : centred) v -= mean;
  if (o.subtests != "none" && PrunedMeanProgram::applicable(centred, o.gamma)) {
    return make_result_list(PrunedMeanProgram(centred, o.gamma, o.subtests, o.cost).run());
  }
  return qtm_impl<GaussianMean>(centred, o.gamma, o.subtests, o.cost);
}

void procedure_unavailable(char const* name) {
  Rcpp::stop("The procedure for '%s' is not available in this build.", name);
}

}  // namespace qtm_detail
