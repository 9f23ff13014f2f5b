#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "finite.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_driver.h"
#include "range_order_statistics.h"
#include "segment_cost.h"
#include "segment_test_quantile.h"

// The pruned program (on the driver of qtm_pruned_driver.h) of QuantileCostExact, the spread
// between the values of ranks lo(m) = floor(tau (m - 1)) and hi(m) = floor((1 - tau)(m - 1)) of a
// segment of m observations.
//
// A node of starts s = a - widest .. a - first at t holds segments (s, t] of m >= m0 = t - a +
// first observations, all inside B = (a - widest, t]. A segment's value of rank r is at least the
// value of rank r of any stretch holding it, and its value of rank m - c (the c-th largest) is at
// most the c-th largest of that stretch. Both ranks only move one way with m: lo(m) does not
// decrease, and neither does c(m) = m - hi(m), since hi grows by at most one per observation. So
// every segment of the node has
//   spread(s, t) <= (c(m0)-th largest of B) - (value of rank lo(m0) of B),
// two order statistics of B from the order statistics of the whole series. The values compared
// are observations themselves and rounding is monotone, so a bound at most gamma passes every
// segment of the node exactly as the literal test does; a single start is judged by the literal
// test itself, which reads the same order statistics. Under "right" the stretch B begins at the
// node's oldest start still alive: the dead ones, whose segments failed, would widen it across
// the change that failed them.

namespace qtm_detail {

class PrunedQuantileExactProgram
    : public PrunedDriver<PrunedQuantileExactProgram, QuantileCostExact> {
  using Driver = PrunedDriver<PrunedQuantileExactProgram, QuantileCostExact>;
  friend Driver;

 public:
  PrunedQuantileExactProgram(std::vector<double> const& x, double gamma, QtmRule rule,
                             SegmentCost const& cost, double quantile)
      : Driver(x, gamma, rule, cost),
        order_(x),
        quantile_(quantile),
        next_alive_(this->right_rule_ ? x.size() + 2 : 0) {
    for (unsigned long long s = 0; s < next_alive_.size(); ++s) next_alive_[s] = s;
  }

  // The bound needs hi(m + 1) - hi(m) <= 1: with m below 2^31 the products (1 - tau)(m - 1)
  // round by less than 2^-22 each, which 1 - tau <= 1 - 2^-20 leaves room for. The literal
  // test counts in 32 bits.
  static bool applicable(std::vector<double> const& x, double quantile) {
    return quantile >= 0x1p-20 && x.size() < (1ULL << 31);
  }

 private:
  using Driver::gamma_;
  using Driver::stages_;

  struct Query {
    unsigned long long a, t;
    unsigned long long live_len;  // starts a - live_len .. a - 1 may be live
  };

  // The literal test's rank of probability `prob` among m observations.
  static unsigned long long rank_at(double prob, unsigned long long m) {
    const auto last = static_cast<std::int32_t>(m - 1);
    const auto r = static_cast<std::int32_t>(std::floor(prob * static_cast<double>(last)));
    return static_cast<unsigned long long>(std::clamp<std::int32_t>(r, 0, last));
  }

  // Settles the newest starts first by bands of lengths [2^b, 2^(b+1)) counted back from t, which
  // bound each segment with at most twice its length; the starts settled_lo_..t-2 pass. The
  // groups and their nodes are left for the starts older than the first band that does not clear.
  void begin_step(unsigned long long lo, unsigned long long t) {
    settled_lo_ = t - 1;
    for (unsigned long long shortest = 2; shortest <= t - lo; shortest *= 2) {
      const unsigned long long longest = std::min(2 * shortest - 1, t - lo);
      if (!range_clears(t - longest, t - shortest, t)) return;
      ++stages_.bands;
      settled_lo_ = t - longest;
    }
  }

  // Judges the starts group_lo..a-1 at t; the groups need no state of their own.
  template <class IsLive, class OnFail>
  bool judge_group(unsigned, unsigned long long a, unsigned long long group_lo,
                   unsigned long long t, IsLive& is_live, OnFail& on_fail) {
    if (group_lo >= settled_lo_) {
      ++stages_.groups;
      return true;
    }
    const Query q{a, t, a - group_lo};
    unsigned long long leaves = 1;
    while (leaves < q.live_len) leaves <<= 1;
    return this->descend(q, 1, 1, leaves, is_live, on_fail);
  }

  // The oldest start s' >= s not yet failed under "right" (s itself under "both"), through links
  // to the next start that are halved on the way.
  unsigned long long alive_from(unsigned long long s) {
    if (next_alive_.empty()) return s;
    while (next_alive_[s] != s) {
      next_alive_[s] = next_alive_[next_alive_[s]];
      s = next_alive_[s];
    }
    return s;
  }

  // Whether the bound clears every live start s_lo..s_hi at t (see the top).
  bool range_clears(unsigned long long s_lo, unsigned long long s_hi, unsigned long long t) {
    const unsigned long long from = alive_from(s_lo);
    if (from > s_hi) return true;  // every start of the range has failed
    const unsigned long long size = t - from;
    const unsigned long long m0 = t - s_hi;
    const unsigned long long c0 = m0 - rank_at(1.0 - quantile_, m0);
    const double upper = order_.kth_smallest(from, t, size - c0);
    const double lower = order_.kth_smallest(from, t, rank_at(quantile_, m0));
    const double bound = upper - lower;
    return is_finite(bound) && gamma_ >= bound;
  }

  bool node_clears(Query const& q, unsigned long long node, unsigned long long first,
                   unsigned long long last, unsigned long long widest) {
    if (q.a - widest < settled_lo_ && !range_clears(q.a - widest, q.a - first, q.t)) return false;
    this->count_cleared(node, first, last);
    return true;
  }

  bool passes(unsigned long long s, unsigned long long t) {
    ++stages_.exact;
    QuantileCostExact test(order_, s, quantile_);
    test.count = static_cast<std::int32_t>(t - s);
    const bool pass = test.passes(gamma_);
    if (!pass && !next_alive_.empty()) next_alive_[s] = s + 1;  // "right": s dies now
    return pass;
  }

  RangeOrderStatistics order_;
  double quantile_;
  std::vector<unsigned long long> next_alive_;  // "right": s when alive, else a later start
  unsigned long long settled_lo_ = 0;           // this step's starts settled_lo_..t-2 pass
};

}  // namespace qtm_detail
