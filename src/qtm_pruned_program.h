#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "failure.h"
#include "finite.h"
#include "focus_gaussian.h"
#include "interrupt.h"
#include "path_hulls.h"
#include "qtm_dynamic_program.h"
#include "qtm_least_count.h"
#include "qtm_right_alive.h"
#include "scale_split.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean.h"

// The candidate dynamic program under the rules "both" and "right" for the tests that pass a
// segment of N observations exactly when its largest split gain (the FOCuS statistic, unit
// variance) is at most a limit g(N): GaussianMean (g = gamma) and the length-penalised variants.
// It computes the same tables as CandidateProgram<Test> without feeding every live candidate at
// every step.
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

// Gain limit of GaussianMean: gamma for every length. A limit policy provides
//   Test make() const                  a fresh test for the literal fallback
//   double operator()(N) const         the largest split gain with which a segment of N >= 2
//                                      observations passes (+inf: all pass, -inf: none)
//   kConstant                          whether the limit is the same for every length
//   double scale(N) const              the size of the terms the test's own comparison adds and
//                                      subtracts (its rounding is relative to it)
//   kShifted                           whether the test feeds x - (first observation), which
//                                      enlarges the sums its rounding is proportional to
// The limit of a test that compares its statistic with gamma at every length: GaussianMean here,
// the scale tests in qtm_pruned_likelihood.h.
template <class Test>
struct ConstantGainLimit {
  static constexpr bool kConstant = true;
  static constexpr bool kShifted = false;
  double gamma;
  Test make() const { return Test(); }
  double operator()(unsigned long long) const { return gamma; }
  double scale(unsigned long long) const { return std::fabs(gamma); }
};

using MeanGainLimit = ConstantGainLimit<GaussianMean>;

// A limit whose test is not decided by the largest split gain alone (the gain limit then only
// ever clears candidates) judges itself every candidate that the bounds cannot clear:
//   static constexpr bool kJudges = true;
//   bool passes(s, t, PathSums const&, PathHulls const&)   the literal verdict on (s, t]
template <class L, class = void>
struct LimitJudges : std::false_type {};
template <class L>
struct LimitJudges<L, std::void_t<decltype(L::kJudges)>> : std::bool_constant<L::kJudges> {};
// A judging limit may also pass a whole range of starts at once where the bounds leave it:
//   bool clears_range(lo, hi, t, PathSums const&, PathHulls const&)   every start lo..hi passes
template <class L, class = void>
struct LimitClearsRanges : std::false_type {};
template <class L>
struct LimitClearsRanges<L, std::void_t<decltype(&L::clears_range)>> : std::true_type {};
// Or pass one node of an anchor's starts, s = lo..hi < a, from the node's largest stat(s, a) and
// the extreme means of its (s, a]:
//   bool clears_node(a, lo, hi, t, stat, low, high, PathSums const&, PathHulls const&)
template <class L, class = void>
struct LimitClearsNodes : std::false_type {};
template <class L>
struct LimitClearsNodes<L, std::void_t<decltype(&L::clears_node)>> : std::true_type {};

// The limit of a program whose judge supplies the gain limit per length, its scale, whether its
// test feeds shifted values (kShifted, as above), and the literal verdict on the candidates the
// bounds leave.
template <class Judge>
struct JudgedGainLimit {
  static constexpr bool kConstant = false;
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

// Cost is the segment cost of the choice between candidates (see CandidateProgram).
template <class Test, class Limit, class Family = MeanFamily, class Cost = SegmentCost>
class PrunedProgram {
 public:
  // How many judgements each stage settled; the unit tests check that every stage is reached.
  struct Stages {
    unsigned long long groups = 0, bands = 0, candidates = 0, exact = 0, literal = 0;
  };

