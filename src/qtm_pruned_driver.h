#pragma once

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "failure.h"
#include "interrupt.h"
#include "qtm_dynamic_program.h"
#include "qtm_least_count.h"
#include "qtm_right_alive.h"
#include "segment_cost.h"

// The candidate dynamic program under the rules "both" and "right" without feeding every live
// candidate at every step: the steps of both rules, the dyadic anchors that group the starts,
// the descent of an anchor's tree of starts and the cache of literal test objects, for every
// family of pruned programs. It computes the same tables as CandidateProgram<Test>.
//
// Anchors are dyadic: the pairs (s, t) of anchor a (an odd multiple of 2^j) have
// a - 2^j <= s < a < t <= a + 2^j, so a position t meets one anchor per set bit of t - 1. The
// starts of one anchor sit in the leaves of an implicit binary tree over n1 = a - s (leaf n1 - 1,
// children of node i at 2i and 2i + 1); a node whose bound clears every segment it holds is
// settled as a whole, and the newest starts are judged first.
//
// Under "both" the newest failing candidate and all older ones die; segment counts do not
// decrease along the live starts, so the smallest count sits on a prefix of them. With a minimum
// length m > 1 the live starts are the same (admissibility does not depend on m), but only those
// up to t - m that some segmentation reaches are offered, and the choice is LeastCountWindow's
// (qtm_least_count.h), which relies on no order of the counts. Under "right"
// every candidate dies at its own first failure; the candidates are judged at every step from the
// start, which is what the literal program's replay after the prefix phase amounts to. A bound
// holds for every start of its range, dead or alive, so clearing a range decides nothing about
// its dead starts; only alive starts are judged one by one.
//
// The family F derives from PrunedDriver<F, Test> (Test: the literal test it caches), which is
// also the base of its defaults, and provides
//   bool judge_group(level, a, lo, t, is_live, on_fail)
//                                       judges the starts lo..a-1 of anchor a at t, through
//                                       descend() with a query of its own; false when stopped
//   bool node_clears(q, node, first, last, widest)
//                                       whether the node's bound clears the starts
//                                       a - widest .. a - first (counting the stage it used)
//   bool passes(s, t)                   the verdict on one candidate (exact_or_literal() serves
//                                       a family with Verdict judge_exactly(s, t) and
//                                       bool literal_passes(s, t))
// and the query q of descend() holds a, t and live_len (starts a - live_len .. a - 1 may be live).
// It overrides the defaults where it differs:
//   kShortGroups, short_group_clears(lo, a, t)
//                                       a bound that needs no anchor settles every start lo..a-1
//                                       at t (asked while it settled the shorter groups of the
//                                       step; default: no such bound)
//   void begin_step(lo, t)              work once per step with the live starts lo.. at t
//                                       (default: none)
//   bool needs_judgement(s, t)          false for a segment the tests pass without looking
//                                       (default: every segment is judged)
//   void node_settled(q, node, first, last)
//                                       called once descend() has settled every live start of
//                                       the node below it, children first (default: nothing)
// Its anchors derive from AnchorBase<Node>, and ready_anchor() calls its
//   void activate(anchor, a)            makes the anchor the one at a (AnchorBase::reset and the
//                                       family's right-hand state)
//   void build_left(anchor, lo)         fills the anchor's tree for the starts lo..a-1
//
// The literal test objects of the candidates that the bounds leave are fed once from the start
// of their segment and kept until their start dies: one more observation costs less than the
// search that would end at the literal test again.

namespace qtm_detail {

// How many judgements each stage settled; the unit tests check that every stage is reached.
struct PrunedStages {
  unsigned long long groups = 0, bands = 0, candidates = 0, exact = 0, literal = 0;
  unsigned long long witnessed = 0;  // AR(1) FOCuS: failures shown by a candidate it keeps
  unsigned long long recalled = 0;   // passes from a bound kept from an earlier step
};

// Bounds over a range of starts of one anchor: the largest stat(s, a) (for the family's
// statistic), the extreme means of (s, a], and one more largest value the family defines.
struct StartNode {
  double stat;
  double low;
  double high;
  double scan;
};

inline StartNode merge_nodes(StartNode const& l, StartNode const& r) {
  return StartNode{std::max(l.stat, r.stat), std::min(l.low, r.low), std::max(l.high, r.high),
                   std::max(l.scan, r.scan)};
}

// What every family's anchor holds: the tree of its starts' bounds (over n1 = a - s, leaf
// n1 - 1, children of node i at 2i and 2i + 1), built once its left range is known, and a bound
// of the statistic of (a, right_to] that follows t.
template <class Node>
struct AnchorBase {
  unsigned long long position = 0;  // 0: not active yet
  bool left_ready = false;
  std::vector<Node> tree;
  unsigned long long leaves = 0;
  double centre = 0.0;  // mu, the mean of the left range
  unsigned long long right_to = 0;
  double right_bound = 0.0;
  bool right_exact = true;

