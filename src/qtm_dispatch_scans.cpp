#include "qtm_dispatch.h"

namespace qtm_detail {

Rcpp::List run_verzelen(QtmOptions const&) { procedure_unavailable("verzelen"); }
Rcpp::List run_both_correction(QtmOptions const&) { procedure_unavailable("both_correction"); }
Rcpp::List run_both_empirical(QtmOptions const&) { procedure_unavailable("both_empirical"); }

}  // namespace qtm_detail