  // `allowance` scales the rounding allowance; values above 1 only move decisions to the later,
  // exact stages (the unit tests use it to exercise the literal fallback).
  PrunedProgram(std::vector<double> const& x, double gamma, QtmRule rule, Cost const& cost,
                Limit limit, double allowance = 1.0)
      : x_(x),
        gamma_(gamma),
        right_rule_(rule == QtmRule::kRight),
        cost_(cost),
        n_(x.size()),
        path_(make_path(x)),
        scale_(path_),
        sums_(Family::kLikelihood ? path_ : x, Family::kLikelihood),
        hulls_(sums_),
        tables_(n_),
        limit_(limit),
        allowance_(allowance) {
    build_limits();
    if constexpr (Family::kLikelihood) {
      scale_logs_ = scale_.largest_log();
      log_n_ = std::log(static_cast<double>(std::max<unsigned long long>(n_, 1)));
      path_total_ = scale_.sum(0, n_);
      scale_abs_ = 0x1p-99 * path_total_;
    }
    unsigned levels = 1;
    while ((1ULL << levels) <= n_) ++levels;
    anchors_.resize(levels);
  }

  // Whether the pruned program applies: the series' sums of squares must stay far from overflow
  // so that the rounding allowances are meaningful.
  static bool applicable(std::vector<double> const& x, double gamma) {
    if (!is_finite(gamma)) return false;
    if constexpr (Family::kLikelihood) {
      // every path value finite and not negative (zeros are settled by the literal tests where
      // they make a part's sum zero), the sums far from overflow, and few enough values that
      // a running sum's relative error stays below 2^-22
      if (x.size() >= (1ULL << 30)) return false;
      const std::vector<double> y = make_path(x);
      long double total = 0.0L;
      for (double v : y) {
        if (!(v >= 0.0 && is_finite(v))) return false;
        total += v;
      }
      return total < 1e290L;
    }
    long double q = 0.0L;
    for (double v : x) q += static_cast<long double>(v) * v;
    const long double scaled = q * static_cast<long double>(x.size()) * x.size();
    return scaled < 1e280L;
  }

  Stages const& stages() const { return stages_; }

  QtmTables run() {
    if (right_rule_) alive_.add(0, 0);
    for (unsigned long long t = 1; t <= n_; ++t) {
      poll_interrupt(kStepWork);
      const StepChoice choice = right_rule_ ? step_right(t) : step_both(t);
      tables_.cost_table[t] = choice.value;
      tables_.segment_counts[t] = choice.count;
      tables_.last_starts[t] = choice.start;
      if (right_rule_) alive_.add(t, choice.count);
    }
    if (right_rule_) {
      alive_.live_starts(n_, tables_.last_index_set);
    } else {
      for (unsigned long long s = n_ + 1; s-- > first_live_;) tables_.last_index_set.push_back(s);
    }
    return std::move(tables_);
  }

 private:
  enum class Verdict { kPass, kFail, kUnsure };

  // A running bound above gamma / kRefreshDivisor is replaced by the exact statistic.
  static constexpr double kRefreshDivisor = 6.0;

  // Scale tests: the longest right part that may be set apart as too small (prepare_scale_step).
  static constexpr unsigned long long kTail = 32;

  // One anchor per level: the active anchor of positions t with bit j of t - 1 set.
  // Bounds over a range of starts of one anchor: largest stat(s, a) and extreme means of (s, a].
  struct MeanNode {
    double stat;
    double low;
    double high;
    double scan;  // largest n1 (m1 - mu)^2, mu the anchor's centre; scale tests: largest
                  // 1 / (mean) of a left part (s, tau], tau <= a
  };
  // Scale tests: the between-parts ratio is at most n1 D(m1, mu) + n2 D(m2, mu) for any mu
  // (the pooled mean minimises that sum), D(m, mu) = m / mu - 1 - log(m / mu); with mu the
  // anchor's centre the left term is the start's own, and a node keeps the largest of it
  // (`dev`) and of stat(s, a) plus it (`coupled`), which bounds the pair without adding the
  // largest statistic of one start to the largest ratio of another.
  struct ScaleNode : MeanNode {
    double dev = 0.0;
    double coupled = 0.0;
  };
  using Node = std::conditional_t<Family::kLikelihood, ScaleNode, MeanNode>;

  static Node merge(Node const& l, Node const& r) {
    Node m;
    m.stat = std::max(l.stat, r.stat);
    m.low = std::min(l.low, r.low);
    m.high = std::max(l.high, r.high);
    m.scan = std::max(l.scan, r.scan);
    if constexpr (Family::kLikelihood) {
      m.dev = std::max(l.dev, r.dev);
      m.coupled = std::max(l.coupled, r.coupled);
    }
    return m;
  }

