/*
 * Copies the tables of a finished segmentation into R objects and packs them in one named list.
 * Unsigned counts and positions become doubles on the way, and the tables themselves are only
 * read.
 */
#include "qtm_result.h"

#include <limits>

namespace qtm_detail {

namespace {

// Doubles hold these integers exactly up to 2^53; an empty input gives a numeric vector of length
// zero.
Rcpp::NumericVector as_numeric(std::vector<unsigned long long> const& v) {
  Rcpp::NumericVector out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) out[i] = static_cast<double>(v[i]);
  return out;
}

}  // namespace

Rcpp::NumericMatrix build_R_matrix(std::vector<double> const& cost_table,
                                   std::vector<unsigned long long> const& segment_counts,
                                   std::vector<unsigned long long> const& last_starts) {
  // an R matrix holds at most INT_MAX rows; a longer series must not wrap around silently
  if (cost_table.size() - 1 > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    Rcpp::stop("The series is too long for the result matrix 'R' (at most %d observations).",
               std::numeric_limits<int>::max());
  }
  // Entry 0 gets no row: 4 entries give 3 rows, and row 0 reads index 1. The other two tables must
  // be at least as long as cost_table, which alone sets the row count.
  const int rows = static_cast<int>(cost_table.size() - 1);
  Rcpp::NumericMatrix m(rows, 3);
  for (int r = 0; r < rows; ++r) {
    m(r, 0) = cost_table[r + 1];
    m(r, 1) = static_cast<double>(segment_counts[r + 1]);
    m(r, 2) = static_cast<double>(last_starts[r + 1]);
  }
  return m;
}

Rcpp::List make_result_list(std::vector<unsigned long long> const& changepoints,
                            QtmTables const& tables) {
  // The NULL "costQ" still takes its slot, so "R" stays the fifth element.
  return Rcpp::List::create(
      Rcpp::Named("changepoints") = as_numeric(changepoints),
      Rcpp::Named("lastIndexSet") = as_numeric(tables.last_index_set),
      Rcpp::Named("nb") = as_numeric(tables.nb), Rcpp::Named("costQ") = R_NilValue,
      Rcpp::Named("R") =
          build_R_matrix(tables.cost_table, tables.segment_counts, tables.last_starts));
}

}  // namespace qtm_detail
