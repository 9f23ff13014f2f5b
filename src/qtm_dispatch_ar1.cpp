#include "qtm_dispatch.h"

namespace qtm_detail {

Rcpp::List run_ar1(QtmOptions const&) { procedure_unavailable("AR1"); }
Rcpp::List run_ar1_profile(QtmOptions const&) { procedure_unavailable("AR1Profile"); }
Rcpp::List run_ar1_focus(QtmOptions const&) { procedure_unavailable("AR1Focus"); }

}  // namespace qtm_detail
