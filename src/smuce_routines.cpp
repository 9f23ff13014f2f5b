#include <Rcpp.h>

#include <vector>

#include "failure.h"
#include "r_result_routines.h"
#include "smuce.h"

namespace {

SEXP smuce_ends(Rcpp::NumericVector const& y, double q, double sigma2, bool dyadic,
                int min_length = 1, bool literal = false) {
  if (min_length < 1) qtm_detail::fail("min_length must be at least 1");
  const std::vector<int> ends =
      qtm_detail::smuce_segmentation(y.begin(), static_cast<std::size_t>(y.size()), q, sigma2,
                                     dyadic, static_cast<std::size_t>(min_length), literal);
  auto build = [&]() -> SEXP { return qtm_detail::r_integers(ends); };
  return qtm_detail::build_protected(build);
}

}  // namespace

// Segment ends of the multiscale-constrained segmentation, every sub-interval constraining.
// [[Rcpp::export]]
Rcpp::IntegerVector qtm_smuce_cpp(Rcpp::NumericVector y, double q, double sigma2) {
  return smuce_ends(y, q, sigma2, false);
}

// The same with only the sub-intervals whose length is a power of two constraining.
// [[Rcpp::export]]
Rcpp::IntegerVector qtm_smuce_dyadic_cpp(Rcpp::NumericVector y, double q, double sigma2) {
  return smuce_ends(y, q, sigma2, true);
}

// Either form with no segment shorter than `min_length`.
// [[Rcpp::export]]
Rcpp::IntegerVector qtm_smuce_min_length_cpp(Rcpp::NumericVector y, double q, double sigma2,
                                             bool dyadic, int min_length) {
  return smuce_ends(y, q, sigma2, dyadic, min_length);
}

// Either form on the program that rescans every feasible start at every end: the reference of
// the others.
// [[Rcpp::export]]
Rcpp::IntegerVector qtm_smuce_literal_cpp(Rcpp::NumericVector y, double q, double sigma2,
                                          bool dyadic, int min_length) {
  return smuce_ends(y, q, sigma2, dyadic, min_length, true);
}

// The least q that keeps the whole series in one segment (the null statistic behind smuce()'s
// alpha).
// [[Rcpp::export]]
double smuce_one_segment_q_cpp(Rcpp::NumericVector y, double sigma2, bool dyadic) {
  return qtm_detail::smuce_one_segment_q(y.begin(), static_cast<std::size_t>(y.size()), sigma2,
                                         dyadic);
}