  struct Anchor {
    unsigned long long position = 0;  // 0: not active yet
    unsigned long long left_len = 0;  // starts a - left_len .. a - 1 have left information
    bool left_ready = false;
    bool left_certain = true;  // scale tests: the left statistics' scan dropped no point in doubt
    // implicit binary tree over n1 = a - s (leaf n1 - 1), children of i at 2i and 2i + 1
    std::vector<Node> tree;
    unsigned long long leaves = 0;
    double all_stat = 0.0;
    double centre = 0.0;     // mu, the mean of the left range
    double left_scan = 0.0;  // max over s of n1 (m1 - mu)^2
    changepoint::GaussianFocusState right;
    ScaleScan right_scan;  // scale tests: the exact statistic of (a, right_to]
    unsigned long long right_to = 0;
    double right_bound = 0.0;
    double right_refresh = 0.0;  // the running bound is left alone below this level
    double right_head = 0.0;     // scale tests: largest 1 / (mean) of (a, tau], tau <= right_to
    bool right_exact = true;
  };

  struct LiteralTest {
    Test test;
    unsigned long long updated_to;
  };

  // Rounding allowance of a decision on (s, t]: the literal test's sums, the bounds' and the
  // hulls' arithmetic; see the comment at the top. `head` (scale tests) bounds 1 / (mean) over
  // the left parts of the decided segments.
  double margin(unsigned long long s, unsigned long long t, double head = 0.0,
                bool exact_scans = false) const {
    if constexpr (Family::kLikelihood) return scale_margin(s, t, head, exact_scans);
    double q = sums_.squares(s, t);
    // sum (x - x_s)^2 <= 2 Q + 2 N max x^2
    if (Limit::kShifted) q = 2.0 * q + 2.0 * static_cast<double>(t - s) * squares_.largest(s, t);
    const double e = sums_.sum_error();
    // 2^-38 q: the literal test counts a gain within 2^-40 of its terms (each at most q) as none
    return allowance_ * (0x1p-44 * static_cast<double>(t - s) * q + 0x1p-38 * q +
                         32.0 * e * (std::sqrt(q) + e) + 0x1p-50 * limit_.scale(t - s));
  }

  static std::vector<double> make_path(std::vector<double> const& x) {
    std::vector<double> y;
    if constexpr (Family::kLikelihood) {
      y.reserve(x.size());
      for (double v : x) y.push_back(Family::path(v));
    }
    return y;
  }

  // Scale tests. The allowances are taken per range of starts lo.. at the endpoint t, from the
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
    const double u = 0x1p-53;
    const double count = static_cast<double>(t - lo);
    const double total = scale_.sum(lo, t) * (1.0 + 0x1p-20);
    const double shift = (exact_scans ? 0.0 : 16.0 * u * total) + 0x1p-96 * path_total_;
    const double logs = scale_logs_ + log_n_ + 2.0;
    return allowance_ * 4.0 *
           (shift * (head + right_inv_ + count / total) + 8.0 * u * count * logs);
  }

  // The literal test's rounding. It sums the segment sequentially from its start, so a left
  // part's sum and the whole sum are relatively exact to k u (a part's term moves by k^2 u),
  // but a right part's sum, a difference of two running sums, is only exact to n2 u S, which
  // moves its term by 2 u S n2^2 / A2 while that error stays below half of A2: reach_ is the
  // largest n2^2 / A2 over the right parts outside the tail (see prepare_scale_step).
  double scale_literal(unsigned long long lo, unsigned long long t) const {
    const double u = 0x1p-53;
    const double count = static_cast<double>(t - lo);
    const double wide = u * scale_.sum(lo, t) * (1.0 + 0x1p-20) * reach_;
    if (!(wide < 0.25)) return std::numeric_limits<double>::infinity();
    const double logs = scale_logs_ + log_n_ + 4.0;
    return allowance_ * 16.0 * (4.0 * u * count * count + 2.0 * wide + u * count * logs);
  }

  double scale_margin(unsigned long long lo, unsigned long long t, double head,
                      bool exact_scans) const {
    return scale_ours(lo, t, head, exact_scans) + scale_literal(lo, t);
  }

