#pragma once

#include <vector>

#include "qtm_dynamic_program.h"
#include "segment_cost.h"

namespace qtm_detail {

// The queue segmentation in which a segment ending at position t is rejected when its maximal
// squared CUSUM divided by sigma2 exceeds the calibrated critical value of t plus gamma. Only
// series of the calibrated length are accepted. No segment is shorter than min_length.
QtmTables empirical_both_queue_tables(std::vector<double> const& x, double gamma, double sigma2,
                                      SegmentCost const& cost, unsigned long long min_length = 1);

}  // namespace qtm_detail
