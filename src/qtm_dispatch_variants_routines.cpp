#include <string>
#include <utility>
#include <vector>

#include "qtm_dispatch_routines.h"
#include "qtm_pruned_policy_mean_variants.h"
#include "qtm_pruned_policy_mosum_sqrt.h"
#include "qtm_pruned_policy_multiscale.h"
#include "qtm_result_routines.h"
#include "segment_test_gaussian_mean_variants.h"
#include "series_centre.h"

namespace qtm_detail {

namespace {

unsigned long long series_length(QtmOptions const& o) {
  return o.data.size();
}

// Variants whose statistic is the largest split gain against a limit of the segment length run
// on the pruned program.
template <class Test, class Limit, class... Args>
Rcpp::List run_pruned_variant(QtmOptions const& o, Limit limit, Args&&... args) {
  const std::vector<double> x = centred_series(o.data);
  if (!o.literal && PrunedProgram<Test, Limit>::applicable(x, o.gamma)) {
    return make_result_list(
        PrunedProgram<Test, Limit>(x, o.gamma, QtmRule::kBoth, o.cost, limit).run(o.min_length));
  }
  return qtm_impl_min_length<Test>(x, o.gamma, QtmRule::kBoth, o.cost, o.min_length,
                                   std::forward<Args>(args)...);
}

// Multiscale variants whose statistic is bounded by a function of the largest split gain and the
// length run on the pruned program with a judge for the candidates its bounds leave.
template <class Kind, class Test, class... Args>
Rcpp::List run_multiscale_variant(QtmOptions const& o, typename Kind::Params params,
                                  Args&&... args) {
  const std::vector<double> x = centred_series(o.data);
  if (!o.literal && pruned_multiscale_applicable(x, o.gamma, o.sigma2)) {
    return make_result_list(pruned_multiscale_tables<Kind>(x, params, o.gamma, o.cost, 0.0, 1.0,
                                                           nullptr, 0.0, 0.0, o.min_length));
  }
  return qtm_impl_min_length<Test>(x, o.gamma, QtmRule::kBoth, o.cost, o.min_length,
                                   std::forward<Args>(args)...);
}

}  // namespace

Rcpp::List run_both_msl(QtmOptions const& o) {
  return run_multiscale_variant<MslKind, GaussianMeanMSL>(o, MslPenalty{o.sigma2}, o.sigma2);
}

// scale weight 1.0 and length weight 0.5
Rcpp::List run_both_ms_refined(QtmOptions const& o) {
  return run_multiscale_variant<MsFamilyKind, GaussianMeanMSFamily>(
      o, MsFamilyPenalty{o.sigma2, series_length(o), 1.0, 0.5}, o.sigma2, series_length(o), 1.0,
      0.5);
}

Rcpp::List run_both_focus_lil(QtmOptions const& o) {
  return run_pruned_variant<GaussianMeanFocusLIL>(o, FocusLilGainLimit{{}, o.gamma, o.sigma2},
                                                  o.sigma2);
}

Rcpp::List run_both_rmin(QtmOptions const& o) {
  const auto r_min = static_cast<unsigned long long>(o.r_min);
  return run_multiscale_variant<RMinKind, GaussianMeanRMin>(
      o, RMinKind::Params{o.sigma2, r_min, o.r_min_frac}, o.sigma2, r_min, o.r_min_frac);
}

Rcpp::List run_both_calibrated(QtmOptions const& o) {
  return run_pruned_variant<GaussianMeanBothCalibrated>(
      o, CalibratedGainLimit{{}, o.gamma, o.sigma2, o.calib_a, o.calib_b, o.calib_c}, o.sigma2,
      o.calib_a, o.calib_b, o.calib_c);
}

Rcpp::List run_both_lengthonly(QtmOptions const& o) {
  const double n = static_cast<double>(series_length(o));
  return run_pruned_variant<GaussianMeanLengthOnly>(
      o, LengthOnlyGainLimit{{}, o.gamma, o.sigma2, n}, o.sigma2, n);
}

// the level alpha of the critical value stays at its default 0.01
Rcpp::List run_both_mosum_sqrt(QtmOptions const& o) {
  const std::vector<double> x = centred_series(o.data);
  if (!o.literal && PrunedMosumSqrtProgram::applicable(x, o.gamma, o.sigma2)) {
    return make_result_list(PrunedMosumSqrtProgram(x, o.gamma, o.cost, o.sigma2).run(o.min_length));
  }
  return qtm_impl_min_length<GaussianMeanMosumSqrt>(x, o.gamma, QtmRule::kBoth, o.cost,
                                                    o.min_length, o.sigma2);
}

Rcpp::List run_both_mosum(QtmOptions const& o) {
  return run_multiscale_variant<MosumKind, GaussianMeanMosum>(o, MosumKind::Params{o.sigma2},
                                                              o.sigma2);
}

Rcpp::List run_both_mosum_adaptive(QtmOptions const& o) {
  return run_multiscale_variant<MosumAdaptiveKind, GaussianMeanMosumAdaptive>(
      o, MosumAdaptiveKind::Params{o.sigma2}, o.sigma2);
}

}  // namespace qtm_detail
