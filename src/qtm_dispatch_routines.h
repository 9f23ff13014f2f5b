#pragma once

#include <Rcpp.h>

#include <string>
#include <vector>

#include "qtm_rule.h"
#include "segment_cost.h"

namespace qtm_detail {

// Everything a QTM procedure may need, validated and derived by the front end.
struct QtmOptions {
  std::vector<double> const& data;
  double gamma;
  QtmRule rule;  // the multiscale subtests run the rule "both"
  double sigma2;
  double rho;  // the coefficient used (given or estimated); only meaningful for AR(1) paths
  bool ar1_profile;
  double quantile;
  int r_min;
  double r_min_frac;
  double calib_a;  // calibration constants with NA already replaced by their defaults
  double calib_b;
  double calib_c;
  SegmentCost const& cost;
  bool literal;  // the candidate program (or the scans' queue) even where a pruned engine applies
  ScaleCost const* scale_cost;    // the scale tests' own cost when chosen, else nullptr
  unsigned long long min_length;  // no segment is shorter
};

using QtmRunner = Rcpp::List (*)(QtmOptions const&);

// One runner per row of the dispatch table; each family of tests defines its own in the file
// qtm_dispatch_<family>_routines.cpp.
Rcpp::List run_gaussian_mean(QtmOptions const& o);

Rcpp::List run_verzelen(QtmOptions const& o);
Rcpp::List run_both_correction(QtmOptions const& o);
Rcpp::List run_both_empirical(QtmOptions const& o);

Rcpp::List run_both_msl(QtmOptions const& o);
Rcpp::List run_both_ms_refined(QtmOptions const& o);
Rcpp::List run_both_focus_lil(QtmOptions const& o);
Rcpp::List run_both_rmin(QtmOptions const& o);
Rcpp::List run_both_calibrated(QtmOptions const& o);
Rcpp::List run_both_lengthonly(QtmOptions const& o);
Rcpp::List run_both_mosum_sqrt(QtmOptions const& o);
Rcpp::List run_both_mosum(QtmOptions const& o);
Rcpp::List run_both_mosum_adaptive(QtmOptions const& o);

Rcpp::List run_gamma_rate(QtmOptions const& o);
Rcpp::List run_gaussian_variance(QtmOptions const& o);

Rcpp::List run_quantile(QtmOptions const& o);
Rcpp::List run_quantile_exact(QtmOptions const& o);
Rcpp::List run_var_cost(QtmOptions const& o);
Rcpp::List run_wilcoxon_cost(QtmOptions const& o);
Rcpp::List run_median_mood_cost(QtmOptions const& o);

Rcpp::List run_ar1(QtmOptions const& o);
Rcpp::List run_ar1_profile(QtmOptions const& o);
Rcpp::List run_ar1_focus(QtmOptions const& o);

}  // namespace qtm_detail
