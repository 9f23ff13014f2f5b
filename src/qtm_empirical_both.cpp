#include "qtm_empirical_both.h"

#include <limits>
#include <string>

#include "empirical_both_table.h"
#include "failure.h"
#include "qtm_candidate_queue.h"

namespace qtm_detail {

namespace {

class EmpiricalBothPolicy {
 public:
  using Candidate = FocusCandidate;

  EmpiricalBothPolicy(std::vector<double> const& x, double gamma, double sigma2)
      : x_(x), gamma_(gamma), sigma2_(sigma2) {}

  Candidate fresh(unsigned long long start) const { return Candidate{start, {}}; }

  // The threshold depends on the end position t of the segments, not on their lengths.
  void begin_step(unsigned long long t) {
    // No segment of two observations ends at t = 1, so the critical values start at t = 2: t = 5
    // reads entry 3.
    threshold_ =
        t == 1 ? std::numeric_limits<double>::infinity() : kEmpiricalBothCritical[t - 2] + gamma_;
  }

  bool rejects(Candidate& c, unsigned long long t) {
    // Each call feeds only observation t, so a candidate must be offered every position after its
    // start, in order. The update comes first because a segment of one observation is never
    // rejected but must still be counted in the state.
    c.state.update(x_[t - 1]);
    return t - c.start >= 2 && c.state.max_cost() / sigma2_ > threshold_;
  }

 private:
  std::vector<double> const& x_;
  double gamma_;
  double sigma2_;
  double threshold_ = std::numeric_limits<double>::infinity();
};

}  // namespace

QtmTables empirical_both_queue_tables(std::vector<double> const& x, double gamma, double sigma2,
                                      SegmentCost const& cost, unsigned long long min_length) {
  if (x.size() != kEmpiricalBothLength) {
    fail("subtests = 'both_empirical' requires data of length " +
         std::to_string(kEmpiricalBothLength) + " (the calibrated series length).");
  }
  EmpiricalBothPolicy policy(x, gamma, sigma2);
  return run_candidate_queue(x.size(), cost, policy, min_length);
}

}  // namespace qtm_detail
