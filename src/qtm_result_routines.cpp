#include "qtm_result_routines.h"

#include <limits>

#include "r_result_routines.h"

namespace qtm_detail {

Rcpp::List make_result_list(std::vector<unsigned long long> const& changepoints,
                            QtmTables const& tables) {
  // an R matrix holds at most INT_MAX rows; a longer series must not wrap around silently
  if (tables.cost_table.size() - 1 > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    Rcpp::stop("The series is too long for the result matrix 'R' (at most %d observations).",
               std::numeric_limits<int>::max());
  }
  auto build = [&]() -> SEXP {
    SEXP out = PROTECT(r_named_list({"changepoints", "lastIndexSet", "nb", "costQ", "R"}));
    SET_VECTOR_ELT(out, 0, r_doubles(changepoints));
    SET_VECTOR_ELT(out, 1, r_doubles(tables.last_index_set));
    SET_VECTOR_ELT(out, 2, r_doubles(tables.nb));
    // the n x 3 matrix "R": per position the cost, the segment count and the last segment's start
    const int rows = static_cast<int>(tables.cost_table.size() - 1);
    SEXP m = Rf_allocMatrix(REALSXP, rows, 3);
    SET_VECTOR_ELT(out, 4, m);
    double* p = REAL(m);
    // a position no segmentation reaches (under a minimum length) has no count and no start
    for (int r = 0; r < rows; ++r) {
      const bool reached = tables.segment_counts[r + 1] != kNotReached;
      p[r] = tables.cost_table[r + 1];
      p[rows + r] = reached ? static_cast<double>(tables.segment_counts[r + 1]) : NA_REAL;
      p[2 * static_cast<R_xlen_t>(rows) + r] =
          reached ? static_cast<double>(tables.last_starts[r + 1]) : NA_REAL;
    }
    UNPROTECT(1);
    return out;
  };
  return Rcpp::List(build_protected(build));
}

}  // namespace qtm_detail
