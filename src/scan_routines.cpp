#include <Rcpp.h>

#include <vector>

#include "finite.h"
#include "scan_consistency_sharp.h"
#include "scan_verzelen.h"

namespace {

// Checks the arguments shared by the scan-statistic routines, in order, and returns the
// normalising length: N, or the series length when N is 0.
int scan_normalising_length(std::vector<double> const& data, double sigma2, int N) {
  if (data.empty() || !qtm_detail::all_finite(data))
    Rcpp::stop("'data' must contain finite observations and be nonempty.");
  qtm_detail::check_noise_variance(sigma2);
  const int n = static_cast<int>(data.size());
  if (N != 0 && N < n) Rcpp::stop("N must be 0 or at least the length of 'data'.");
  return N == 0 ? n : N;
}

}  // namespace

// Largest penalised two-sample CUSUM (k(m-k)/m) z^2/4 - 2 ln(N m/(k(m-k))) over every segment
// and split of the series; -Inf for a single observation. `use_bound` prunes with FOCuS.
// [[Rcpp::export]]
double verzelen_statistic_cpp(std::vector<double> data, double sigma2, int N, bool use_bound) {
  const int length = scan_normalising_length(data, sigma2, N);
  return qtm_detail::verzelen_statistic(data, sigma2, length, use_bound);
}

// Largest |z| sqrt(k(m-k)/m) - sqrt(2 ln(N m/(k(m-k)))) over every segment and split of the
// series; -Inf for a single observation. `use_bound` prunes with FOCuS.
// [[Rcpp::export]]
double consistency_sharp_statistic_cpp(std::vector<double> data, double sigma2, int N,
                                       bool use_bound) {
  const int length = scan_normalising_length(data, sigma2, N);
  return qtm_detail::consistency_sharp_statistic(data, sigma2, length, use_bound);
}
