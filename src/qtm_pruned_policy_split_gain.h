#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "failure.h"
#include "finite.h"
#include "focus_gaussian.h"
#include "interrupt.h"
#include "path_hulls.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_driver.h"
#include "rounding.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean.h"

// The pruned program (on the driver of qtm_pruned_driver.h) of the tests that pass a segment of
// N observations exactly when its largest split gain (the FOCuS statistic, unit variance) is at
// most a limit g(N): GaussianMean (g = gamma) and the length-penalised variants.
//
// Every candidate (s, t] is judged by a chain of ever more expensive checks, each of which either
// proves what the literal test object would answer or hands the case on:
//   0. the residual sum of squares of (lo, t], which bounds the largest split gain of every
//      (s, t] with s >= lo: it settles the short groups without their anchor;
//   1. group bounds: for an anchor a with s < a < t,
//        stat(s, t) <= max(stat(s, a), stat(a, t)) + B(s, a, t),
//      B the between-parts sum of squares of (s, a] and (a, t]. Anchors are dyadic: the pairs
//      (s, t) of anchor a (an odd multiple of 2^j) have a - 2^j <= s < a < t <= a + 2^j, so a
//      position t meets one anchor per set bit of t - 1, and the starts of one anchor are bounded
//      together (all of them, then bands of n1 = a - s in [2^b, 2^(b+1))) from their largest
//      stat(s, a) and their extreme means;
//   2. the same bound for one candidate;
//   3. the exact largest split gain from the dyadic block hulls (PathHulls);
//   4. the literal test object, fed from the candidate's start, when 3 lies within the rounding
//      allowance of gamma.
// Steps 1-3 decide only with a margin that covers the rounding of the literal test (sequential
// sums, at most about 12 N u Q for a segment of N observations with sum of squares Q) and of the
// bounds themselves, so no decision differs from the literal program's.
//
// stat(s, a) and stat(a, t) come from FOCuS states run backwards from a and forwards from a,
// with a running upper bound between exact evaluations: one more observation y raises the
// statistic of a stretch of n observations with mean m by at most n (y - m)^2 / (n + 1). The
// forward bound is made exact only when a group check fails with it, or when it passes the
// backward range's largest statistic (below that it cannot change a check).

namespace qtm_detail {

// The base of every gain-limit policy, with its defaults. A limit policy provides
//   Test make() const                  a fresh test for the literal fallback
//   double operator()(N) const         the largest split gain with which a segment of N >= 2
//                                      observations passes (+inf: all pass, -inf: none)
//   double scale(N) const              the size of the terms the test's own comparison adds and
//                                      subtracts (its rounding is relative to it)
// and overrides the traits that differ:
//   kConstant      the limit is the same for every length
//   kShifted       the test feeds x - (first observation), which enlarges the sums its rounding
//                  is proportional to
//   kJudges        the test is not decided by the largest split gain alone (the gain limit then
//                  only ever clears candidates): the policy judges every candidate that the
//                  bounds cannot clear, with
//                    bool passes(s, t, PathSums const&, PathHulls const&)  the literal verdict
//   kClearsRanges  a judging policy may pass a whole range of starts where the bounds leave it:
//                    bool clears_range(lo, hi, t, PathSums const&, PathHulls const&)
//   kClearsNodes   or one node of an anchor's starts, s = lo..hi < a, from the node's largest
//                  stat(s, a) and the extreme means of its (s, a]:
//                    bool clears_node(a, lo, hi, t, stat, low, high, PathSums const&,
//                                     PathHulls const&)
struct GainLimitBase {
  static constexpr bool kConstant = false;
  static constexpr bool kShifted = false;
  static constexpr bool kJudges = false;
  static constexpr bool kClearsRanges = false;
  static constexpr bool kClearsNodes = false;
};

// Gain limit of a test that compares its statistic with gamma at every length (GaussianMean).
template <class Test>
struct ConstantGainLimit : GainLimitBase {
  static constexpr bool kConstant = true;
  double gamma;
  Test make() const { return Test(); }
  double operator()(unsigned long long) const { return gamma; }
  double scale(unsigned long long) const { return std::fabs(gamma); }
};

using MeanGainLimit = ConstantGainLimit<GaussianMean>;

// The limit of a program whose judge supplies the gain limit per length, its scale, whether its
// test feeds shifted values (kShifted, as above), and the literal verdict on the candidates the
// bounds leave.
template <class Judge>
struct JudgedGainLimit : GainLimitBase {
  static constexpr bool kShifted = Judge::kShifted;
  static constexpr bool kJudges = true;
  Judge* judge;
  double operator()(unsigned long long n) const { return judge->gain_limit(n); }
  double scale(unsigned long long n) const { return judge->limit_scale(n); }
  bool passes(unsigned long long s, unsigned long long t, PathSums const& sums,
              PathHulls const& hulls) const {
    return judge->passes(s, t, sums, hulls);
  }
};

template <class Test, class Limit>
class PrunedProgram : public PrunedDriver<PrunedProgram<Test, Limit>, Test> {
  using Driver = PrunedDriver<PrunedProgram<Test, Limit>, Test>;
  friend Driver;

