#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "finite.h"
#include "path_hulls.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_driver.h"
#include "qtm_pruned_recall.h"
#include "rounding.h"
#include "scale_split.h"
#include "segment_cost.h"
#include "segment_test_gamma.h"

// The pruned program of the scale-change tests, on the driver of qtm_pruned_driver.h. Their
// statistic on a segment is its largest split log-likelihood ratio, in the path of the observations
// (GammaRate) or of their squares (GaussianVariance), and they pass it when that is at most gamma.
// The arguments of the split-gain program (qtm_pruned_policy_split_gain.h) carry over from the
// mean test with the ratio in place of the split gain:
//   stat(s, t) <= max(stat(s, a), stat(a, t)) + B(s, a, t), B the ratio of the split at a,
// since for tau <= a the ratio of (s, t] at tau exceeds that of (s, a] at tau by
// B(s, a, t) - B(tau, a, t) (and symmetrically for tau > a). The anchors' statistics are exact,
// from the hulls of their path points (ScaleScan), and the margins are those of scale_literal
// and scale_ours.

namespace qtm_detail {

template <class Test, class Family, class Cost = SegmentCost>
class PrunedScaleProgram : public PrunedDriver<PrunedScaleProgram<Test, Family, Cost>, Test, Cost> {
  using Driver = PrunedDriver<PrunedScaleProgram<Test, Family, Cost>, Test, Cost>;
  friend Driver;

 public:
  // `allowance` scales the rounding allowance; values above 1 only move decisions to the later,
  // exact stages (the unit tests use it to exercise the literal fallback).
  PrunedScaleProgram(std::vector<double> const& x, double gamma, QtmRule rule, Cost const& cost,
                     double allowance = 1.0)
      : Driver(x, gamma, rule, cost),
        path_(make_path(x)),
        scale_(path_),
        sums_(path_, true),
        hulls_(sums_),
        allowance_(allowance) {
    build_limits();
    scale_logs_ = scale_.largest_log();
    log_n_ = std::log(static_cast<double>(std::max<unsigned long long>(this->n_, 1)));
    path_total_ = scale_.sum(0, this->n_);
    scale_abs_ = 0x1p-99 * path_total_;
    anchors_.resize(this->levels());
    judged_.resize(this->n_ + 1);
  }

  // Whether the pruned program applies: every path value finite and not negative (zeros are
  // settled by the literal tests where they make a part's sum zero), the sums far from overflow,
  // and few enough values that a running sum's relative error stays below 2^-22.
  static bool applicable(std::vector<double> const& x, double gamma) {
    if (!is_finite(gamma)) return false;
    if (x.size() >= (1ULL << 30)) return false;
    const std::vector<double> y = make_path(x);
    long double total = 0.0L;
    for (double v : y) {
      if (!(v >= 0.0 && is_finite(v))) return false;
      total += v;
    }
    return total < 1e290L;
  }

 private:
  using Verdict = typename Driver::Verdict;

  // The longest right part that may be set apart as too small (prepare_scale_step).
  static constexpr unsigned long long kTail = 32;

  // Node::scan: the largest 1 / (mean) of a left part (s, tau], tau <= a. The between-parts
  // ratio is at most n1 D(m1, mu) + n2 D(m2, mu) for any mu (the pooled mean minimises that
  // sum), D(m, mu) = m / mu - 1 - log(m / mu); with mu the anchor's centre the left term is the
  // start's own, and a node keeps the largest of it (`dev`) and of stat(s, a) plus it
  // (`coupled`), which bounds the pair without adding the largest statistic of one start to the
  // largest ratio of another.
  struct Node : StartNode {
    double dev = 0.0;
    double coupled = 0.0;
  };

  static Node merge(Node const& l, Node const& r) {
    Node m;
    static_cast<StartNode&>(m) = merge_nodes(l, r);
    m.dev = std::max(l.dev, r.dev);
    m.coupled = std::max(l.coupled, r.coupled);
    return m;
  }

  // Bounds of a start's or a node's live starts (qtm_pruned_recall.h), taken where no split was
  // set apart in a tail.
  using Recall = RecalledBound;

