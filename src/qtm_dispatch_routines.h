#pragma once

#include <Rcpp.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "qtm_rule.h"
#include "segment_cost.h"

namespace qtm_detail {

// The options of a QTM call as R gives them, before the front end validates them. A field that
// the named list of QTM_options leaves out keeps the default written here, which is that of the
// R function qtm().
struct QtmCall {
  double gamma = NA_REAL;
  std::string test = "gaussian_mean";
  std::string subtests = "both";
  double sigma2 = NA_REAL;
  double rho = NA_REAL;  // NA: estimated where a test or the cost needs it
  bool ar1_profile = false;
  double quantile = 0.25;
  std::string cost = "auto";
  int r_min = 1;
  double r_min_frac = 0.0;
  double calib_a = NA_REAL;  // NA: the constant's default
  double calib_b = NA_REAL;
  double calib_c = NA_REAL;
  int min_length = 1;
  bool literal = false;  // the candidate program (or the scans' queue) whatever the input
};

// Calls visit(name, field) for every field of a QtmCall: the one list of the options' names,
// which the reader below goes through and a new field joins with one line.
template <class Call, class Visit>
void visit_qtm_call(Call& call, Visit&& visit) {
  visit("gamma", call.gamma);
  visit("test", call.test);
  visit("subtests", call.subtests);
  visit("sigma2", call.sigma2);
  visit("rho", call.rho);
  visit("ar1_profile", call.ar1_profile);
  visit("quantile", call.quantile);
  visit("cost", call.cost);
  visit("r_min", call.r_min);
  visit("r_min_frac", call.r_min_frac);
  visit("calib_a", call.calib_a);
  visit("calib_b", call.calib_b);
  visit("calib_c", call.calib_c);
  visit("min_length", call.min_length);
  visit("literal", call.literal);
}

// The named list `options` read into a QtmCall, each element converted as Rcpp converts an
// argument of the field's type (with Rcpp's messages); an element that names no field, or a
// name given twice, stops the call.
inline QtmCall read_qtm_call(SEXP options) {
  QtmCall call;
  if (TYPEOF(options) != VECSXP) Rcpp::stop("'options' must be a named list");
  const R_xlen_t count = Rf_xlength(options);
  if (count == 0) return call;
  SEXP names = Rf_getAttrib(options, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP) Rcpp::stop("'options' must be a named list");
  for (R_xlen_t i = 0; i < count; ++i) {
    char const* const name = CHAR(STRING_ELT(names, i));
    bool found = false;
    visit_qtm_call(call, [&](char const* field, auto& value) {
      if (found || std::strcmp(field, name) != 0) return;
      found = true;
      value = Rcpp::as<std::remove_reference_t<decltype(value)>>(VECTOR_ELT(options, i));
    });
    if (!found) Rcpp::stop("'options' has an element '%s' that names no option of QTM", name);
    for (R_xlen_t j = 0; j < i; ++j) {
      if (std::strcmp(CHAR(STRING_ELT(names, j)), name) == 0) {
        Rcpp::stop("'options' names '%s' twice", name);
      }
    }
  }
  return call;
}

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
  QtmCall const& call;  // the options as given, for a runner that reads one the front end leaves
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
