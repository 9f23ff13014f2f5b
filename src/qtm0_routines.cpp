#include <Rcpp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qtm0_program.h"
#include "qtm_result_routines.h"
#include "r_result_routines.h"

namespace {

// "NULL", "a double vector of length 1", "an object of type 'closure'": the answer of a test
// function, for the message that refuses it.
std::string describe_answer(SEXP answer) {
  if (Rf_isNull(answer)) return "NULL";
  const std::string type = Rf_type2char(TYPEOF(answer));
  if (!Rf_isVector(answer)) return "an object of type '" + type + "'";
  const char* article = type.find_first_of("aeiou") == 0 ? "an " : "a ";
  return article + type + " vector of length " + std::to_string(Rf_xlength(answer));
}

}  // namespace

// The segmentation with an R test function: `test_fn(segment, gamma)` is evaluated in the global
// environment for every candidate segment of two or more observations, and its answer must be one
// logical value: TRUE or NA for no change in the segment, FALSE for a change. An R error or an
// interrupt inside test_fn unwinds this call, releasing its containers, and is resumed in R as it
// was raised; so is a failure to allocate the segment handed to test_fn.
// [[Rcpp::export]]
Rcpp::List qtm0(std::vector<double> data, double gamma, Rcpp::Function test_fn,
                std::string subtests, bool use_pruning) {
  const qtm_detail::QtmRule rule = qtm_detail::qtm0_rule(data, subtests);
  SEXP fn = test_fn;
  auto accept = [&](double const* first, unsigned long long length) {
    auto ask = [&]() -> SEXP {
      SEXP segment = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(length)));
      std::copy(first, first + length, REAL(segment));
      SEXP threshold = PROTECT(Rf_ScalarReal(gamma));
      SEXP call = PROTECT(Rf_lang3(fn, segment, threshold));
      SEXP answer = Rf_eval(call, R_GlobalEnv);
      UNPROTECT(3);
      return answer;
    };
    // the answer is read at once, before anything else is allocated
    SEXP answer = qtm_detail::build_protected(ask);
    if (TYPEOF(answer) != LGLSXP || Rf_xlength(answer) != 1) {
      Rcpp::stop("'test' must return a single TRUE, FALSE or NA, not %s.", describe_answer(answer));
    }
    return LOGICAL(answer)[0] != 0;  // TRUE and NA accept
  };
  const qtm_detail::QtmTables tables = qtm_detail::qtm0_run(data, rule, use_pruning, accept);
  return qtm_detail::make_result_list(tables);
}