  struct Anchor : AnchorBase<Node> {
    bool left_certain = true;     // the left statistics' scan dropped no point in doubt
    ScaleScan right_scan;         // the exact statistic of (a, right_to]
    double right_head = 0.0;      // largest 1 / (mean) of (a, tau], tau <= right_to
    std::vector<Recall> recalls;  // by node of the tree, as the last step that settled it left it
  };

  static std::vector<double> make_path(std::vector<double> const& x) {
    std::vector<double> y;
    y.reserve(x.size());
    for (double v : x) y.push_back(Family::path(v));
    return y;
  }

  // The allowances are taken per range of starts lo.. at the endpoint t, from the
  // range's own length N = t - lo and sum S, and from bounds of 1 / (mean) over the parts of its
  // splits: `head` over the left parts (s, tau], right_inv_ over the right parts (tau, t].
  //
  // This program's own rounding: part sums come from ScalePath, relatively exact but for an
  // absolute 2^-100 of the path's sum; the block hulls' geometry (cross products of double
  // partial sums) can misplace a split by 16 u S in its part sums, which moves a part's term
  // k log(k / A) by k 16 u S / A; the logarithms and products round relatively, a few u of
  // k (|log mean| + 1), and a part's mean lies between the smallest positive value / N and the
  // largest value. `exact_scans`: the statistics come from certain ScaleScans, which miss no
  // split and take every part's sum relatively exact, so no misplacement enters: without it the
  // term in `head` would grow with the segment's sum times 1 / (the smallest value at a start),
  // which on long segments of squared Gaussian data exceeds any threshold.
  double scale_ours(unsigned long long lo, unsigned long long t, double head,
                    bool exact_scans = false) const {
    const double count = static_cast<double>(t - lo);
    const double total = scale_.sum(lo, t) * (1.0 + 0x1p-20);
    const double shift = (exact_scans ? 0.0 : 16.0 * kUnit * total) + 0x1p-96 * path_total_;
    const double logs = scale_logs_ + log_n_ + 2.0;
    return allowance_ * 4.0 *
           (shift * (head + right_inv_ + count / total) + 8.0 * kUnit * count * logs);
  }

  // The literal test's rounding. It sums the segment sequentially from its start, so a left
  // part's sum and the whole sum are relatively exact to k u (a part's term moves by k^2 u),
  // but a right part's sum, a difference of two running sums, is only exact to n2 u S, which
  // moves its term by 2 u S n2^2 / A2 while that error stays below half of A2: reach_ is the
  // largest n2^2 / A2 over the right parts outside the tail (see prepare_scale_step).
  double scale_literal(unsigned long long lo, unsigned long long t) const {
    const double count = static_cast<double>(t - lo);
    const double wide = kUnit * scale_.sum(lo, t) * (1.0 + 0x1p-20) * reach_;
    if (!(wide < 0.25)) return std::numeric_limits<double>::infinity();
    const double logs = scale_logs_ + log_n_ + 4.0;
    return allowance_ * 16.0 * (4.0 * kUnit * count * count + 2.0 * wide + kUnit * count * logs);
  }

  double scale_margin(unsigned long long lo, unsigned long long t, double head,
                      bool exact_scans) const {
    return scale_ours(lo, t, head, exact_scans) + scale_literal(lo, t);
  }

  // Once per step with the live starts lo.. at t: the tail of right parts
  // (t - n2, t], n2 <= tail_, whose sums are too small next to the segment's for the literal
  // test's rounding to be bounded by a margin (among them every part of exact zeros, whose
  // ratio the literal test skips as NaN); and over the splits before the tail, reach_ and
  // right_inv_, upper bounds of n2^2 / A2 and n2 / A2 from the hulls (the first is convex in
  // (n2, A2), the second is largest at the tangent from t, a hull vertex).
  void prepare_scale_step(unsigned long long lo, unsigned long long t) {
    tail_ = 0;
    tail_lo_ = lo;
    reach_ = 0.0;
    right_inv_ = 0.0;
    inner_.clear();
    if (t < lo + 2) return;
    const double total = scale_.sum(lo, t) * (1.0 + 0x1p-20);
    const unsigned long long longest = std::min<unsigned long long>(kTail, t - lo - 1);
    const double beyond = 0x1p16 * kUnit * total * static_cast<double>(kTail * kTail);
    for (unsigned long long n2 = 1; n2 <= longest; ++n2) {
      const double a2 = scale_.sum(t - n2, t);
      const double k2 = static_cast<double>(n2 * n2);
      if (0x1p16 * kUnit * total * k2 > a2) {
        tail_ = n2;
      } else if (a2 >= beyond) {
        break;  // no longer part within kTail can be that small
      }
    }
    if (t < lo + tail_ + 2) return;
    double inv = 0.0;
    auto reach = [&](double, double, double k, double count) {
      const double n2 = count - k;
      const double a2 =
          scale_.sum(lo + static_cast<unsigned long long>(k), t) * (1.0 - kBoundSlack);
      if (!(a2 > 0.0)) {
        inv = std::numeric_limits<double>::infinity();
        return inv;
      }
      inv = std::max(inv, n2 / a2);
      return n2 * n2 / a2;
    };
    reach_ = 2.0 * hulls_.max_over(reach, lo, t, lo + 1, t - tail_ - 1);
    right_inv_ = 2.0 * inv;
  }

