// Bench-only hook, compiled by bench/pruned_scans.R with Rcpp::sourceCpp: the candidate-queue
// form of the "verzelen" and "both_correction" segmentations, which qtm() no longer runs, so that
// its time can be set beside the pruned program's in one run. Returns the final segment count.

// [[Rcpp::plugins(cpp17)]]
#include <Rcpp.h>

#include <vector>

// bench/pruned_scans.R copies this file beside the library's sources before compiling it;
// sourceCpp compiles the source of every header included here that has one.
#include "failure.h"
#include "interrupt.h"
#include "qtm_candidate_queue.h"
#include "scan_consistency_sharp.h"
#include "scan_verzelen.h"
#include "segment_cost.h"

// [[Rcpp::export]]
double scan_queue_segments(std::vector<double> const& x, double gamma, double sigma2, bool sharp) {
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  const qtm_detail::QtmTables t =
      sharp ? qtm_detail::consistency_sharp_queue_tables(x, gamma, sigma2, cost)
            : qtm_detail::verzelen_queue_tables(x, gamma, sigma2, cost);
  return static_cast<double>(t.segment_counts.back());
}