  // An empty tree for `len` starts: as many leaves as the smallest power of two not below it,
  // each bounding nothing (no statistic, no mean).
  void plant(unsigned long long len) {
    leaves = 1;
    while (leaves < len) leaves <<= 1;
    const double inf = std::numeric_limits<double>::infinity();
    Node empty{};
    empty.stat = 0.0;
    empty.low = inf;
    empty.high = -inf;
    empty.scan = 0.0;
    tree.assign(2 * leaves, empty);
  }

  // Makes this the anchor at position a, its left range not built yet and its right part empty.
  void reset(unsigned long long a) {
    position = a;
    left_ready = false;
    right_to = a;
    right_bound = 0.0;
    right_exact = true;
  }
};

// Cost is the segment cost of the choice between candidates (see CandidateProgram).
template <class Family, class Test, class Cost = SegmentCost>
class PrunedDriver {
 public:
  using Stages = PrunedStages;

  Stages const& stages() const { return stages_; }

  // The tables with no segment shorter than min_length (a series shorter than it stays one
  // segment), as CandidateProgram computes them. No default: a runner that forgot the call's
  // minimum length would otherwise run without it.
  QtmTables run(unsigned long long min_length) {
    min_length_ = std::max(1ULL, std::min(min_length, n_));
    if (right_rule_) alive_.add(0, 0);
    for (unsigned long long t = 1; t <= n_; ++t) {
      poll_interrupt(kStepWork);
      const StepChoice choice = right_rule_ ? step_right(t) : step_both(t);
      tables_.cost_table[t] = choice.value;
      tables_.segment_counts[t] = choice.count;
      tables_.last_starts[t] = choice.start;
      if (right_rule_) alive_.add(t, choice.count);
    }
    if (tables_.segment_counts[n_] == kNotReached) {
      fail("no segmentation into segments of at least min_length observations is admissible");
    }
    if (right_rule_) {
      alive_.live_starts(n_, tables_.last_index_set);
    } else {
      for (unsigned long long s = n_ + 1; s-- > first_live_;) tables_.last_index_set.push_back(s);
    }
    return std::move(tables_);
  }

 protected:
  PrunedDriver(std::vector<double> const& x, double gamma, QtmRule rule, Cost const& cost)
      : x_(x),
        gamma_(gamma),
        right_rule_(rule == QtmRule::kRight),
        cost_(cost),
        n_(x.size()),
        tables_(n_) {
    while ((1ULL << levels_) <= n_) ++levels_;
  }

  enum class Verdict { kPass, kFail, kUnsure };

  // The family's exact verdict on one candidate (judge_exactly), counted as an exact stage, and
  // its literal test (literal_passes) where that verdict is unsure.
  bool exact_or_literal(unsigned long long s, unsigned long long t) {
    const Verdict v = family().judge_exactly(s, t);
    ++(v == Verdict::kUnsure ? stages_.literal : stages_.exact);
    return v == Verdict::kUnsure ? family().literal_passes(s, t) : v == Verdict::kPass;
  }

  // The family's defaults (see the top).
  static constexpr bool kShortGroups = false;
  bool short_group_clears(unsigned long long, unsigned long long, unsigned long long) const {
    return false;
  }
  void begin_step(unsigned long long, unsigned long long) {}
  bool needs_judgement(unsigned long long, unsigned long long) const { return true; }
  template <class Query>
  void node_settled(Query const&, unsigned long long, unsigned long long, unsigned long long) {}

  // A running bound of a statistic above the smallest limit / kRefreshDivisor is replaced by the
  // exact statistic: below it the bound settles most groups, above it an exact value saves more
  // work than it costs.
  static constexpr double kRefreshDivisor = 6.0;

  // One anchor per level: the active anchor of positions t with bit j of t - 1 set.
  unsigned levels() const { return levels_; }

  // Descends the anchor's tree over n1 = first..last, newest starts first, clearing every node
  // whose bound clears it; false when `on_fail` stops the judgement.
  template <class Query, class IsLive, class OnFail>
  bool descend(Query const& q, unsigned long long node, unsigned long long first,
               unsigned long long last, IsLive& is_live, OnFail& on_fail) {
    if (first > q.live_len) return true;
    const unsigned long long widest = std::min(last, q.live_len);
    if (family().node_clears(q, node, first, last, widest)) return true;
    if (first == last) {
      const unsigned long long s = q.a - first;
      if (family().needs_judgement(s, q.t) && is_live(s) && !family().passes(s, q.t)) {
        return !on_fail(s);
      }
    } else {
      const unsigned long long mid = first + (last - first) / 2;
      if (!descend(q, 2 * node, first, mid, is_live, on_fail) ||
          !descend(q, 2 * node + 1, mid + 1, last, is_live, on_fail)) {
        return false;
      }
    }
    family().node_settled(q, node, first, last);
    return true;
  }

  // Fills the inner nodes of a tree of starts from its leaves.
  template <class Node, class Merge>
  static void merge_up(std::vector<Node>& tree, unsigned long long leaves, Merge merge) {
    for (unsigned long long i = leaves; i-- > 1;) tree[i] = merge(tree[2 * i], tree[2 * i + 1]);
  }