  // Largest split ratio of (s, t] over tau = lo..hi, the parts' sums from ScalePath.
  double scale_gain(unsigned long long s, unsigned long long t, unsigned long long lo,
                    unsigned long long hi) const {
    const double total = scale_.sum(s, t);
    auto gain = [&](double, double, double k, double count) {
      return scale_split_gain(scale_.sum(s, s + static_cast<unsigned long long>(k)), total, k,
                              count);
    };
    return hulls_.max_over(gain, s, t, lo, hi);
  }

  // An upper bound of 1 / (mean) over the left parts (s, tau], s < tau < t: the tangent from s.
  double head_inverse(unsigned long long s, unsigned long long t) const {
    auto inverse = [&](double, double, double k, double) {
      const double a1 = scale_.sum(s, s + static_cast<unsigned long long>(k)) * (1.0 - kBoundSlack);
      return a1 > 0.0 ? k / a1 : std::numeric_limits<double>::infinity();
    };
    return 2.0 * hulls_.max_over(inverse, s, t, s + 1, t - 1);
  }

  // An upper bound of the literal test's ratio at the splits of the tail, tau = t - n2 with
  // n2 <= tail_, for every start s_lo..s_hi. With the literal running sums A1 (to tau) and S
  // (to t), and A2 = S - A1, the ratio is n2 log(n2 / A2) + n1 log(n1 / A1) - N log(N / S)
  // (up to rounding), and
  //   n1 log(n1 / A1) - N log(N / S) = n1 log(n1 / N) + n1 log(S / A1) + n2 log(S / N)
  //                                  <= n1 A2 / A1 + n2 log(S / N).
  // A2 is the true sum within (n2 + 1) u S; a positive A2, a difference of two running sums of
  // at least A1, is at least one unit in the last place of A1 > 2^-53 A1; a zero A2 (which
  // exact zeros always give) makes the test's ratio NaN, which it skips.
  double tail_cap(unsigned long long s_lo, unsigned long long s_hi, unsigned long long t) const {
    const double inf = std::numeric_limits<double>::infinity();
    const double total = scale_.sum(s_lo, t) * (1.0 + 0x1p-20);
    const double longest = static_cast<double>(t - s_lo);
    const double shortest = static_cast<double>(t - s_hi);
    const double slack = allowance_ * 16.0 *
                         (4.0 * kUnit * longest * longest +
                          kUnit * longest * (scale_logs_ + std::log(longest) + 4.0));
    double cap = -inf;
    for (unsigned long long n2 = 1; n2 <= tail_; ++n2) {
      const unsigned long long tau = t - n2;
      if (tau <= s_lo) break;
      const double a2 = scale_.sum(tau, t);
      if (a2 == 0.0) continue;  // the sequential sums add exact zeros exactly: NaN, skipped
      const double a1 = scale_.sum(std::min(s_hi, tau - 1), tau) * (1.0 - 0x1p-20);
      if (!(a1 > 0.0)) return inf;
      const double k2 = static_cast<double>(n2);
      const double err = (k2 + 1.0) * kUnit * total;
      const double low = std::max(a2 * (1.0 - kBoundSlack) - err, kUnit * a1);
      const double v = k2 * std::log(k2 / low) + k2 * std::log(total / shortest) +
                       (a2 * (1.0 + kBoundSlack) + err) * static_cast<double>(tau - s_lo) / a1;
      cap = std::max(cap, v + slack + 0x1p-30 * std::fabs(v));
    }
    return cap;
  }

