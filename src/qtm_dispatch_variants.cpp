#include "qtm_dispatch.h"

namespace qtm_detail {

Rcpp::List run_both_msl(QtmOptions const&) { procedure_unavailable("both_msl"); }
Rcpp::List run_both_ms_refined(QtmOptions const&) { procedure_unavailable("both_ms_refined"); }
Rcpp::List run_both_focus_lil(QtmOptions const&) { procedure_unavailable("both_focus_lil"); }
Rcpp::List run_both_rmin(QtmOptions const&) { procedure_unavailable("both_rmin"); }
Rcpp::List run_both_calibrated(QtmOptions const&) { procedure_unavailable("both_calibrated"); }
Rcpp::List run_both_lengthonly(QtmOptions const&) { procedure_unavailable("both_lengthonly"); }
Rcpp::List run_both_mosum_sqrt(QtmOptions const&) { procedure_unavailable("both_mosum_sqrt"); }
Rcpp::List run_both_mosum(QtmOptions const&) { procedure_unavailable("both_mosum"); }
Rcpp::List run_both_mosum_adaptive(QtmOptions const&) { procedure_unavailable("both_mosum_adaptive"); }

}  // namespace qtm_detail
