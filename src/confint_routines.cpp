#include <Rcpp.h>

#include <cstddef>
#include <vector>

#include "confint_bootstrap.h"
#include "failure.h"
#include "r_result_routines.h"
#include "smuce.h"

// The fewest admissible segments of every prefix of y (positions 0..n) under the
// multiscale-constrained rule, every sub-interval or (dyadic) those of length 2^j constraining,
// no segment shorter than min_length.
// [[Rcpp::export]]
Rcpp::IntegerVector smuce_prefix_counts_cpp(Rcpp::NumericVector y, double q, double sigma2,
                                            bool dyadic, int min_length) {
  if (min_length < 1) qtm_detail::fail("min_length must be at least 1");
  const std::vector<int> counts =
      qtm_detail::smuce_prefix_counts(y.begin(), static_cast<std::size_t>(y.size()), q, sigma2,
                                      dyadic, static_cast<std::size_t>(min_length));
  auto build = [&]() -> SEXP { return qtm_detail::r_integers(counts); };
  return qtm_detail::build_protected(build);
}

// Bootstrapped positions of every change of the segmentation with segment ends `ends` (1-based,
// increasing, ending with n): column j holds `replicates` positions of change j, each the
// least-squares split of segments j and j + 1 redrawn, from their own observations, or with a
// positive noise_sd around their means from their pooled deviations scaled to that noise level.
// [[Rcpp::export]]
Rcpp::IntegerMatrix bootstrap_change_positions_cpp(std::vector<double> x, std::vector<int> ends,
                                                   int replicates, double noise_sd) {
  if (replicates < 1) qtm_detail::fail("'replicates' must be at least 1");
  const std::size_t changes = ends.empty() ? 0 : ends.size() - 1;
  for (std::size_t j = 0; j < ends.size(); ++j) {
    const int previous = j == 0 ? 0 : ends[j - 1];
    if (ends[j] <= previous || static_cast<std::size_t>(ends[j]) > x.size()) {
      qtm_detail::fail("'ends' must increase within the series");
    }
  }
  auto uniform = []() { return unif_rand(); };
  std::vector<std::size_t> all;
  all.reserve(changes * static_cast<std::size_t>(replicates));
  for (std::size_t j = 0; j < changes; ++j) {
    const std::size_t a = j == 0 ? 0 : static_cast<std::size_t>(ends[j - 1]);
    const std::vector<std::size_t> one = qtm_detail::bootstrap_change(
        x, a, static_cast<std::size_t>(ends[j]), static_cast<std::size_t>(ends[j + 1]),
        static_cast<std::size_t>(replicates), uniform, noise_sd);
    all.insert(all.end(), one.begin(), one.end());
  }
  auto build = [&]() -> SEXP {
    SEXP out = PROTECT(Rf_allocMatrix(INTSXP, replicates, static_cast<int>(changes)));
    int* p = INTEGER(out);
    for (std::size_t i = 0; i < all.size(); ++i) p[i] = static_cast<int>(all[i]);
    UNPROTECT(1);
    return out;
  };
  return qtm_detail::build_protected(build);
}