  // Whether the tail's splits pass for every start s_lo..s_hi at t.
  bool tail_clears(unsigned long long s_lo, unsigned long long s_hi, unsigned long long t) const {
    if (tail_ == 0) return true;
    return tail_cap(s_lo, s_hi, t) + limit_slack_ <= this->gamma_;
  }

  // Whether a bound of the largest split ratio of every segment (s', t], s' >= lo, settles them
  // all as passing.
  bool clears(double bound, unsigned long long lo, unsigned long long t, double head,
              bool exact_scans) const {
    return bound + scale_margin(lo, t, head, exact_scans) + limit_slack_ <= this->gamma_;
  }

  // The rounding of the test's own comparison with gamma, relative to the terms it compares
  // (the statistic and gamma); with fewer than two observations no segment is judged.
  void build_limits() {
    const double g = this->gamma_;
    if (this->n_ < 2 || !is_finite(g)) return;
    limit_slack_ = allowance_ * kBoundSlack * (std::fabs(g) + std::fabs(g));
  }

  void activate(Anchor& an, unsigned long long a) {
    an.reset(a);
    an.right_scan.clear(scale_abs_);
    an.right_head = 0.0;
  }

  // stat(s, a) for s = lo..a-1 from a scan run backwards from a, gathered in the anchor's tree.
  void build_left(Anchor& an, unsigned long long lo) {
    const unsigned long long a = an.position;
    const unsigned long long len = a - lo;
    an.plant(len);
    an.centre = sums_.sum(lo, a) / static_cast<double>(len);
    ScaleScan rev;
    rev.clear(scale_abs_);
    for (unsigned long long n1 = 1; n1 <= len; ++n1) {
      const double sum1 = scale_.sum(a - n1, a);
      rev.extend(sum1);
      const double m1 = sum1 / static_cast<double>(n1);
      // the smallest mean of (s, tau], tau <= a, with room for the hull's rounding
      const double head = 2.0 / rev.head_mean();
      const double stat =
          rev.max_ratio([&](unsigned long long d) { return scale_.sum(a - n1, a - d); });
      Node& leaf = an.tree[an.leaves + n1 - 1];
      leaf.stat = stat;
      leaf.low = m1;
      leaf.high = m1;
      leaf.scan = head == head ? head : std::numeric_limits<double>::infinity();
      leaf.dev = scale_deviance(static_cast<double>(n1), m1, an.centre);
      leaf.coupled = stat + leaf.dev;
    }
    an.left_certain = rev.certain();
    Driver::merge_up(an.tree, an.leaves, merge);
    an.recalls.assign(an.tree.size(), Recall{});
    an.left_ready = true;
  }

  // stat(a, t) from the anchor's scan caught up to t; with a tail, the statistic over the splits
  // before it (those of the tail are bounded apart, tail_cap).
  double right_stat(Anchor& an, unsigned long long t) {
    const double inf = std::numeric_limits<double>::infinity();
    if (an.right_to == t && an.right_exact) return an.right_bound;
    for (; an.right_to < t; ++an.right_to) {
      const double sum2 = scale_.sum(an.position, an.right_to + 1);
      an.right_scan.extend(sum2);
      const double d = static_cast<double>(an.right_to + 1 - an.position);
      const double inverse = sum2 > 0.0 ? d / (sum2 * (1.0 - kBoundSlack)) : inf;
      an.right_head = std::max(an.right_head, inverse);
    }
    if (tail_ > 0) {
      an.right_exact = false;
      return t >= an.position + tail_ + 2
                 ? scale_gain(an.position, t, an.position + 1, t - tail_ - 1)
                 : 0.0;
    }
    const unsigned long long a = an.position;
    an.right_bound = an.right_scan.max_ratio(
        [&](unsigned long long d) { return scale_.sum(a + d, an.right_to); });
    an.right_exact = true;
    return an.right_bound;
  }