 public:
  // `allowance` scales the rounding allowance; values above 1 only move decisions to the later,
  // exact stages (the unit tests use it to exercise the literal fallback).
  PrunedProgram(std::vector<double> const& x, double gamma, QtmRule rule, SegmentCost const& cost,
                Limit limit, double allowance = 1.0)
      : Driver(x, gamma, rule, cost),
        sums_(x, false),
        hulls_(sums_),
        limit_(limit),
        allowance_(allowance) {
    build_limits();
    anchors_.resize(this->levels());
  }

  // Whether the pruned program applies: the series' sums of squares must stay far from overflow
  // so that the rounding allowances are meaningful.
  static bool applicable(std::vector<double> const& x, double gamma) {
    if (!is_finite(gamma)) return false;
    long double q = 0.0L;
    for (double v : x) q += static_cast<long double>(v) * v;
    const long double scaled = q * static_cast<long double>(x.size()) * x.size();
    return scaled < 1e280L;
  }

 private:
  using Driver::cost_;
  using Driver::gamma_;
  using Driver::n_;
  using Driver::stages_;
  using Driver::x_;

  using Verdict = typename Driver::Verdict;
  using Driver::kRefreshDivisor;

  // The residual sum of squares settles the short groups without their anchor.
  static constexpr bool kShortGroups = true;

  // Node::scan: the largest n1 (m1 - mu)^2, mu the anchor's centre.
  using Node = StartNode;

  struct Anchor : AnchorBase<Node> {
    double all_stat = 0.0;
    double left_scan = 0.0;  // max over s of n1 (m1 - mu)^2
    changepoint::GaussianFocusState right;
    double right_refresh = 0.0;  // the running bound is left alone below this level
  };

  // Rounding allowance of a decision on (s, t]: the literal test's sums, the bounds' and the
  // hulls' arithmetic; see the comment at the top.
  double margin(unsigned long long s, unsigned long long t) const {
    double q = sums_.squares(s, t);
    // sum (x - x_s)^2 <= 2 Q + 2 N max x^2
    if (Limit::kShifted) q = 2.0 * q + 2.0 * static_cast<double>(t - s) * squares_.largest(s, t);
    const double e = sums_.sum_error();
    return allowance_ * (mean_test_rounding(static_cast<double>(t - s), q, e) +
                         kFewRoundings * limit_.scale(t - s));
  }

  // The gain limit of segments of `length` observations.
  double limit_at(unsigned long long length) const {
    return Limit::kConstant ? limit_(length) : limits_[limits_leaves_ + length];
  }

  // Smallest gain limit over the lengths shortest..longest (a tree of minima over the lengths).
  double smallest_limit(unsigned long long shortest, unsigned long long longest) const {
    if (Limit::kConstant) return limit_(shortest);
    double best = std::numeric_limits<double>::infinity();
    unsigned long long lo = shortest + limits_leaves_;
    unsigned long long hi = longest + limits_leaves_ + 1;
    for (; lo < hi; lo >>= 1, hi >>= 1) {
      if (lo & 1ULL) best = std::min(best, limits_[lo++]);
      if (hi & 1ULL) best = std::min(best, limits_[--hi]);
    }
    return best;
  }

  // Whether a bound of the largest split gain of every segment (s', t], lo <= s' <= t -
  // shortest, settles them all as passing.
  bool clears(double bound, unsigned long long lo, unsigned long long t,
              unsigned long long shortest) const {
    const double lim = smallest_limit(shortest, t - lo);
    return bound + margin(lo, t) + limit_slack_ <= lim;
  }

