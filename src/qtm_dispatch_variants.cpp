/*
 * Binds each runner to the dynamic program with one Gaussian-mean test type, chosen at compile
 * time. The runners pass the series, gamma, the fixed rule and the cost, followed by the values
 * particular to the test, which begin with sigma2. These are positional, so their order matters.
 */
#include <string>

#include "qtm_dispatch.h"
#include "qtm_result.h"
#include "test_gaussian_mean_variants.h"

namespace qtm_detail {

namespace {

// Every Gaussian-mean variant judges all sub-segments of a segment: rule "both".
std::string const& both_rule() {
  // A function-local static is built on the first call and lives on, so the returned reference
  // stays valid after the call.
  static std::string const rule = "both";
  return rule;
}

unsigned long long series_length(QtmOptions const& o) {
  return o.data.size();
}

}  // namespace

Rcpp::List run_both_msl(QtmOptions const& o) {
  return qtm_impl<GaussianMeanMSL>(o.data, o.gamma, both_rule(), o.cost, o.sigma2);
}

// scale weight 1.0 and length weight 0.5
Rcpp::List run_both_ms_refined(QtmOptions const& o) {
  return qtm_impl<GaussianMeanMSFamily>(o.data, o.gamma, both_rule(), o.cost, o.sigma2,
                                        series_length(o), 1.0, 0.5);
}

Rcpp::List run_both_focus_lil(QtmOptions const& o) {
  return qtm_impl<GaussianMeanFocusLIL>(o.data, o.gamma, both_rule(), o.cost, o.sigma2);
}

// r_min arrives as a signed int; QTM has refused values below one for this subtest, so the cast
// cannot wrap to a huge count.
Rcpp::List run_both_rmin(QtmOptions const& o) {
  return qtm_impl<GaussianMeanRMin>(o.data, o.gamma, both_rule(), o.cost, o.sigma2,
                                    static_cast<unsigned long long>(o.r_min), o.r_min_frac);
}

// QTM has already put the defaults in place of NaN calibration values.
Rcpp::List run_both_calibrated(QtmOptions const& o) {
  return qtm_impl<GaussianMeanBothCalibrated>(o.data, o.gamma, both_rule(), o.cost, o.sigma2,
                                              o.calib_a, o.calib_b, o.calib_c);
}

Rcpp::List run_both_lengthonly(QtmOptions const& o) {
  return qtm_impl<GaussianMeanLengthOnly>(o.data, o.gamma, both_rule(), o.cost, o.sigma2,
                                          static_cast<double>(series_length(o)));
}

// the level alpha of the critical value stays at its default 0.01
Rcpp::List run_both_mosum_sqrt(QtmOptions const& o) {
  return qtm_impl<GaussianMeanMosumSqrt>(o.data, o.gamma, both_rule(), o.cost, o.sigma2);
}

Rcpp::List run_both_mosum(QtmOptions const& o) {
  return qtm_impl<GaussianMeanMosum>(o.data, o.gamma, both_rule(), o.cost, o.sigma2);
}

Rcpp::List run_both_mosum_adaptive(QtmOptions const& o) {
  return qtm_impl<GaussianMeanMosumAdaptive>(o.data, o.gamma, both_rule(), o.cost, o.sigma2);
}

}  // namespace qtm_detail
