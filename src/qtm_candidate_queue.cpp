/*
 * Runs the candidate-queue segmentation for two scan statistics. Each entry point only picks the
 * scanner type; one shared template builds that scanner from the series and hands it to the queue.
 */
#include "qtm_candidate_queue.h"

#include "scan_consistency_sharp.h"
#include "scan_verzelen.h"

namespace qtm_detail {

namespace {

template <class Scanner>
QtmTables scanner_queue_tables(std::vector<double> const& x, double gamma, double sigma2,
                               SegmentCost const& cost) {
  // N is the series length, taken as a 32-bit integer like the statistics' N
  const Scanner scanner(x, sigma2, static_cast<double>(static_cast<int>(x.size())));
  // The queue policy holds the scanner and x by reference, so the local scanner has to live until
  // the tables are returned.
  return scan_queue_tables(x, scanner, gamma, cost);
}

}  // namespace

QtmTables verzelen_queue_tables(std::vector<double> const& x, double gamma, double sigma2,
                                SegmentCost const& cost) {
  return scanner_queue_tables<VerzelenScanner>(x, gamma, sigma2, cost);
}

QtmTables consistency_sharp_queue_tables(std::vector<double> const& x, double gamma, double sigma2,
                                         SegmentCost const& cost) {
  return scanner_queue_tables<ConsistencySharpScanner>(x, gamma, sigma2, cost);
}

}  // namespace qtm_detail
