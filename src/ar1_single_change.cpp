#include <Rcpp.h>

#include <cmath>
#include <vector>

#include "ar1_rho.h"
#include "finite.h"
#include "series_centre.h"
#include "test_ar1.h"

// Exact test for one mean change in a whole series with AR(1) noise: the statistic, the residual
// sums of squares without and with the best change, the number of observations before that change
// and whether the series passes the threshold.
// [[Rcpp::export]]
Rcpp::List AR1_single_change(std::vector<double> data, double gamma, double rho, double sigma2,
                             bool profile_sigma) {
  rho = qtm_detail::resolve_ar1_rho(data, rho);
  if (!profile_sigma) qtm_detail::check_noise_variance(sigma2);
  AR1ExactMeanChange test(rho, sigma2, profile_sigma);
  // the statistic does not depend on the offset: the test sees the centred series
  for (double x : qtm_detail::centred_series(data)) test.update(x);
  test.compute();
  const Rcpp::IntegerVector changepoint = Rcpp::IntegerVector::create(
      test.best_tau >= 1 ? static_cast<int>(test.best_tau) : NA_INTEGER);
  return Rcpp::List::create(
      Rcpp::Named("rho") = rho, Rcpp::Named("sigma2") = sigma2,
      Rcpp::Named("profile_sigma") = profile_sigma, Rcpp::Named("statistic") = test.stat,
      Rcpp::Named("rss0") = test.rss0, Rcpp::Named("rss1") = test.best_rss,
      Rcpp::Named("changepoint") = changepoint, Rcpp::Named("valid") = gamma >= test.stat);
}
