/*
 * Connects three runners driven by the options to procedures that scan with a candidate queue.
 * Each runner unpacks data, gamma, sigma2 and cost for its implementation function, which has the
 * queue procedure fill the tables and turns those into the R list. The rule name in the options is
 * not read here.
 */
#include "qtm_candidate_queue.h"
#include "qtm_dispatch.h"
#include "qtm_empirical_both.h"
#include "qtm_result.h"
#include "qtm_scan_procedures.h"

namespace qtm_detail {

Rcpp::List qtm_verzelen_impl(std::vector<double> const& data, double gamma, double sigma2,
                             SegmentCost const& cost) {
  return make_result_list(verzelen_queue_tables(data, gamma, sigma2, cost));
}

Rcpp::List qtm_consistency_sharp_impl(std::vector<double> const& data, double gamma, double sigma2,
                                      SegmentCost const& cost) {
  return make_result_list(consistency_sharp_queue_tables(data, gamma, sigma2, cost));
}

Rcpp::List qtm_empirical_both_impl(std::vector<double> const& data, double gamma, double sigma2,
                                   SegmentCost const& cost) {
  return make_result_list(empirical_both_queue_tables(data, gamma, sigma2, cost));
}

Rcpp::List run_verzelen(QtmOptions const& o) {
  return qtm_verzelen_impl(o.data, o.gamma, o.sigma2, o.cost);
}

// The correction variant is served by the sharp consistency scan.
Rcpp::List run_both_correction(QtmOptions const& o) {
  return qtm_consistency_sharp_impl(o.data, o.gamma, o.sigma2, o.cost);
}

Rcpp::List run_both_empirical(QtmOptions const& o) {
  return qtm_empirical_both_impl(o.data, o.gamma, o.sigma2, o.cost);
}

}  // namespace qtm_detail