  // Scale tests, once per step with the live starts lo.. at t: the tail of right parts
  // (t - n2, t], n2 <= tail_, whose sums are too small next to the segment's for the literal
  // test's rounding to be bounded by a margin (among them every part of exact zeros, whose
  // ratio the literal test skips as NaN); and over the splits before the tail, reach_ and
  // right_inv_, upper bounds of n2^2 / A2 and n2 / A2 from the hulls (the first is convex in
  // (n2, A2), the second is largest at the tangent from t, a hull vertex).
  void prepare_scale_step(unsigned long long lo, unsigned long long t) {
    tail_ = 0;
    reach_ = 0.0;
    right_inv_ = 0.0;
    if (t < lo + 2) return;
    const double u = 0x1p-53;
    const double total = scale_.sum(lo, t) * (1.0 + 0x1p-20);
    const unsigned long long longest = std::min<unsigned long long>(kTail, t - lo - 1);
    const double beyond = 0x1p16 * u * total * static_cast<double>(kTail * kTail);
    for (unsigned long long n2 = 1; n2 <= longest; ++n2) {
      const double a2 = scale_.sum(t - n2, t);
      const double k2 = static_cast<double>(n2 * n2);
      if (0x1p16 * u * total * k2 > a2) {
        tail_ = n2;
      } else if (a2 >= beyond) {
        break;  // no longer part within kTail can be that small
      }
    }
    if (t < lo + tail_ + 2) return;
    double inv = 0.0;
    auto reach = [&](double, double, double k, double count) {
      const double n2 = count - k;
      const double a2 = scale_.sum(lo + static_cast<unsigned long long>(k), t) * (1.0 - 0x1p-40);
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
      const double a1 = scale_.sum(s, s + static_cast<unsigned long long>(k)) * (1.0 - 0x1p-40);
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
    const double u = 0x1p-53;
    const double inf = std::numeric_limits<double>::infinity();
    const double total = scale_.sum(s_lo, t) * (1.0 + 0x1p-20);
    const double longest = static_cast<double>(t - s_lo);
    const double shortest = static_cast<double>(t - s_hi);
    const double slack =
        allowance_ * 16.0 *
        (4.0 * u * longest * longest + u * longest * (scale_logs_ + std::log(longest) + 4.0));
    double cap = -inf;
    for (unsigned long long n2 = 1; n2 <= tail_; ++n2) {
      const unsigned long long tau = t - n2;
      if (tau <= s_lo) break;
      const double a2 = scale_.sum(tau, t);
      if (a2 == 0.0) continue;  // the sequential sums add exact zeros exactly: NaN, skipped
      const double a1 = scale_.sum(std::min(s_hi, tau - 1), tau) * (1.0 - 0x1p-20);
      if (!(a1 > 0.0)) return inf;
      const double k2 = static_cast<double>(n2);
      const double err = (k2 + 1.0) * u * total;
      const double low = std::max(a2 * (1.0 - 0x1p-40) - err, 0x1p-53 * a1);
      const double v = k2 * std::log(k2 / low) + k2 * std::log(total / shortest) +
                       (a2 * (1.0 + 0x1p-40) + err) * static_cast<double>(tau - s_lo) / a1;
      cap = std::max(cap, v + slack + 0x1p-30 * std::fabs(v));
    }
    return cap;
  }

  // Whether the tail's splits pass for every start s_lo..s_hi at t.
  bool tail_clears(unsigned long long s_lo, unsigned long long s_hi, unsigned long long t) const {
    if (tail_ == 0) return true;
    return tail_cap(s_lo, s_hi, t) + limit_slack_ <= smallest_limit(t - s_hi, t - s_lo);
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
              unsigned long long shortest, double head = 0.0, bool exact_scans = false) const {
    const double lim = smallest_limit(shortest, t - lo);
    return bound + margin(lo, t, head, exact_scans) + limit_slack_ <= lim;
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
    limit_slack_ = allowance_ * 0x1p-40 * largest_scale;
    refresh_at_ = is_finite(smallest_positive) ? smallest_positive / kRefreshDivisor : 0.0;
    if constexpr (Limit::kShifted) squares_ = SquareMaxima(x_);
  }

  // A bound of n1 n2 / (n1 + n2) (m1 - m2)^2 from A >= n1 (m1 - mu)^2 and C >= min(n1, n2)
  // (m2 - mu)^2: the weight is at most 1 against the first and min(n1, n2) against the second,
  // and (u + v)^2 <= (sqrt(A) + sqrt(C))^2 for |u| <= sqrt(A), |v| <= sqrt(C).
  static double between_bound(double scan, double right) {
    const double r = std::sqrt(scan) + std::sqrt(right);
    return r * r * (1.0 + 0x1p-40);
  }

  static double raise_bound(double bound, double count, double sum, double y) {
    if (count < 1.0) return 0.0;
    const double d = y - sum / count;
    return bound + count * (d * d) / (count + 1.0) * (1.0 + 0x1p-40);
  }

  void activate(Anchor& an, unsigned long long a) {
    an.position = a;
    an.left_ready = false;
    an.right = changepoint::GaussianFocusState();
    an.right_scan.clear(scale_abs_);
    an.right_to = a;
    an.right_bound = 0.0;
    an.right_exact = true;
    an.right_refresh = refresh_at_;
    an.right_head = 0.0;
  }

  // stat(s, a) bounds for s = lo..a-1 from a FOCuS state run backwards from a, gathered in the
  // anchor's tree.
  void build_left(Anchor& an, unsigned long long lo) {
    const unsigned long long a = an.position;
    const unsigned long long len = a - lo;
    an.left_len = len;
    an.leaves = 1;
    while (an.leaves < len) an.leaves <<= 1;
    const double inf = std::numeric_limits<double>::infinity();
    Node empty;
    empty.stat = 0.0;
    empty.low = inf;
    empty.high = -inf;
    empty.scan = 0.0;
    an.tree.assign(2 * an.leaves, empty);
    an.centre = sums_.sum(lo, a) / static_cast<double>(len);
    an.left_scan = 0.0;
    if constexpr (Family::kLikelihood) {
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
        leaf.scan = head == head ? head : inf;
        leaf.dev = scale_deviance(static_cast<double>(n1), m1, an.centre);
        leaf.coupled = stat + leaf.dev;
      }
      an.left_certain = rev.certain();
    } else {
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
    }
    for (unsigned long long i = an.leaves; i-- > 1;) {
      an.tree[i] = merge(an.tree[2 * i], an.tree[2 * i + 1]);
    }
    an.all_stat = an.tree[1].stat;
    // below the left range's largest statistic the right bound does not change a group check
    an.right_refresh = std::max(refresh_at_, an.all_stat);
    an.left_ready = true;
  }

