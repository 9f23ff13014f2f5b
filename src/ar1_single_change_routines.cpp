#include <Rcpp.h>

#include <cmath>
#include <vector>

#include "ar1_rho.h"
#include "finite.h"
#include "r_result_routines.h"
#include "segment_test_ar1.h"
#include "series_centre.h"

// Exact test for one mean change in a whole series with AR(1) noise: the statistic, the residual
// sums of squares without and with the best change, the number of observations before that change
// and whether the series passes the threshold.
// [[Rcpp::export]]
Rcpp::List AR1_single_change(std::vector<double> data, double gamma, double rho, double sigma2,
                             bool profile_sigma) {
  rho = qtm_detail::resolve_ar1_rho(data, rho);
  if (!profile_sigma) qtm_detail::check_noise_variance(sigma2);
  // the statistic does not depend on the offset: the test sees the centred series
  const std::vector<double> centred = qtm_detail::centred_series(data);
  const qtm_detail::SeriesView series(centred);
  qtm_detail::AR1ExactMeanChange test(series, 0, rho, sigma2, profile_sigma);
  for (double x : centred) test.update(x);
  test.compute();
  auto build = [&]() -> SEXP {
    SEXP out = PROTECT(qtm_detail::r_named_list(
        {"rho", "sigma2", "profile_sigma", "statistic", "rss0", "rss1", "changepoint", "valid"}));
    SET_VECTOR_ELT(out, 0, Rf_ScalarReal(rho));
    SET_VECTOR_ELT(out, 1, Rf_ScalarReal(sigma2));
    SET_VECTOR_ELT(out, 2, Rf_ScalarLogical(profile_sigma));
    SET_VECTOR_ELT(out, 3, Rf_ScalarReal(test.stat));
    SET_VECTOR_ELT(out, 4, Rf_ScalarReal(test.rss0));
    SET_VECTOR_ELT(out, 5, Rf_ScalarReal(test.best_rss));
    SET_VECTOR_ELT(
        out, 6,
        Rf_ScalarInteger(test.best_tau >= 1 ? static_cast<int>(test.best_tau) : NA_INTEGER));
    SET_VECTOR_ELT(out, 7, Rf_ScalarLogical(gamma >= test.stat));
    UNPROTECT(1);
    return out;
  };
  return Rcpp::List(qtm_detail::build_protected(build));
}
