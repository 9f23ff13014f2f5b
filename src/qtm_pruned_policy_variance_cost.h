#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "finite.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_driver.h"
#include "qtm_right_prefix.h"
#include "rounding.h"
#include "segment_cost.h"
#include "segment_test_variance_cost.h"

// The pruned program (on the driver of qtm_pruned_driver.h) of VarianceCost, which passes a
// segment when its population variance is at most gamma.
//
// For an anchor a with s < a < t, the segment (s, t] is its left part (s, a] (n1 observations,
// variance v1, mean m1) and its right part (a, t] (n2, v2, m2). With w = n1 / (n1 + n2),
//   var(s, t) = w v1 + (1 - w) v2 + w (1 - w) (m1 - m2)^2,
// so a node of starts n1 = first..widest, whose largest v1 is V1 and whose means m1 lie in
// [low, high], has var(s, t) <= max over w in [w(first), w(widest)] of
//   f(w) = v2 + w (V1 - v2 + D) - w^2 D,  D = max((low - m2)^2, (high - m2)^2),
// a concave quadratic, largest at w = (V1 - v2 + D) / (2 D) clamped to the interval. The left
// parts come from a Welford pass run backwards from a when the anchor is first needed, the right
// part from one run forwards from a; a single start gets the formula's value itself.
//
// Rounding. Welford's method on N values within a range R of width and of largest magnitude A
// errs in the mean by at most u (N/2 + 4)(A + R) (each step's sum rounds by u A, and the step's
// weight k / N spreads it) and in the variance by at most u (N + 7)(R^2 + A R): the mean's error
// e enters each squared deviation as 2 e R, the sums of squares round by N u R^2. The bounds
// read two such passes and compare with a third, the literal test's, so their combined error is
// below 7 u (n + 8)(R^2 + A R); the allowance 2^-44 (n + 8)(R^2 + A R) = 512 u (...) leaves a
// factor 70, with a floor for subnormal products. A decision is made only clear of it; where the
// formula's value lies within it, the literal test object is fed from the start and asked.

namespace qtm_detail {

class PrunedVarianceCostProgram : public PrunedDriver<PrunedVarianceCostProgram, VarianceCost> {
  using Driver = PrunedDriver<PrunedVarianceCostProgram, VarianceCost>;
  friend Driver;

 public:
  // `allowance` scales the rounding allowance; values above 1 only move decisions to the literal
  // test objects (the unit tests use it to exercise them).
  PrunedVarianceCostProgram(std::vector<double> const& x, double gamma, QtmRule rule,
                            SegmentCost const& cost, double allowance = 1.0)
      : Driver(x, gamma, rule, cost), allowance_(allowance * rounding_allowance(x)) {
    anchors_.resize(this->levels());
  }

  // Under "right", without a minimum length, a series whose every prefix passes needs one
  // Welford pass.
  QtmTables run(unsigned long long min_length) {
    if (this->right_rule_ && min_length <= 1 && whole_prefix_passes(x_, gamma_, VarianceCost())) {
      return whole_prefix_tables(n_, this->cost_);
    }
    return Driver::run(min_length);
  }

  // Whether the pruned program applies: a finite gamma, and an allowance finite and small
  // beside gamma (otherwise no bound could clear a candidate and the literal program is as fast).
  static bool applicable(std::vector<double> const& x, double gamma) {
    if (!is_finite(gamma)) return false;
    const double e = rounding_allowance(x);
    return is_finite(e) && 8.0 * e <= std::fabs(gamma);
  }

 private:
  using Driver::gamma_;
  using Driver::n_;
  using Driver::stages_;
  using Driver::x_;
  using Verdict = typename Driver::Verdict;

  // Node: the largest v1 (stat) and the extreme m1 (low, high) of its starts.
  using Node = StartNode;

  struct Anchor : AnchorBase<Node> {
    VarianceCost right;  // the observations of (a, right_to]
  };

  struct Query {
    Anchor const& an;
    unsigned long long a, t;
    unsigned long long live_len;  // starts a - live_len .. a - 1 may be live
    double n2, v2, m2;
  };

  static double rounding_allowance(std::vector<double> const& x) {
    if (x.empty()) return 0.0;
    const auto mm = std::minmax_element(x.begin(), x.end());
    const double lo = *mm.first, hi = *mm.second;
    const double range = hi - lo;
    const double largest = std::max(std::fabs(lo), std::fabs(hi));
    const double n = static_cast<double>(x.size()) + 8.0;
    return 0x1p-44 * n * (range * range + largest * range) + n * 0x1p-1060;
  }