  // Upper bound of stat(a, t), the forward state caught up to t; the running bound is replaced
  // by the exact statistic only when `tight` or above the refresh level.
  double right_stat(Anchor& an, unsigned long long t, bool tight) {
    if constexpr (Family::kLikelihood) {
      const double inf = std::numeric_limits<double>::infinity();
      if (an.right_to == t && an.right_exact) return an.right_bound;
      for (; an.right_to < t; ++an.right_to) {
        const double sum2 = scale_.sum(an.position, an.right_to + 1);
        an.right_scan.extend(sum2);
        const double d = static_cast<double>(an.right_to + 1 - an.position);
        const double inverse = sum2 > 0.0 ? d / (sum2 * (1.0 - 0x1p-40)) : inf;
        an.right_head = std::max(an.right_head, inverse);
      }
      if (tail_ > 0) {
        // the splits of the tail are bounded apart (tail_cap): the statistic over the others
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
    if constexpr (Family::kLikelihood) {
      // a segment that opens on an exact zero has a left part of sum zero, whose ratio the
      // literal test skips as NaN, and which no bound describes
      if (path_[s] == 0.0) return Verdict::kUnsure;
      // the splits before the tail; those of the tail pass or leave the case to the literal
      // test, which alone knows whether its rounding turns them into NaN or into failures
      const double g = t >= s + tail_ + 2 ? scale_gain(s, t, s + 1, t - tail_ - 1) : 0.0;
      if (!is_finite(g)) return Verdict::kUnsure;
      const double m = margin(s, t, head_inverse(s, t)) + limit_slack_;
      if (tail_ > 0)
        return g + m <= lim && tail_clears(s, s, t) ? Verdict::kPass : Verdict::kUnsure;
      if (g + m <= lim) return Verdict::kPass;
      if (g - m > lim) return Verdict::kFail;
      return Verdict::kUnsure;
    }
    const double g = hulls_.max_gain(s, t, s + 1, t - 1);
    const double m = margin(s, t) + limit_slack_;
    if (g + m <= lim) return Verdict::kPass;
    if (g - m > lim) return Verdict::kFail;
    return Verdict::kUnsure;
  }

  bool literal_passes(unsigned long long s, unsigned long long t) {
    auto it = literal_.find(s);
    if (it == literal_.end()) it = literal_.emplace(s, LiteralTest{limit_.make(), s}).first;
    LiteralTest& lt = it->second;
    poll_interrupt((t - lt.updated_to) * kFocusWork);  // the catch-up below
    for (; lt.updated_to < t; ++lt.updated_to) lt.test.update(x_[lt.updated_to]);
    return lt.test.passes(gamma_);
  }

  bool passes(unsigned long long s, unsigned long long t) {
    if constexpr (LimitJudges<Limit>::value) {
      ++stages_.literal;
      return limit_.passes(s, t, sums_, hulls_);
    } else {
      if constexpr (Family::kLikelihood) {
        // a start that needed its test object once (a tiny value at the start, which no margin
        // of the block hulls covers, or a statistic near the threshold) keeps it: one more
        // observation fed costs less than the hull search that would end there again
        if (literal_.count(s) != 0) {
          ++stages_.literal;
          return literal_passes(s, t);
        }
      }
      switch (judge_exactly(s, t)) {
        case Verdict::kPass:
          ++stages_.exact;
          return true;
        case Verdict::kFail:
          ++stages_.exact;
          return false;
        default:
          ++stages_.literal;
          return literal_passes(s, t);
      }
    }
  }

  // Judges the candidates s = hi, hi-1, ..., lo (all < t - 1) at t; `on_fail(s)` is called for
  // every candidate that fails and returns whether to stop. Returns false when stopped.
  template <class IsLive, class OnFail>
  bool judge_all(unsigned long long lo, unsigned long long t, IsLive is_live, OnFail on_fail) {
    const unsigned long long last = t - 1;
    bool rss_settles = !Family::kLikelihood;
    if constexpr (Family::kLikelihood) prepare_scale_step(lo, t);
    for (unsigned level = 0; level < anchors_.size(); ++level) {
      if (((last >> level) & 1ULL) == 0) continue;
      const unsigned long long a = (last >> level) << level;
      if (a == 0 || a - 1 < lo) break;
      const unsigned long long group_lo = std::max(a - (1ULL << level), lo);
      // the largest split gain of a segment is at most its residual sum of squares, which only
      // grows as the segment is extended: short segments are settled without their anchor
      if (rss_settles && clears(sums_.residual_bound(group_lo, t), group_lo, t, t - a + 1)) {
        ++stages_.groups;
        continue;
      }
      rss_settles = false;
      Anchor& an = anchors_[level];
      if (an.position != a) activate(an, a);
      if (!an.left_ready) build_left(an, group_lo);
      if constexpr (Family::kLikelihood) {
        const double n2 = static_cast<double>(t - a);
        const double m2 = scale_.sum(a, t) / n2;
        const double r = right_stat(an, t, true);
        const bool exact = an.left_certain && an.right_scan.certain() && tail_ == 0;
        const double right_dev = scale_deviance(n2, m2, an.centre);
        const GroupQuery q{an, a, t, a - group_lo, r, n2, m2, exact, right_dev};
        if (!judge_node(q, 1, 1, an.leaves, is_live, on_fail)) return false;
        continue;
      }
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
        continue;
      }
      r = right_stat(an, t, true);
      const GroupQuery q{an, a, t, a - group_lo, r, n2, m2};
      if (!judge_node(q, 1, 1, an.leaves, is_live, on_fail)) return false;
    }
    return true;
  }

  struct GroupQuery {
    Anchor const& an;
    unsigned long long a, t;
    unsigned long long live_len;  // starts a - live_len .. a - 1 may be live
    double right, n2, m2;
    // scale tests: the statistics come from certain scans (ScaleScan), so the margins need no
    // allowance for misplaced splits
    bool exact_scans = false;
    double right_dev = 0.0;  // scale tests: n2 D(m2, mu), see ScaleNode
  };

  // Descends the anchor's tree over n1 = first..last, newest starts first, pruning every range
  // whose bound clears it.
  template <class IsLive, class OnFail>
  bool judge_node(GroupQuery const& q, unsigned long long node, unsigned long long first,
                  unsigned long long last, IsLive& is_live, OnFail& on_fail) {
    if (first > q.live_len) return true;
    const unsigned long long widest = std::min(last, q.live_len);
    Node const& nd = q.an.tree[node];
    if constexpr (Family::kLikelihood) {
      // the between-parts ratio grows with n1 and is convex in m1: its largest value over the
      // node's starts is at the widest of them and one of the extreme means; three computed
      // ratios enter the bound
      // a left part (s, tau] with tau > a has a mean between those of (s, a] and (a, tau]
      const double head = std::max(nd.scan, q.an.right_head);
      const unsigned long long lo = q.a - widest;
      const unsigned long long shortest = q.t - q.a + first;
      const bool exact = q.exact_scans;
      const double ours = 2.0 * scale_ours(lo, q.t, head, exact);
      const double coupled = std::max(nd.coupled, q.right + nd.dev) + q.right_dev + ours;
      if (clears(coupled, lo, q.t, shortest, head, exact) && tail_clears(lo, q.a - first, q.t)) {
        return judge_range(q, node, first, last, widest, coupled, is_live, on_fail, head, exact);
      }
      double bound = std::max(nd.stat, q.right) + ours;
      // the between-parts ratio only when the rest leaves room for it, first in its form
      // without logarithms, which is close to it when the means are close
      if (clears(bound, lo, q.t, shortest, head, exact) && tail_clears(lo, q.a - first, q.t)) {
        const double w = static_cast<double>(widest);
        const double chi = std::max(scale_between_upper(w, nd.high, q.n2, q.m2),
                                    scale_between_upper(w, nd.low, q.n2, q.m2));
        if (clears(bound + chi, lo, q.t, shortest, head, exact)) {
          bound += chi;
        } else if (!clears(bound + std::max(scale_between_lower(w, nd.high, q.n2, q.m2),
                                            scale_between_lower(w, nd.low, q.n2, q.m2)),
                           lo, q.t, shortest, head, exact)) {
          bound = std::numeric_limits<double>::infinity();  // the ratio itself would not clear
        } else {
          bound +=
              std::max(scale_between(w, nd.high, q.n2, q.m2), scale_between(w, nd.low, q.n2, q.m2));
        }
      } else {
        bound = std::numeric_limits<double>::infinity();
      }
      return judge_range(q, node, first, last, widest, bound, is_live, on_fail, head, exact);
    }
    const double spread =
        std::max((nd.high - q.m2) * (nd.high - q.m2), (nd.low - q.m2) * (nd.low - q.m2));
    const double right_dev = q.m2 - q.an.centre;
    const double between =
        std::min(pair_weight(static_cast<double>(widest), q.n2) * spread,
                 between_bound(
                     nd.scan, std::min(static_cast<double>(widest), q.n2) * right_dev * right_dev));
    return judge_range(q, node, first, last, widest, std::max(nd.stat, q.right) + between, is_live,
                       on_fail);
  }

  // A node of the anchor's tree with a bound of the statistic of every segment it holds: cleared
  // as a whole, judged (a single start) or split.
  template <class IsLive, class OnFail>
  bool judge_range(GroupQuery const& q, unsigned long long node, unsigned long long first,
                   unsigned long long last, unsigned long long widest, double bound,
                   IsLive& is_live, OnFail& on_fail, double head = 0.0, bool exact_scans = false) {
    if (clears(bound, q.a - widest, q.t, q.t - q.a + first, head, exact_scans)) {
      ++(node == 1 ? stages_.groups : first == last ? stages_.candidates : stages_.bands);
      return true;
    }
    if constexpr (LimitClearsRanges<Limit>::value) {
      if (first < last && limit_.clears_range(q.a - widest, q.a - first, q.t, sums_, hulls_)) {
        ++stages_.bands;
        return true;
      }
    }
    if constexpr (LimitClearsNodes<Limit>::value) {
      Node const& nd = q.an.tree[node];
      if (limit_.clears_node(q.a, q.a - widest, q.a - first, q.t, nd.stat, nd.low, nd.high, sums_,
                             hulls_)) {
        ++(first == last ? stages_.candidates : stages_.bands);
        return true;
      }
    }
    if (first == last) {
      const unsigned long long s = q.a - first;
      if (!is_live(s)) return true;
      if (!passes(s, q.t) && on_fail(s)) return false;
      return true;
    }
    const unsigned long long mid = first + (last - first) / 2;
    return judge_node(q, 2 * node, first, mid, is_live, on_fail) &&
           judge_node(q, 2 * node + 1, mid + 1, last, is_live, on_fail);
  }

  double offered(unsigned long long s, unsigned long long t) const {
    return tables_.cost_table[s] + cost_(s, t);
  }

  // "both": the newest failing candidate and all older ones die; segment counts do not decrease
  // along the live starts, so the smallest count sits on a prefix of them.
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
    return chooser_.choose(tables_.segment_counts, tables_.cost_table, first_live_, t,
                           [&](unsigned long long s) { return offered(s, t); });
  }