  void build_limits() {
    double smallest_positive = std::numeric_limits<double>::infinity();
    if (!Limit::kConstant) {
      limits_leaves_ = 1;
      while (limits_leaves_ < n_ + 1) limits_leaves_ <<= 1;
      limits_.assign(2 * limits_leaves_, std::numeric_limits<double>::infinity());
      for (unsigned long long len = 2; len <= n_; ++len) {
        const double g = limit_(len);
        // a NaN limit passes nothing: treat it as -inf
        limits_[limits_leaves_ + len] = g == g ? g : -std::numeric_limits<double>::infinity();
      }
      for (unsigned long long i = limits_leaves_; i-- > 1;) {
        limits_[i] = std::min(limits_[2 * i], limits_[2 * i + 1]);
      }
    }
    double largest_scale = 0.0;
    for (unsigned long long len = 2; len <= n_; len = Limit::kConstant ? n_ + 1 : len + 1) {
      const double g = limit_at(len);
      if (g > 0.0 && g < smallest_positive) smallest_positive = g;
      if (is_finite(g)) largest_scale = std::max(largest_scale, std::fabs(g) + limit_.scale(len));
    }
    limit_slack_ = allowance_ * kBoundSlack * largest_scale;
    refresh_at_ = is_finite(smallest_positive) ? smallest_positive / kRefreshDivisor : 0.0;
    if constexpr (Limit::kShifted) squares_ = SquareMaxima(x_);
  }

  static double raise_bound(double bound, double count, double sum, double y) {
    if (count < 1.0) return 0.0;
    const double d = y - sum / count;
    return bound + count * (d * d) / (count + 1.0) * (1.0 + kBoundSlack);
  }

  void activate(Anchor& an, unsigned long long a) {
    an.reset(a);
    an.right = changepoint::GaussianFocusState();
    an.right_refresh = refresh_at_;
  }

  // stat(s, a) bounds for s = lo..a-1 from a FOCuS state run backwards from a, gathered in the
  // anchor's tree.
  void build_left(Anchor& an, unsigned long long lo) {
    const unsigned long long a = an.position;
    const unsigned long long len = a - lo;
    an.plant(len);
    an.centre = sums_.sum(lo, a) / static_cast<double>(len);
    an.left_scan = 0.0;
    changepoint::GaussianFocusState rev;
    double bound = 0.0;
    for (unsigned long long n1 = 1; n1 <= len; ++n1) {
      const double y = x_[a - n1];
      bound = raise_bound(bound, rev.increase.count, rev.increase.sum, y);
      rev.update(y);
      if (bound > refresh_at_) bound = rev.max_cost();
      const double sum1 = sums_.sum(a - n1, a);
      const double m1 = sum1 / static_cast<double>(n1);
      const double d = sum1 - static_cast<double>(n1) * an.centre;
      const double scan = d * d / static_cast<double>(n1);
      Node& leaf = an.tree[an.leaves + n1 - 1];
      leaf.stat = bound;
      leaf.low = m1;
      leaf.high = m1;
      leaf.scan = scan;
      an.left_scan = std::max(an.left_scan, scan);
    }
    Driver::merge_up(an.tree, an.leaves, merge_nodes);
    an.all_stat = an.tree[1].stat;
    // below the left range's largest statistic the right bound does not change a group check
    an.right_refresh = std::max(refresh_at_, an.all_stat);
    an.left_ready = true;
  }

  // Upper bound of stat(a, t), the forward state caught up to t; the running bound is replaced
  // by the exact statistic only when `tight` or above the refresh level.
  double right_stat(Anchor& an, unsigned long long t, bool tight) {
    for (; an.right_to < t; ++an.right_to) {
      const double y = x_[an.right_to];
      an.right_bound =
          raise_bound(an.right_bound, an.right.increase.count, an.right.increase.sum, y);
      an.right.update(y);
      an.right_exact = false;
    }
    if (!an.right_exact && (tight || an.right_bound > an.right_refresh)) {
      an.right_bound = an.right.max_cost();
      an.right_exact = true;
    }
    return an.right_bound;
  }

  // The exact verdict when it is clear of the rounding allowance.
  Verdict judge_exactly(unsigned long long s, unsigned long long t) const {
    const double lim = limit_at(t - s);
    const double g = hulls_.max_gain(s, t, s + 1, t - 1);
    const double m = margin(s, t) + limit_slack_;
    if (g + m <= lim) return Verdict::kPass;
    if (g - m > lim) return Verdict::kFail;
    return Verdict::kUnsure;
  }

  bool literal_passes(unsigned long long s, unsigned long long t) {
    return this->literal_verdict(s, t, [this] { return limit_.make(); });
  }

  bool passes(unsigned long long s, unsigned long long t) {
    if constexpr (Limit::kJudges) {
      ++stages_.literal;
      return limit_.passes(s, t, sums_, hulls_);
    } else {
      return this->exact_or_literal(s, t);
    }
  }