  static double variance_of(VarianceCost const& w) { return w.m2 / w.count; }

  void activate(Anchor& an, unsigned long long a) {
    an.reset(a);
    an.right = VarianceCost();
  }

  // Leaves of the starts lo..a-1 (n1 = a - s) from a Welford pass backwards from a; a start
  // that is dead already holds no bound.
  template <class IsLive>
  void build_left(Anchor& an, unsigned long long lo, IsLive& is_live) {
    const unsigned long long a = an.position;
    const unsigned long long len = a - lo;
    an.plant(len);
    VarianceCost rev;
    for (unsigned long long n1 = 1; n1 <= len; ++n1) {
      rev.update(x_[a - n1]);
      if (!is_live(a - n1)) continue;
      Node& leaf = an.tree[an.leaves + n1 - 1];
      leaf.stat = variance_of(rev);
      leaf.low = rev.mean;
      leaf.high = rev.mean;
    }
    Driver::merge_up(an.tree, an.leaves, merge_nodes);
    an.left_ready = true;
  }

  template <class IsLive, class OnFail>
  bool judge_group(unsigned level, unsigned long long a, unsigned long long group_lo,
                   unsigned long long t, IsLive& is_live, OnFail& on_fail) {
    Anchor& an = anchors_[level];
    if (an.position != a) activate(an, a);
    if (!an.left_ready) build_left(an, group_lo, is_live);
    for (; an.right_to < t; ++an.right_to) an.right.update(x_[an.right_to]);
    const Query q{
        an, a, t, a - group_lo, static_cast<double>(t - a), variance_of(an.right), an.right.mean};
    query_ = &q;
    const bool done = this->descend(q, 1, 1, an.leaves, is_live, on_fail);
    query_ = nullptr;
    return done;
  }

  // Whether the quadratic bound clears the starts n1 = first..widest of the node.
  bool node_clears(Query const& q, unsigned long long node, unsigned long long first,
                   unsigned long long last, unsigned long long widest) {
    Node const& nd = q.an.tree[node];
    if (!(nd.low <= nd.high)) {  // no start of the node was live when the tree was built
      this->count_cleared(node, first, last);
      return true;
    }
    const double d =
        std::max((nd.low - q.m2) * (nd.low - q.m2), (nd.high - q.m2) * (nd.high - q.m2));
    const double w_lo = static_cast<double>(first) / (static_cast<double>(first) + q.n2);
    const double w_hi = static_cast<double>(widest) / (static_cast<double>(widest) + q.n2);
    const double slope = nd.stat - q.v2 + d;
    double w = d > 0.0 ? slope / (2.0 * d) : (slope >= 0.0 ? w_hi : w_lo);
    w = std::min(std::max(w, w_lo), w_hi);
    const double f = q.v2 + w * slope - w * w * d;
    const double bound = f + kBoundSlack * (nd.stat + q.v2 + d) + allowance_;
    if (!(bound <= gamma_)) return false;
    this->count_cleared(node, first, last);
    return true;
  }

  // The formula's value for one start, decided when clear of the allowance.
  Verdict judge_exactly(unsigned long long s, unsigned long long) const {
    Query const& q = *query_;
    Node const& leaf = q.an.tree[q.an.leaves + (q.a - s) - 1];
    const double n1 = static_cast<double>(q.a - s), n = n1 + q.n2;
    const double d = (leaf.low - q.m2) * (leaf.low - q.m2);
    const double value = (n1 * leaf.stat + q.n2 * q.v2 + n1 * q.n2 / n * d) / n;
    const double margin = kBoundSlack * (leaf.stat + q.v2 + d) + allowance_;
    if (value + margin <= gamma_) return Verdict::kPass;
    if (value - margin > gamma_) return Verdict::kFail;
    return Verdict::kUnsure;
  }

  bool literal_passes(unsigned long long s, unsigned long long t) {
    return this->literal_verdict(s, t, [] { return VarianceCost(); });
  }

  bool passes(unsigned long long s, unsigned long long t) { return this->exact_or_literal(s, t); }

  double allowance_;
  std::vector<Anchor> anchors_;
  Query const* query_ = nullptr;  // the group being judged, for the single starts' values
};

}  // namespace qtm_detail
