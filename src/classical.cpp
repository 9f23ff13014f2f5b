#include "classical.h"

#include <Rcpp.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "classical_result.h"
#include "finite.h"

namespace {

// A non-finite observation leaves no finite cost for any segment holding it, so the tables and
// the back-tracking would carry no meaning.
void check_finite_data(const std::vector<double>& data) {
  if (!qtm_detail::all_finite(data)) Rcpp::stop("'data' must contain only finite observations.");
}

Rcpp::NumericVector as_numeric(const std::vector<std::uint64_t>& v) {
  return Rcpp::NumericVector(v.begin(), v.end());
}

// F(1), ..., F(n)
Rcpp::NumericVector costs_after_start(const std::vector<double>& cost) {
  return Rcpp::NumericVector(cost.begin() + 1, cost.end());
}

}  // namespace

// Optimal partitioning of a unit-variance Gaussian mean-change series with penalty `beta` per
// changepoint.
// [[Rcpp::export]]
Rcpp::List OP(std::vector<double> data, double beta) {
  check_finite_data(data);
  const qtm_detail::PenalisedSegmentation op = qtm_detail::optimal_partitioning(data, beta);
  return Rcpp::List::create(Rcpp::Named("changepoints") = qtm_detail::back_track(op.last),
                            Rcpp::Named("lastIndexSet") = R_NilValue,
                            Rcpp::Named("nb") = R_NilValue,
                            Rcpp::Named("costQ") = costs_after_start(op.cost));
}

Rcpp::List pruned_segmentation_list(const qtm_detail::PeltSegmentation& r) {
  std::vector<std::uint64_t> newest_first(r.candidates.rbegin(), r.candidates.rend());
  return Rcpp::List::create(Rcpp::Named("changepoints") = qtm_detail::back_track(r.last),
                            Rcpp::Named("lastIndexSet") = as_numeric(newest_first),
                            Rcpp::Named("nb") = as_numeric(r.evaluated),
                            Rcpp::Named("costQ") = costs_after_start(r.cost));
}

// The optimum of OP found with pruned candidates, with the final candidate set (newest first)
// and the number of candidates evaluated at each step. The observations are read in place.
// [[Rcpp::export]]
Rcpp::List PELT(Rcpp::NumericVector data, double beta) {
  const double* x = data.begin();
  qtm_detail::check_finite_observations(x, x + data.size());
  return pruned_segmentation_list(qtm_detail::pelt(x, static_cast<std::size_t>(data.size()), beta));
}

// The tables grow with (n + 1) * K whatever the data: a K far beyond n must end with an error
// rather than have the system kill the R session when the pages are touched. Per cell: the cost
// table, the index table and the returned matrix; per column: one R vector of segment ends.
static void check_sn_memory(std::size_t rows, std::size_t columns) {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGE_SIZE)
  const double available =
      static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
  const double needed = static_cast<double>(rows) * static_cast<double>(columns) * 24.0 +
                        static_cast<double>(columns) * 64.0;
  if (available > 0 && needed > available) {
    Rcpp::stop(
        "'K' is too large: SN would need %.1f GB for its tables, more than the %.1f GB of "
        "memory of this machine.",
        needed / 1e9, available / 1e9);
  }
#else
  (void)rows;
  (void)columns;
#endif
}

// Least residual sum of squares of the whole series in 1..K segments, with the segment ends of
// each optimum.
// [[Rcpp::export]]
Rcpp::List SN(std::vector<double> data, int K) {
  check_finite_data(data);
  if (K < 1) Rcpp::stop("'K' must be at least 1.");
  const std::size_t columns = static_cast<std::size_t>(K);
  check_sn_memory(data.size() + 1, columns);
  const qtm_detail::SegmentNeighbourhood sn = qtm_detail::segment_neighbourhood(data, columns);
  Rcpp::List ends(K);
  for (std::size_t c = 0; c < columns; ++c) ends[c] = qtm_detail::segment_ends(sn, c);
  Rcpp::NumericMatrix cost(static_cast<int>(sn.rows), K);
  std::copy(sn.cost.begin(), sn.cost.end(), cost.begin());
  return Rcpp::List::create(Rcpp::Named("changepoints") = ends,
                            Rcpp::Named("lastIndexSet") = R_NilValue,
                            Rcpp::Named("nb") = R_NilValue, Rcpp::Named("costQ") = cost);
}
