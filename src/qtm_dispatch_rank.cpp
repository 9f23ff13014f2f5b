/*
 * Answers five procedures by passing their names to procedure_unavailable, with the options
 * unread. No body returns a value, so that call must not come back.
 */
#include "qtm_dispatch.h"

namespace qtm_detail {

Rcpp::List run_quantile(QtmOptions const&) { procedure_unavailable("quantile"); }
Rcpp::List run_quantile_exact(QtmOptions const&) { procedure_unavailable("quantileExact"); }
Rcpp::List run_var_cost(QtmOptions const&) { procedure_unavailable("varCost"); }
Rcpp::List run_wilcoxon_cost(QtmOptions const&) { procedure_unavailable("WilcoxonCost"); }
Rcpp::List run_median_mood_cost(QtmOptions const&) { procedure_unavailable("MedianMoodCost"); }

}  // namespace qtm_detail