  // What prepare_scale_step sets, kept while a narrower range of starts takes its own: a far
  // value among the older starts of a range makes its sum large and its tail long, but not the
  // tail of the starts after it.
  struct TailState {
    unsigned long long tail, lo;
    double reach, right_inv;
  };

  TailState tail_state() const { return TailState{tail_, tail_lo_, reach_, right_inv_}; }

  void restore(TailState const& saved) {
    tail_ = saved.tail;
    tail_lo_ = saved.lo;
    reach_ = saved.reach;
    right_inv_ = saved.right_inv;
    inner_.clear();  // its values may leave out splits of the restored range
  }

  // The exact verdict when it is clear of the rounding allowance, with the candidate's own tail.
  Verdict judge_exactly(unsigned long long s, unsigned long long t) {
    if (tail_ == 0 || s <= tail_lo_) return judge_with_tail(s, t);
    const TailState saved = tail_state();
    prepare_scale_step(s, t);
    const Verdict v = judge_with_tail(s, t);
    restore(saved);
    return v;
  }

  Verdict judge_with_tail(unsigned long long s, unsigned long long t) {
    const double lim = this->gamma_;
    // a segment that opens on an exact zero has a left part of sum zero, whose ratio the literal
    // test skips as NaN, and which no bound describes
    if (path_[s] == 0.0) return Verdict::kUnsure;
    // the splits before the tail; those of the tail pass or leave the case to the literal test,
    // which alone knows whether its rounding turns them into NaN or into failures
    const double g = t >= s + tail_ + 2 ? scale_gain(s, t, s + 1, t - tail_ - 1) : 0.0;
    if (!is_finite(g)) return Verdict::kUnsure;
    const double m = scale_margin(s, t, head_inverse(s, t), false) + limit_slack_;
    if (tail_ > 0) return g + m <= lim && tail_clears(s, s, t) ? Verdict::kPass : Verdict::kUnsure;
    if (g + m <= lim) {
      judged_[s] = Recall{t, g + m};
      return Verdict::kPass;
    }
    if (g - m > lim) return Verdict::kFail;
    return Verdict::kUnsure;
  }

  bool literal_passes(unsigned long long s, unsigned long long t) {
    return this->literal_verdict(s, t, [] { return Test(); });
  }

  // A failing start dies under both rules.
  bool passes(unsigned long long s, unsigned long long t) {
    // a start that needed its test object once (a tiny value at the start, which no margin of
    // the block hulls covers, or a statistic near the threshold) keeps it: one more observation
    // fed costs less than the hull search that would end there again
    bool pass;
    if (this->has_literal(s)) {
      ++this->stages_.literal;
      pass = literal_passes(s, t);
    } else {
      pass = this->exact_or_literal(s, t);
    }
    if (!pass) judged_[s] = Recall{kDeadStart, 0.0};
    return pass;
  }

  // The tail and the bounds of prepare_scale_step for all the live starts; where a tail is set
  // apart, again for each group's own starts (judge_group): a far value among the older starts
  // makes the whole range's sum large and its tail long, but not a newer group's.
  void begin_step(unsigned long long lo, unsigned long long t) {
    prepare_scale_step(lo, t);
    step_tail_ = tail_;
  }

  struct GroupQuery {
    Anchor& an;
    unsigned long long a, t;
    unsigned long long live_len;  // starts a - live_len .. a - 1 may be live
    double right, n2, m2;
    // the statistics come from certain scans (ScaleScan), so the margins need no allowance for
    // misplaced splits
    bool exact_scans;
    double right_dev;  // n2 D(m2, mu), see Node
  };

  // Judges the starts group_lo..a-1 of the anchor of `level` at t.
  template <class IsLive, class OnFail>
  bool judge_group(unsigned level, unsigned long long a, unsigned long long group_lo,
                   unsigned long long t, IsLive& is_live, OnFail& on_fail) {
    if (step_tail_ > 0) prepare_scale_step(group_lo, t);
    Anchor& an = this->ready_anchor(anchors_, level, a, group_lo);
    const double n2 = static_cast<double>(t - a);
    const double m2 = scale_.sum(a, t) / n2;
    const double r = right_stat(an, t);
    const bool exact = an.left_certain && an.right_scan.certain() && tail_ == 0;
    const double right_dev = scale_deviance(n2, m2, an.centre);
    const GroupQuery q{an, a, t, a - group_lo, r, n2, m2, exact, right_dev};
    return this->descend(q, 1, 1, an.leaves, is_live, on_fail);
  }

