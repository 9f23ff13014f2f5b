#pragma once

#include <Rcpp.h>

#include <vector>

#include "segment_cost.h"

namespace qtm_detail {

// The three candidate-queue procedures of QTM, each reported as the five-element result list.
// `data` is non-empty and finite, `sigma2` finite and positive (the front end checks both).
Rcpp::List qtm_verzelen_impl(std::vector<double> const& data, double gamma, double sigma2,
                             SegmentCost const& cost);
Rcpp::List qtm_consistency_sharp_impl(std::vector<double> const& data, double gamma, double sigma2,
                                      SegmentCost const& cost);
Rcpp::List qtm_empirical_both_impl(std::vector<double> const& data, double gamma, double sigma2,
                                   SegmentCost const& cost, unsigned long long min_length = 1);

}  // namespace qtm_detail
