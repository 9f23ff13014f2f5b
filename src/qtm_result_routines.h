#pragma once

#include <Rcpp.h>

#include <string>
#include <utility>
#include <vector>

#include "qtm_dynamic_program.h"
#include "segment_cost.h"

namespace qtm_detail {

// The five-element result list: "changepoints", "lastIndexSet", "nb", "costQ" (NULL) and "R",
// the n x 3 matrix of the cost, the segment count and the last segment's start per position.
// Built under unwind protection: an allocation failure releases the tables before reaching R.
Rcpp::List make_result_list(std::vector<unsigned long long> const& changepoints,
                            QtmTables const& tables);

// The result list of a finished segmentation, change points read back from its tables.
inline Rcpp::List make_result_list(QtmTables const& tables) {
  return make_result_list(reconstruct_changepoints(tables.last_starts), tables);
}

// The candidate dynamic program over test type Test, reported as the result list. "none" and
// "right" select those rules, any other subtests string "both".
template <class Test, class Cost, class... Args>
Rcpp::List qtm_impl(std::vector<double> const& x, double gamma, std::string const& subtests,
                    Cost const& cost, Args&&... args) {
  return qtm_impl<Test>(x, gamma, qtm_rule(subtests), cost, std::forward<Args>(args)...);
}

// The same with the rule already read (the dispatch reads it once, in the front end).
template <class Test, class Cost, class... Args>
Rcpp::List qtm_impl(std::vector<double> const& x, double gamma, QtmRule rule, Cost const& cost,
                    Args&&... args) {
  return make_result_list(qtm_run<Test>(x, gamma, rule, cost, std::forward<Args>(args)...));
}

// The same with no segment shorter than min_length.
template <class Test, class Cost, class... Args>
Rcpp::List qtm_impl_min_length(std::vector<double> const& x, double gamma, QtmRule rule,
                               Cost const& cost, unsigned long long min_length, Args&&... args) {
  return make_result_list(
      qtm_run_min_length<Test>(x, gamma, rule, cost, min_length, std::forward<Args>(args)...));
}

}  // namespace qtm_detail
