#include "qtm_candidate_queue.h"
#include "qtm_dispatch_routines.h"
#include "qtm_empirical_both.h"
#include "qtm_pruned_policy_scans.h"
#include "qtm_result_routines.h"
#include "qtm_scan_procedures_routines.h"
#include "scan_statistic_search.h"

namespace qtm_detail {

namespace {

// The pruned program where its allowances are meaningful, else the queue; both give the queue's
// tables.
template <class Kind>
QtmTables scan_tables(std::vector<double> const& data, double gamma, double sigma2,
                      SegmentCost const& cost, bool literal = false,
                      unsigned long long min_length = 1) {
  // N is the series length, taken as a 32-bit integer like the statistics' N; the construction
  // makes the range checks of the queue
  const typename Kind::Scanner scanner(data, sigma2,
                                       static_cast<double>(static_cast<int>(data.size())));
  if (!literal && pruned_scan_applicable(scan_centred(data), gamma, sigma2)) {
    return scan_segmentation_tables<Kind>(data, scanner, gamma, cost, min_length);
  }
  return scan_queue_tables(data, scanner, gamma, cost, min_length);
}

}  // namespace

Rcpp::List qtm_verzelen_impl(std::vector<double> const& data, double gamma, double sigma2,
                             SegmentCost const& cost) {
  return make_result_list(scan_tables<VerzelenValue>(data, gamma, sigma2, cost));
}

Rcpp::List qtm_consistency_sharp_impl(std::vector<double> const& data, double gamma, double sigma2,
                                      SegmentCost const& cost) {
  return make_result_list(scan_tables<SharpValue>(data, gamma, sigma2, cost));
}

Rcpp::List qtm_empirical_both_impl(std::vector<double> const& data, double gamma, double sigma2,
                                   SegmentCost const& cost, unsigned long long min_length) {
  return make_result_list(empirical_both_queue_tables(data, gamma, sigma2, cost, min_length));
}

Rcpp::List run_verzelen(QtmOptions const& o) {
  return make_result_list(
      scan_tables<VerzelenValue>(o.data, o.gamma, o.sigma2, o.cost, o.literal, o.min_length));
}

Rcpp::List run_both_correction(QtmOptions const& o) {
  return make_result_list(
      scan_tables<SharpValue>(o.data, o.gamma, o.sigma2, o.cost, o.literal, o.min_length));
}

Rcpp::List run_both_empirical(QtmOptions const& o) {
  return qtm_empirical_both_impl(o.data, o.gamma, o.sigma2, o.cost, o.min_length);
}

}  // namespace qtm_detail