  // Whether a bound of the starts n1 = first..widest of the node clears them all. The
  // between-parts ratio grows with n1 and is convex in m1: its largest value over the node's
  // starts is at the widest of them and one of the extreme means; three computed ratios enter
  // the bound.
  bool node_clears(GroupQuery const& q, unsigned long long node, unsigned long long first,
                   unsigned long long last, unsigned long long widest) {
    const unsigned long long lo = q.a - widest;
    if (tail_ == 0 || lo <= tail_lo_) return node_clears_with(q, node, first, last, widest);
    // the node's own tail: the right statistic then covers the splits it no longer sets apart
    const TailState saved = tail_state();
    prepare_scale_step(lo, q.t);
    bool cleared;
    if (tail_ == saved.tail) {
      cleared = node_clears_with(q, node, first, last, widest);
    } else {
      GroupQuery narrow = q;
      narrow.right = right_stat(q.an, q.t);
      narrow.exact_scans = q.an.left_certain && q.an.right_scan.certain() && tail_ == 0;
      cleared = node_clears_with(narrow, node, first, last, widest);
    }
    restore(saved);
    return cleared;
  }

  bool node_clears_with(GroupQuery const& q, unsigned long long node, unsigned long long first,
                        unsigned long long last, unsigned long long widest) {
    Node const& nd = q.an.tree[node];
    // a left part (s, tau] with tau > a has a mean between those of (s, a] and (a, tau]
    const double head = std::max(nd.scan, q.an.right_head);
    const unsigned long long lo = q.a - widest;
    const bool exact = q.exact_scans;
    const double ours = 2.0 * scale_ours(lo, q.t, head, exact);
    const double coupled = std::max(nd.coupled, q.right + nd.dev) + q.right_dev + ours;
    if (clears(coupled, lo, q.t, head, exact) && tail_clears(lo, q.a - first, q.t)) {
      return node_bound_clears(q, node, first, last, widest, coupled, head, exact);
    }
    double bound = std::max(nd.stat, q.right) + ours;
    // the between-parts ratio only when the rest leaves room for it, first in its form without
    // logarithms, which is close to it when the means are close
    if (clears(bound, lo, q.t, head, exact) && tail_clears(lo, q.a - first, q.t)) {
      const double w = static_cast<double>(widest);
      const double chi = std::max(scale_between_upper(w, nd.high, q.n2, q.m2),
                                  scale_between_upper(w, nd.low, q.n2, q.m2));
      if (clears(bound + chi, lo, q.t, head, exact)) {
        bound += chi;
      } else if (!clears(bound + std::max(scale_between_lower(w, nd.high, q.n2, q.m2),
                                          scale_between_lower(w, nd.low, q.n2, q.m2)),
                         lo, q.t, head, exact)) {
        bound = std::numeric_limits<double>::infinity();  // the ratio itself would not clear
      } else {
        bound +=
            std::max(scale_between(w, nd.high, q.n2, q.m2), scale_between(w, nd.low, q.n2, q.m2));
      }
    } else {
      bound = std::numeric_limits<double>::infinity();
    }
    return node_bound_clears(q, node, first, last, widest, bound, head, exact);
  }

  // Whether the bound clears the node, or else the bound its last settlement left; either is
  // kept for the next steps where no split was set apart in a tail.
  bool node_bound_clears(GroupQuery const& q, unsigned long long node, unsigned long long first,
                         unsigned long long last, unsigned long long widest, double bound,
                         double head, bool exact_scans) {
    Recall& r = q.an.recalls[node];
    if (clears(bound, q.a - widest, q.t, head, exact_scans)) {
      r = tail_ == 0 ? Recall{q.t, bound} : Recall{};
      this->count_cleared(node, first, last);
      return true;
    }
    const double recalled = node_recall(q, node, widest, head);
    if (!(clears(recalled, q.a - widest, q.t, head, false) &&
          tail_clears(q.a - widest, q.a - first, q.t))) {
      return false;
    }
    r = tail_ == 0 ? Recall{q.t, recalled} : Recall{};
    ++this->stages_.recalled;
    return true;
  }

