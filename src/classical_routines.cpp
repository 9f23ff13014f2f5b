#include <Rcpp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "available_memory.h"
#include "classical.h"
#include "classical_result_routines.h"
#include "finite.h"
#include "interrupt.h"
#include "r_result_routines.h"

namespace {

// A non-finite observation leaves no finite cost for any segment holding it, so the tables and
// the back-tracking would carry no meaning.
void check_finite_data(const std::vector<double>& data) {
  if (!qtm_detail::all_finite(data)) Rcpp::stop("'data' must contain only finite observations.");
}

// A minimum segment length above the series length leaves the series one segment.
std::size_t usable_min_length(int min_length, std::size_t n) {
  if (min_length < 1) Rcpp::stop("'min_length' must be at least 1.");
  return std::max<std::size_t>(1, std::min(static_cast<std::size_t>(min_length), n));
}

void check_penalty(double beta) {
  // a penalty of +-Inf or NaN leaves no finite cost to compare
  if (!qtm_detail::is_finite(beta)) Rcpp::stop("'beta' must be finite.");
}

Rcpp::List op_list(std::vector<double> const& data, double beta, std::size_t min_length) {
  check_finite_data(data);
  check_penalty(beta);
  const qtm_detail::PenalisedSegmentation op =
      qtm_detail::optimal_partitioning(data, beta, min_length);
  const std::vector<int> ends = qtm_detail::back_track(op.last);
  auto build = [&]() -> SEXP {
    SEXP out = PROTECT(qtm_detail::r_named_list({"changepoints", "lastIndexSet", "nb", "costQ"}));
    SET_VECTOR_ELT(out, 0, qtm_detail::r_integers(ends));
    SET_VECTOR_ELT(out, 3, qtm_detail::r_doubles(op.cost.begin() + 1, op.cost.end()));  // F(1..n)
    UNPROTECT(1);
    return out;
  };
  return Rcpp::List(qtm_detail::build_protected(build));
}

}  // namespace

// Optimal partitioning of a unit-variance Gaussian mean-change series with penalty `beta` per
// changepoint.
// [[Rcpp::export]]
Rcpp::List OP(std::vector<double> data, double beta) {
  return op_list(data, beta, 1);
}

// The same with no segment shorter than `min_length`.
// [[Rcpp::export]]
Rcpp::List OP_min_length(std::vector<double> data, double beta, int min_length) {
  return op_list(data, beta, usable_min_length(min_length, data.size()));
}

// Built under R's unwind protection: an allocation failure releases the C++ tables first.
Rcpp::List pruned_segmentation_list(const qtm_detail::PeltSegmentation& r) {
  const std::vector<int> ends = qtm_detail::back_track(r.last);
  auto build = [&]() -> SEXP {
    SEXP out = PROTECT(qtm_detail::r_named_list({"changepoints", "lastIndexSet", "nb", "costQ"}));
    SET_VECTOR_ELT(out, 0, qtm_detail::r_integers(ends));
    SET_VECTOR_ELT(out, 1, qtm_detail::r_doubles(r.candidates.rbegin(), r.candidates.rend()));
    SET_VECTOR_ELT(out, 2, qtm_detail::r_doubles(r.evaluated));
    SET_VECTOR_ELT(out, 3, qtm_detail::r_doubles(r.cost.begin() + 1, r.cost.end()));  // F(1..n)
    UNPROTECT(1);
    return out;
  };
  return Rcpp::List(qtm_detail::build_protected(build));
}

// The optimum of OP found with pruned candidates, with the final candidate set (newest first)
// and the number of candidates evaluated at each step. The observations are read in place.
// [[Rcpp::export]]
Rcpp::List PELT(Rcpp::NumericVector data, double beta) {
  const double* x = data.begin();
  qtm_detail::check_finite_observations(x, x + data.size());
  check_penalty(beta);
  return pruned_segmentation_list(qtm_detail::pelt(x, static_cast<std::size_t>(data.size()), beta));
}