  // The largest split gain of a segment is at most its residual sum of squares, which only grows
  // as the segment is extended.
  bool short_group_clears(unsigned long long lo, unsigned long long a, unsigned long long t) const {
    return clears(sums_.residual_bound(lo, t), lo, t, t - a + 1);
  }

  // Judges the starts group_lo..a-1 of the anchor of `level` at t.
  template <class IsLive, class OnFail>
  bool judge_group(unsigned level, unsigned long long a, unsigned long long group_lo,
                   unsigned long long t, IsLive& is_live, OnFail& on_fail) {
    Anchor& an = this->ready_anchor(anchors_, level, a, group_lo);
    const double n2 = static_cast<double>(t - a);
    const double m2 = sums_.sum(a, t) / n2;
    const double right_dev = m2 - an.centre;
    const double between = between_bound(an.left_scan, n2 * right_dev * right_dev);
    double r = right_stat(an, t, false);
    bool settled = clears(std::max(an.all_stat, r) + between, group_lo, t, t - a + 1);
    if (!settled && !an.right_exact) {
      r = right_stat(an, t, true);
      settled = clears(std::max(an.all_stat, r) + between, group_lo, t, t - a + 1);
    }
    if (settled) {
      ++stages_.groups;
      return true;
    }
    r = right_stat(an, t, true);
    const GroupQuery q{an, a, t, a - group_lo, r, n2, m2};
    return this->descend(q, 1, 1, an.leaves, is_live, on_fail);
  }

  struct GroupQuery {
    Anchor const& an;
    unsigned long long a, t;
    unsigned long long live_len;  // starts a - live_len .. a - 1 may be live
    double right, n2, m2;
  };

  // Whether a bound of the starts n1 = first..widest of the node clears them all. Inlined into
  // the driver's descent: left a call, the multiscale limits' runs take about 4 % more CPU time
  // at n = 10^6.
  [[gnu::always_inline]] bool node_clears(GroupQuery const& q, unsigned long long node,
                                          unsigned long long first, unsigned long long last,
                                          unsigned long long widest) {
    Node const& nd = q.an.tree[node];
    const double spread =
        std::max((nd.high - q.m2) * (nd.high - q.m2), (nd.low - q.m2) * (nd.low - q.m2));
    const double right_dev = q.m2 - q.an.centre;
    const double between =
        std::min(pair_weight(static_cast<double>(widest), q.n2) * spread,
                 between_bound(
                     nd.scan, std::min(static_cast<double>(widest), q.n2) * right_dev * right_dev));
    return range_clears(q, node, first, last, widest, std::max(nd.stat, q.right) + between);
  }

  // Whether a bound of the statistic of every segment a node holds, or the limit's own range or
  // node checks, clear it as a whole (counting the stage that did).
  [[gnu::always_inline]] bool range_clears(GroupQuery const& q, unsigned long long node,
                                           unsigned long long first, unsigned long long last,
                                           unsigned long long widest, double bound) {
    if (clears(bound, q.a - widest, q.t, q.t - q.a + first)) {
      this->count_cleared(node, first, last);
      return true;
    }
    if constexpr (Limit::kClearsRanges) {
      if (first < last && limit_.clears_range(q.a - widest, q.a - first, q.t, sums_, hulls_)) {
        ++stages_.bands;
        return true;
      }
    }
    if constexpr (Limit::kClearsNodes) {
      Node const& nd = q.an.tree[node];
      if (limit_.clears_node(q.a, q.a - widest, q.a - first, q.t, nd.stat, nd.low, nd.high, sums_,
                             hulls_)) {
        ++(first == last ? stages_.candidates : stages_.bands);
        return true;
      }
    }
    return false;
  }

  PathSums sums_;
  PathHulls hulls_;
  Limit limit_;
  double refresh_at_ = 0.0;
  double allowance_;
  std::vector<double> limits_;  // tree of minima over lengths (leaf limits_leaves_ + length)
  unsigned long long limits_leaves_ = 0;
  SquareMaxima squares_;      // Limit::kShifted: the largest squares over stretches
  double limit_slack_ = 0.0;  // rounding of the tests' own comparison with their limit
  std::vector<Anchor> anchors_;
};

// The pruned program of GaussianMean.
class PrunedMeanProgram : public PrunedProgram<GaussianMean, MeanGainLimit> {
 public:
  PrunedMeanProgram(std::vector<double> const& x, double gamma, QtmRule rule,
                    SegmentCost const& cost, double allowance = 1.0)
      : PrunedProgram(x, gamma, rule, cost, MeanGainLimit{{}, gamma}, allowance) {}
};

}  // namespace qtm_detail
