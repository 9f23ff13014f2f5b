#pragma once

#include <Rcpp.h>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

// Building R results while C++ containers still hold the computation. An R allocation that fails
// (or an interrupt seen while converting) long-jumps, and a long jump over C++ frames would skip
// their destructors and leak everything they own. The builders below therefore run under R's
// unwind protection: such a jump is turned into a C++ exception, the C++ frames unwind and free
// their memory, and the jump then continues into R.
//
// A builder is a callable returning SEXP that uses the R API alone: it allocates with PROTECT
// and UNPROTECT, holds no object with a destructor (no Rcpp vector, no std::vector) and never
// throws. Its result is protected until the caller stores it.

namespace qtm_detail {

template <class Build>
SEXP build_protected(Build& build) {
  return Rcpp::unwindProtect([](void* data) -> SEXP { return (*static_cast<Build*>(data))(); },
                             &build);
}

// Inside a builder: a double vector with the values of `v` (unprotected, as Rf_allocVector's).
template <class Iterator>
SEXP r_doubles(Iterator first, Iterator last) {
  SEXP out = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(std::distance(first, last)));
  double* p = REAL(out);
  for (; first != last; ++first) *p++ = static_cast<double>(*first);
  return out;
}

template <class T>
SEXP r_doubles(std::vector<T> const& v) {
  return r_doubles(v.begin(), v.end());
}

// Inside a builder: an integer vector with the values of `v`.
inline SEXP r_integers(std::vector<int> const& v) {
  SEXP out = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(v.size()));
  int* p = INTEGER(out);
  for (std::size_t i = 0; i < v.size(); ++i) p[i] = v[i];
  return out;
}

// Inside a builder: a list of `names.size()` elements, all NULL, with those names.
inline SEXP r_named_list(std::initializer_list<char const*> names) {
  SEXP out = PROTECT(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(names.size())));
  SEXP labels = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(names.size())));
  R_xlen_t i = 0;
  for (char const* name : names) SET_STRING_ELT(labels, i++, Rf_mkChar(name));
  Rf_setAttrib(out, R_NamesSymbol, labels);
  UNPROTECT(2);
  return out;
}

// `list` followed by one double per entry of `extra`, named as given; the copy is built under
// unwind protection, since appending to an R list allocates a new one.
inline SEXP with_doubles(SEXP list, std::initializer_list<std::pair<char const*, double>> extra) {
  auto build = [&]() -> SEXP {
    const R_xlen_t n = Rf_xlength(list);
    const R_xlen_t k = static_cast<R_xlen_t>(extra.size());
    SEXP out = PROTECT(Rf_allocVector(VECSXP, n + k));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, n + k));
    SEXP old_names = Rf_getAttrib(list, R_NamesSymbol);
    for (R_xlen_t i = 0; i < n; ++i) {
      SET_VECTOR_ELT(out, i, VECTOR_ELT(list, i));
      SET_STRING_ELT(names, i, Rf_isNull(old_names) ? R_BlankString : STRING_ELT(old_names, i));
    }
    R_xlen_t i = n;
    for (auto const& e : extra) {
      SET_VECTOR_ELT(out, i, Rf_ScalarReal(e.second));
      SET_STRING_ELT(names, i++, Rf_mkChar(e.first));
    }
    Rf_setAttrib(out, R_NamesSymbol, names);
    UNPROTECT(2);
    return out;
  };
  return build_protected(build);
}

}  // namespace qtm_detail