// The same with no segment shorter than `min_length`.
// [[Rcpp::export]]
Rcpp::List PELT_min_length(Rcpp::NumericVector data, double beta, int min_length) {
  const double* x = data.begin();
  const std::size_t n = static_cast<std::size_t>(data.size());
  qtm_detail::check_finite_observations(x, x + n);
  check_penalty(beta);
  return pruned_segmentation_list(qtm_detail::pelt(x, n, beta, usable_min_length(min_length, n)));
}

namespace {

// Everything SN allocates for n observations and K segments, in bytes: the three prefix tables
// and the scratch row (n + 1 doubles each), the cost and index tables and the returned cost
// matrix ((n + 1) K cells of 8 bytes each), and the returned segment ends, K (K + 1) / 2 integers
// in K vectors of about 64 bytes of header each, held by a list of K pointers.
double sn_memory(double n, double K) {
  const double rows = n + 1.0;
  return rows * 4.0 * 8.0 + rows * K * 3.0 * 8.0 + K * (K + 1.0) / 2.0 * 4.0 + K * (64.0 + 8.0);
}

// The tables grow with (n + 1) K and the segment ends with K^2 whatever the data: a K far beyond
// what the machine holds must end with an error rather than have the system kill the R session
// when the pages are touched, or fail half way.
void check_sn_memory(std::size_t n, std::size_t K) {
  const double usable = qtm_detail::available_memory();
  const double needed = sn_memory(static_cast<double>(n), static_cast<double>(K));
  if (usable >= 0.0 && needed > usable) {
    Rcpp::stop(
        "'K' is too large: the segment neighbourhood would need %.1f GB, more than the %.1f GB "
        "of memory available.",
        needed / 1e9, usable / 1e9);
  }
}

}  // namespace

namespace {

Rcpp::List sn_list(std::vector<double> const& data, int K, int min_length) {
  check_finite_data(data);
  if (K < 1) Rcpp::stop("'K' must be at least 1.");
  const std::size_t columns = static_cast<std::size_t>(K);
  check_sn_memory(data.size(), columns);
  const qtm_detail::SegmentNeighbourhood sn =
      qtm_detail::segment_neighbourhood(data, columns, usable_min_length(min_length, data.size()));
  // The ends are written straight into R vectors: no C++ copy of the K (K + 1) / 2 integers. The
  // walk is O(K^2), so the user may interrupt it too.
  auto build = [&]() -> SEXP {
    SEXP out = PROTECT(qtm_detail::r_named_list({"changepoints", "lastIndexSet", "nb", "costQ"}));
    SEXP ends = Rf_allocVector(VECSXP, K);
    SET_VECTOR_ELT(out, 0, ends);
    unsigned long long written = 0;
    for (std::size_t c = 0; c < columns; ++c) {
      SEXP v = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(c + 1));
      SET_VECTOR_ELT(ends, static_cast<R_xlen_t>(c), v);
      qtm_detail::segment_ends(sn, c, INTEGER(v));
      written += c + 1;
      if (written >= qtm_detail::kPollWork) {
        written = 0;
        R_CheckUserInterrupt();
      }
    }
    SEXP cost = Rf_allocMatrix(REALSXP, static_cast<int>(sn.rows), K);
    SET_VECTOR_ELT(out, 3, cost);
    std::copy(sn.cost.begin(), sn.cost.end(), REAL(cost));
    UNPROTECT(1);
    return out;
  };
  return Rcpp::List(qtm_detail::build_protected(build));
}

}  // namespace

// Least residual sum of squares of the whole series in 1..K segments, with the segment ends of
// each optimum.
// [[Rcpp::export]]
Rcpp::List SN(std::vector<double> data, int K) {
  return sn_list(data, K, 1);
}

// The same with no segment shorter than `min_length`: segmentations into more than
// n / min_length segments do not exist, and their entries are as for K above n.
// [[Rcpp::export]]
Rcpp::List SN_min_length(std::vector<double> data, int K, int min_length) {
  return sn_list(data, K, min_length);
}