  // "right": every candidate dies at its own first failure. The candidates are judged at every
  // step from the start, which is what the literal program's replay after the prefix phase
  // amounts to.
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
    return alive_.choose(cost_(0, t), [&](unsigned long long s) { return offered(s, t); });
  }

  void drop_literal_below(unsigned long long lo) {
    if (literal_.empty()) return;
    for (auto it = literal_.begin(); it != literal_.end();) {
      it = it->first < lo ? literal_.erase(it) : std::next(it);
    }
  }

  std::vector<double> const& x_;
  double gamma_;
  bool right_rule_;
  Cost const& cost_;
  unsigned long long n_;
  std::vector<double> path_;  // scale tests: the values the statistic sums (else empty)
  ScalePath scale_;           // scale tests: their relatively exact partial sums
  PathSums sums_;
  PathHulls hulls_;
  QtmTables tables_;
  Limit limit_;
  double refresh_at_ = 0.0;
  double allowance_;
  std::vector<double> limits_;  // tree of minima over lengths (leaf limits_leaves_ + length)
  unsigned long long limits_leaves_ = 0;
  SquareMaxima squares_;         // Limit::kShifted: the largest squares over stretches
  double path_total_ = 0.0;      // scale tests: the sum of the whole path
  double scale_abs_ = 0.0;       // scale tests: the absolute error of a ScalePath sum
  unsigned long long tail_ = 0;  // scale tests: see prepare_scale_step
  double right_inv_ = 0.0;       // scale tests: see prepare_scale_step
  double scale_logs_ = 0.0;      // scale tests: the largest |log| of a positive path value
  double log_n_ = 0.0;           // scale tests: log n, which bounds log N for every segment
  double reach_ = 0.0;           // scale tests: see prepare_scale_step
  double limit_slack_ = 0.0;     // rounding of the tests' own comparison with their limit
  Stages stages_;
  std::vector<Anchor> anchors_;
  std::unordered_map<unsigned long long, LiteralTest> literal_;
  unsigned long long first_live_ = 0;              // "both": live starts are first_live_ .. t-1
  LeastCountChooserFor<Cost> chooser_{cost_, n_};  // "both"
  RightAliveStarts alive_{right_rule_ ? n_ : 0};   // "right"
};

// The pruned program of GaussianMean.
class PrunedMeanProgram : public PrunedProgram<GaussianMean, MeanGainLimit> {
 public:
  PrunedMeanProgram(std::vector<double> const& x, double gamma, QtmRule rule,
                    SegmentCost const& cost, double allowance = 1.0)
      : PrunedProgram(x, gamma, rule, cost, MeanGainLimit{gamma}, allowance) {}
};

}  // namespace qtm_detail
