#include <Rcpp.h>

#include <string>
#include <vector>

#include "qtm0_program.h"
#include "qtm_result.h"

// The segmentation with an R test function: `test_fn(segment, gamma)` is evaluated in the global
// environment for every candidate segment of two or more observations, and its single value
// (TRUE or NA: no change in the segment) decides. An R error inside test_fn unwinds this call,
// releasing its containers, and is resumed in R as it was raised.
// [[Rcpp::export]]
Rcpp::List qtm0(std::vector<double> data, double gamma, Rcpp::Function test_fn,
                std::string subtests, bool use_pruning) {
  const qtm_detail::Qtm0Rule rule = qtm_detail::qtm0_rule(data, subtests);
  auto accept = [&](double const* first, unsigned long long length) {
    Rcpp::NumericVector segment(first, first + length);
    Rcpp::RObject verdict = test_fn(segment, gamma);
    return Rcpp::as<bool>(verdict);
  };
  const qtm_detail::QtmTables tables = qtm_detail::qtm0_run(data, rule, use_pruning, accept);
  return qtm_detail::make_result_list(tables);
}