  // The anchor of `level`, made the anchor at a (the family's activate) and its left range
  // built from lo (build_left) when it is not yet.
  template <class Anchor>
  Anchor& ready_anchor(std::vector<Anchor>& anchors, unsigned level, unsigned long long a,
                       unsigned long long lo) {
    Anchor& an = anchors[level];
    if (an.position != a) family().activate(an, a);
    if (!an.left_ready) family().build_left(an, lo);
    return an;
  }

  // Counts a node settled by a bound: the root settles the anchor's whole group.
  void count_cleared(unsigned long long node, unsigned long long first, unsigned long long last) {
    ++(node == 1 ? stages_.groups : first == last ? stages_.candidates : stages_.bands);
  }

  // The literal verdict on (s, t] from the cached test of start s, made by `make()` when absent
  // and fed up to t.
  template <class Make>
  bool literal_verdict(unsigned long long s, unsigned long long t, Make make) {
    auto it = literal_.find(s);
    if (it == literal_.end()) it = literal_.emplace(s, LiteralTest{make(), s}).first;
    LiteralTest& lt = it->second;
    poll_interrupt((t - lt.updated_to) * kFocusWork);  // the catch-up below
    for (; lt.updated_to < t; ++lt.updated_to) lt.test.update(x_[lt.updated_to]);
    return lt.test.passes(gamma_);
  }

  bool has_literal(unsigned long long s) const { return literal_.count(s) != 0; }

  double offered(unsigned long long s, unsigned long long t) const {
    return tables_.cost_table[s] + cost_(s, t);
  }

  std::vector<double> const& x_;
  double gamma_;
  bool right_rule_;
  Cost const& cost_;
  unsigned long long n_;
  QtmTables tables_;
  Stages stages_;

 private:
  struct LiteralTest {
    Test test;
    unsigned long long updated_to;
  };

  Family& family() { return static_cast<Family&>(*this); }

  // Judges the starts lo..t-2 for which `is_live(s)` holds at t, newest first; `on_fail(s)` is
  // called for every one that fails and returns whether to stop. Returns false when stopped.
  template <class IsLive, class OnFail>
  bool judge_all(unsigned long long lo, unsigned long long t, IsLive is_live, OnFail on_fail) {
    const unsigned long long last = t - 1;
    family().begin_step(lo, t);
    bool short_groups = Family::kShortGroups;
    for (unsigned level = 0; level < levels_; ++level) {
      if (((last >> level) & 1ULL) == 0) continue;
      const unsigned long long a = (last >> level) << level;
      if (a == 0 || a - 1 < lo) break;
      const unsigned long long group_lo = std::max(a - (1ULL << level), lo);
      if (short_groups && family().short_group_clears(group_lo, a, t)) {
        ++stages_.groups;
        continue;
      }
      short_groups = false;
      if (!family().judge_group(level, a, group_lo, t, is_live, on_fail)) return false;
    }
    return true;
  }

  StepChoice step_both(unsigned long long t) {
    tables_.nb[t - 1] = t - first_live_;
    if (t >= 2) {
      unsigned long long failed = 0;
      bool any = false;
      judge_all(
          first_live_, t, [](unsigned long long) { return true; },
          [&](unsigned long long s) {
            failed = s;
            any = true;
            return true;
          });
      if (any) {
        first_live_ = failed + 1;
        drop_literal_below(first_live_);
      }
    }
    const auto offered_at_t = [&](unsigned long long s) { return offered(s, t); };
    if (min_length_ > 1) {
      return window_.choose(tables_.segment_counts, tables_.cost_table, first_live_, t, min_length_,
                            offered_at_t);
    }
    return chooser_.choose(tables_.segment_counts, tables_.cost_table, first_live_, t,
                           offered_at_t);
  }

  StepChoice step_right(unsigned long long t) {
    tables_.nb[t - 1] = alive_.live_count(t);
    if (t >= 2) {
      judge_all(
          alive_.first_alive(), t, [this](unsigned long long s) { return alive_.alive(s); },
          [this](unsigned long long s) {
            alive_.kill(s, tables_.segment_counts[s]);
            literal_.erase(s);
            return false;
          });
    }
    return alive_.choose(cost_(0, t), t, min_length_,
                         [&](unsigned long long s) { return offered(s, t); });
  }

  void drop_literal_below(unsigned long long lo) {
    if (literal_.empty()) return;
    for (auto it = literal_.begin(); it != literal_.end();) {
      it = it->first < lo ? literal_.erase(it) : std::next(it);
    }
  }

  unsigned levels_ = 1;
  std::unordered_map<unsigned long long, LiteralTest> literal_;
  unsigned long long first_live_ = 0;  // "both": live starts are first_live_ .. t-1
  unsigned long long min_length_ = 1;
  LeastCountChooserFor<Cost> chooser_{cost_, n_};  // "both"
  LeastCountWindow<Cost> window_{cost_, n_};       // "both" with a minimum length above 1
  RightAliveStarts alive_{right_rule_ ? n_ : 0};   // "right"
};

}  // namespace qtm_detail
