#include "qtm_dispatch.h"

namespace qtm_detail {

Rcpp::List run_gamma_rate(QtmOptions const&) { procedure_unavailable("gamma_rate"); }
Rcpp::List run_gaussian_variance(QtmOptions const&) { procedure_unavailable("gaussian_variance"); }

}  // namespace qtm_detail
