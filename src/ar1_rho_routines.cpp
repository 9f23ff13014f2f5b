#include <Rcpp.h>

#include <vector>

#include "ar1_rho.h"

// Robust AR(1) autocorrelation estimate of a series.
// [[Rcpp::export]]
double AR1_rho(std::vector<double> data) {
  return qtm_detail::robust_ar1_rho(data);
}
