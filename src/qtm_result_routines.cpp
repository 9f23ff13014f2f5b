#include "qtm_result_routines.h"

#include <cstring>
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

namespace {

// Whether `name` is among the names `names` (a character vector, or NULL for none).
bool has_name(SEXP names, const char* name) {
  if (TYPEOF(names) != STRSXP) return false;
  for (R_xlen_t i = 0; i < XLENGTH(names); ++i) {
    if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return true;
  }
  return false;
}

// A named list, or NULL, of the elements to append.
bool is_element_list(SEXP part) {
  if (Rf_isNull(part)) return true;
  if (TYPEOF(part) != VECSXP) return false;
  SEXP names = Rf_getAttrib(part, R_NamesSymbol);
  return XLENGTH(part) == 0 || (TYPEOF(names) == STRSXP && XLENGTH(names) == XLENGTH(part));
}

// Calls visit(element, name) for every element of the lists in `parts`, in order, that is not
// NULL and is not named as one of `result_names`.
template <class Visit>
void for_each_appended(SEXP parts, SEXP result_names, Visit visit) {
  for (R_xlen_t p = 0; p < XLENGTH(parts); ++p) {
    SEXP part = VECTOR_ELT(parts, p);
    if (Rf_isNull(part)) continue;
    SEXP names = Rf_getAttrib(part, R_NamesSymbol);
    for (R_xlen_t i = 0; i < XLENGTH(part); ++i) {
      SEXP element = VECTOR_ELT(part, i);
      SEXP name = STRING_ELT(names, i);
      if (!Rf_isNull(element) && !has_name(result_names, CHAR(name))) visit(element, name);
    }
  }
}

}  // namespace

// `result` with the elements of the lists in `parts` appended in order, as
// c(result, extra[!is.na(match(names(extra), names(result)))]) appends the concatenation
// `extra` of the parts with its NULL elements left out: an element the routine returned is never
// replaced. The other attributes of `result` are dropped, as c() drops them; the class is
// `class_` unless that is NULL.
// [[Rcpp::export(rng = false)]]
SEXP result_with_elements(SEXP result, SEXP parts, SEXP class_) {
  if (!is_element_list(result) || Rf_isNull(result)) Rcpp::stop("result must be a named list");
  if (TYPEOF(parts) != VECSXP) Rcpp::stop("parts must be a list of named lists");
  for (R_xlen_t p = 0; p < XLENGTH(parts); ++p) {
    if (!is_element_list(VECTOR_ELT(parts, p))) Rcpp::stop("parts must be a list of named lists");
  }
  if (!Rf_isNull(class_) && TYPEOF(class_) != STRSXP) {
    Rcpp::stop("class_ must be a character vector or NULL");
  }
  auto build = [&]() -> SEXP {
    SEXP result_names = Rf_getAttrib(result, R_NamesSymbol);
    const R_xlen_t own = XLENGTH(result);
    R_xlen_t total = own;
    for_each_appended(parts, result_names, [&](SEXP, SEXP) { ++total; });
    SEXP out = PROTECT(Rf_allocVector(VECSXP, total));
    SEXP out_names = PROTECT(Rf_allocVector(STRSXP, total));
    for (R_xlen_t i = 0; i < own; ++i) {
      SET_VECTOR_ELT(out, i, VECTOR_ELT(result, i));
      SET_STRING_ELT(out_names, i, STRING_ELT(result_names, i));
    }
    R_xlen_t at = own;
    for_each_appended(parts, result_names, [&](SEXP element, SEXP name) {
      SET_VECTOR_ELT(out, at, element);
      SET_STRING_ELT(out_names, at, name);
      ++at;
    });
    Rf_setAttrib(out, R_NamesSymbol, out_names);
    if (!Rf_isNull(class_)) Rf_setAttrib(out, R_ClassSymbol, class_);
    UNPROTECT(2);
    return out;
  };
  return qtm_detail::build_protected(build);
}
