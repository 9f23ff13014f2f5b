#pragma once

#include <Rcpp.h>

#include <string>
#include <utility>
#include <vector>

#include "qtm_dynamic_program.h"
#include "segment_cost.h"

namespace qtm_detail {

// The n x 3 matrix "R": per position the cost, the segment count and the last segment's start.
Rcpp::NumericMatrix build_R_matrix(std::vector<double> const& cost_table,
                                   std::vector<unsigned long long> const& segment_counts,
                                   std::vector<unsigned long long> const& last_starts);

// The five-element result list: "changepoints", "lastIndexSet", "nb", "costQ" (NULL), "R".
Rcpp::List make_result_list(std::vector<unsigned long long> const& changepoints,
                            QtmTables const& tables);

// The result list of a finished segmentation, change points read back from its tables.
inline Rcpp::List make_result_list(QtmTables const& tables) {
  return make_result_list(reconstruct_changepoints(tables.last_starts), tables);
}

// The candidate dynamic program over test type Test, reported as the result list.
template <class Test, class... Args>
Rcpp::List qtm_impl(std::vector<double> const& x, double gamma, std::string const& subtests,
                    SegmentCost const& cost, Args&&... args) {
  return make_result_list(qtm_run<Test>(x, gamma, subtests, cost, std::forward<Args>(args)...));
}

}  // namespace qtm_detail