  // A bound of the statistic of every live start s of a node at t from the bound G its last
  // settlement left at t0 < t: the anchor split at t0,
  //   stat(s, t) <= max(stat(s, t0), stat(t0, t)) + B(s, t0, t),
  // with stat(t0, t) over the splits before the tail (those of the tail are bounded apart) and
  // B the between-parts ratio, largest at the widest start and one of the extreme means of
  // (s, t0], which lie between those of (s, a] and of (a, t0]. +inf without a bound.
  double node_recall(GroupQuery const& q, unsigned long long node, unsigned long long widest,
                     double head) {
    const double inf = std::numeric_limits<double>::infinity();
    Recall const& r = q.an.recalls[node];
    if (r.at == 0 || r.at >= q.t) return inf;
    Node const& nd = q.an.tree[node];
    const double n2 = static_cast<double>(q.t - r.at);
    const double m2 = scale_.sum(r.at, q.t) / n2;
    const double m_a = scale_.sum(q.a, r.at) / static_cast<double>(r.at - q.a);
    const double low = std::min(nd.low, m_a), high = std::max(nd.high, m_a);
    const double w = static_cast<double>(widest + (r.at - q.a));
    const double ours = 2.0 * scale_ours(q.a - widest, q.t, head, false);
    const double base = std::max<double>(r.bound, inner_stat(r.at, q.t)) + ours;
    const double upper =
        std::max(scale_between_upper(w, high, n2, m2), scale_between_upper(w, low, n2, m2));
    if (clears(base + upper, q.a - widest, q.t, head, false)) return base + upper;
    return base + std::max(scale_between(w, high, n2, m2), scale_between(w, low, n2, m2));
  }

  // stat(t0, t) over the splits before the tail, kept for the step.
  double inner_stat(unsigned long long t0, unsigned long long t) {
    if (t < t0 + tail_ + 2) return 0.0;
    for (auto const& kept : inner_) {
      if (kept.first == t0) return kept.second;
    }
    const double g = scale_gain(t0, t, t0 + 1, t - tail_ - 1);
    inner_.emplace_back(t0, g);
    return g;
  }

  // The bound of the live starts of a node that descend() settled below it (settle_node).
  void node_settled(GroupQuery const& q, unsigned long long node, unsigned long long first,
                    unsigned long long last) {
    settle_node(q.an.recalls, judged_, q.a, q.t, q.live_len, node, first, last);
  }

  std::vector<double> path_;  // the values the statistic sums
  ScalePath scale_;           // their relatively exact partial sums
  PathSums sums_;
  PathHulls hulls_;
  double allowance_;
  double path_total_ = 0.0;           // the sum of the whole path
  double scale_abs_ = 0.0;            // the absolute error of a ScalePath sum
  unsigned long long tail_ = 0;       // see prepare_scale_step
  unsigned long long tail_lo_ = 0;    // the first start of the range of tail_
  unsigned long long step_tail_ = 0;  // tail_ of all the live starts at this step
  double right_inv_ = 0.0;            // see prepare_scale_step
  double scale_logs_ = 0.0;           // the largest |log| of a positive path value
  double log_n_ = 0.0;                // log n, which bounds log N for every segment
  double reach_ = 0.0;                // see prepare_scale_step
  double limit_slack_ = 0.0;          // rounding of the tests' own comparison with gamma
  std::vector<Anchor> anchors_;
  std::vector<Recall> judged_;  // by start: the bound of its last exact pass
  std::vector<std::pair<unsigned long long, double>> inner_;  // stat(t0, t) of the step, by t0
};

// least squares between candidates, or (the ...Likelihood programs) the tests' own ScaleCost
using PrunedRateProgram = PrunedScaleProgram<GammaRate, RateFamily>;
using PrunedVarianceProgram = PrunedScaleProgram<GaussianVariance, VarianceFamily>;
using PrunedRateLikelihoodProgram = PrunedScaleProgram<GammaRate, RateFamily, ScaleCost>;
using PrunedVarianceLikelihoodProgram =
    PrunedScaleProgram<GaussianVariance, VarianceFamily, ScaleCost>;

}  // namespace qtm_detail
