#pragma once

#include <algorithm>
#include <deque>
#include <vector>

#include "failure.h"
#include "focus_gaussian.h"
#include "interrupt.h"
#include "qtm_dynamic_program.h"
#include "segment_cost.h"

// The candidate-queue form of the fewest-segment segmentation. Candidates are kept oldest first;
// at each position they are judged newest first, and the first rejected candidate goes together
// with every older one: its segment is a sub-segment of theirs, so they are rejected as well.
// The live candidates of each position count towards the interrupt poll.
//
// A queue policy must provide:
//   using Candidate = ...;                        movable, with a field `start`
//   Candidate fresh(unsigned long long start)     a candidate that has seen no observation
//   void begin_step(unsigned long long t)         called once before position t is processed
//   bool rejects(Candidate& c, unsigned long long t)
//       feed x[t-1] to c and judge its segment x[c.start..t-1]; true when it is rejected

namespace qtm_detail {

// With a minimum length m only the starts up to t - m that some segmentation reaches are
// offered; a position that none reaches keeps count kNotReached and an infinite cost, and a
// series without such a segmentation of all of it fails. A series shorter than m stays one
// segment.
template <class Policy>
QtmTables run_candidate_queue(unsigned long long n, SegmentCost const& cost, Policy& policy,
                              unsigned long long min_length = 1) {
  const unsigned long long m = std::max(1ULL, std::min(min_length, n));
  QtmTables tables(n);
  std::deque<typename Policy::Candidate> queue;
  queue.push_back(policy.fresh(0));
  for (unsigned long long t = 1; t <= n; ++t) {
    // each live candidate is fed, judged and offered at most once
    poll_interrupt(queue.size() * kFocusWork);
    policy.begin_step(t);
    tables.nb[t - 1] = queue.size();
    for (std::size_t i = queue.size(); i-- > 0;) {
      if (policy.rejects(queue[i], t)) {
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        break;
      }
    }
    // Fewest segments first, then the least cost; the newest candidate is never rejected, so
    // the queue is not empty. Strict comparisons keep the older candidate on exact ties.
    StepChoice choice;
    for (auto const& c : queue) {
      if (t - c.start < m || tables.segment_counts[c.start] == kNotReached) continue;
      const unsigned long long count = tables.segment_counts[c.start] + 1;
      const double value = tables.cost_table[c.start] + cost(c.start, t);
      if (count < choice.count || (count == choice.count && value < choice.value)) {
        choice = StepChoice{value, count, c.start};
      }
    }
    tables.cost_table[t] = choice.value;
    tables.segment_counts[t] = choice.count;
    tables.last_starts[t] = choice.start;
    queue.push_back(policy.fresh(t));
  }
  if (tables.segment_counts[n] == kNotReached) {
    fail("no segmentation into segments of at least min_length observations is admissible");
  }
  tables.last_index_set.reserve(queue.size());
  for (auto it = queue.rbegin(); it != queue.rend(); ++it)
    tables.last_index_set.push_back(it->start);
  return tables;
}

// A candidate of the queues: its start and the FOCuS state of its observations (centred by
// x[start] in the penalised-CUSUM queues, raw in the empirical one).
struct FocusCandidate {
  unsigned long long start;
  changepoint::GaussianFocusState state;
};

// Rejects a candidate once some sub-segment of its segment, split anywhere, has a scan value
// above gamma. Candidates are judged newest first and judging stops at the first rejection, so
// every candidate is judged against gamma itself: a segment whose bound lies below gamma cannot
// reject anything and its split scan is skipped, while a value above gamma is found exactly when
// it exists (it exceeds its own bound's floor).
template <class Scanner>
class ScanQueuePolicy {
 public:
  using Candidate = FocusCandidate;

  ScanQueuePolicy(Scanner const& scanner, std::vector<double> const& x, double gamma)
      : scanner_(scanner), x_(x), gamma_(gamma) {}

  Candidate fresh(unsigned long long start) const { return Candidate{start, {}}; }

  void begin_step(unsigned long long) {}

  bool rejects(Candidate& c, unsigned long long t) {
    c.state.update(x_[t - 1] - x_[c.start]);
    return scanner_.extend(c.start, t, gamma_, c.state, true) > gamma_;
  }

 private:
  Scanner const& scanner_;
  std::vector<double> const& x_;
  double gamma_;
};

// The queue segmentation of `scanner`, built on x, no segment shorter than min_length.
template <class Scanner>
QtmTables scan_queue_tables(std::vector<double> const& x, Scanner const& scanner, double gamma,
                            SegmentCost const& cost, unsigned long long min_length = 1) {
  ScanQueuePolicy<Scanner> policy(scanner, x, gamma);
  return run_candidate_queue(x.size(), cost, policy, min_length);
}

// The queue segmentations whose segments hold no sub-segment with a Verzelen (respectively
// consistency-sharp) value above gamma, with N the series length.
QtmTables verzelen_queue_tables(std::vector<double> const& x, double gamma, double sigma2,
                                SegmentCost const& cost);
QtmTables consistency_sharp_queue_tables(std::vector<double> const& x, double gamma, double sigma2,
                                         SegmentCost const& cost);

}  // namespace qtm_detail
