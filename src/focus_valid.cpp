#include <Rcpp.h>

#include <vector>

#include "test_gaussian_mean.h"

// Whether a whole series passes the Gaussian mean test at `gamma`, judged at its end or, with
// `every_prefix`, at every prefix (stopping at the first prefix whose statistic exceeds gamma).
// [[Rcpp::export]]
bool focus_valid_cpp(std::vector<double> data, double gamma, bool every_prefix) {
  GaussianMean test;
  for (double x : data) {
    test.update(x);
    if (every_prefix && test.statistic() > gamma) return false;
  }
  return gamma >= test.statistic();
}
