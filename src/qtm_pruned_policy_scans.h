#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "focus_gaussian.h"
#include "interrupt.h"
#include "path_hulls.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_policy_split_gain.h"
#include "rounding.h"
#include "scan_consistency_sharp.h"
#include "scan_verzelen.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean.h"

// The penalised-CUSUM segmentations ("verzelen", "both_correction") on the pruned program. The
// queue rejects a live candidate s at t exactly when some split of (s, t] has a scan value above
// gamma (every sub-segment of a live candidate's segment has passed already), and both scan
// values are increasing in the split gain G and decreasing in the penalty L = ln(N / w),
// w = k (m - k) / m, which is least at the balanced split:
//   Verzelen          G / (4 sigma2) - 2 L
//   consistency-sharp sqrt(G / sigma2) - sqrt(2 L).
// So the gain that the balanced split's penalty allows is a gain limit of the segment length,
// under which the pruned program's bounds clear whole groups of candidates. A candidate they do
// not clear is judged here: bands of splits by their shorter part (penalty least at the band's
// most balanced split) with their largest gain from the block hulls pass it or, down to a single
// split, prove it rejected; otherwise it gets the queue's own judgement, its FOCuS state fed
// from its start and the scanner's `extend` called exactly as the queue calls it.
//
// Verzelen values: a candidate that passes is not judged on its blocks again at every step: its
// judgement at t0 is taken with the penalties of a later endpoint t0 + D (D an eighth of the
// segment), which only lowers them, and holds until then while the observations after t0 leave
// it room. For t0 < t <= t0 + D and with B = B((s, t0], (t0, t]) the between-parts sum of
// squares at t0,
//   splits tau <= t0:  gain(s, tau, t) <= gain(s, tau, t0) + B
//   splits tau > t0:   gain(s, tau, t) <= gain(t0, tau, t) + B,
//                      gain(t0, tau, t) at most RSS(t0, t) or the largest gain of (t0, t], and
//                      their right part, at most t - t0 - 1 long, bounds w from above,
// so one check per step keeps a passed candidate passing (B and RSS from prefix sums, the largest
// gain after t0 raised per observation and shared by the starts held from t0). Aligned blocks of
// old starts are held together, B bounded from their extreme means, so that a step in which
// nothing changes checks a few blocks per anchor of the pruned program rather than every start.
//
// Every bound decides with an allowance for the scanner's rounding (its prefix sums carry at
// most `prefix_error`; its means, weights and logarithms round relatively), so no decision
// differs from the queue's.

namespace qtm_detail {

// The scan value of a split from its gain G and penalty L, and the largest gain it lets pass.
struct VerzelenValue {
  using Scanner = VerzelenScanner;
  // whether the judge holds judgements across steps (see the comment at the top)
  static constexpr bool kHolds = true;
  static double value(double gain, double penalty, double sigma2) {
    return gain / (4.0 * sigma2) - 2.0 * penalty;
  }
  // the largest G with value(G, L) <= level; -inf when none
  static double largest_gain(double level, double penalty, double sigma2) {
    return 4.0 * sigma2 * (level + 2.0 * penalty);
  }
  // value(G + b, L) - value(G, L), the most a gain raised by b adds
  static double increase(double b, double sigma2) { return b / (4.0 * sigma2); }
  // a bound of |computed - exact| value for a split whose sqrt(G) is at most g, whose standardised
  // mean difference the scanner holds within eta (both in data units), and whose penalty it
  // holds within penalty_error
  static double error(double g, double eta, double penalty_error, double sigma2) {
    const double reach = (g + eta) * (g + eta);
    return ((2.0 * g * eta + eta * eta) + 16.0 * kUnit * reach) / (4.0 * sigma2) +
           2.0 * penalty_error;
  }
};

struct SharpValue {
  using Scanner = ConsistencySharpScanner;
  // a gain raised by b raises sqrt(G) by up to sqrt(b), which leaves held judgements too little
  // room: at the thresholds of "both_correction" they fail within a few steps, and the bounds of
  // the pruned program alone settle its change-free series
  static constexpr bool kHolds = false;
  static double value(double gain, double penalty, double sigma2) {
    return std::sqrt(gain / sigma2) - std::sqrt(2.0 * penalty);
  }
  static double largest_gain(double level, double penalty, double sigma2) {
    const double root = level + std::sqrt(2.0 * penalty);
    return root >= 0.0 ? sigma2 * root * root : -std::numeric_limits<double>::infinity();
  }
  // sqrt(G + b) <= sqrt(G) + sqrt(b)
  static double increase(double b, double sigma2) { return std::sqrt(b / sigma2); }
  // |sqrt(2 L') - sqrt(2 L)| <= |L' - L| / sqrt(2 L) with L >= ln 4 (N >= m), so at most the
  // penalty error
  static double error(double g, double eta, double penalty_error, double sigma2) {
    const double root = std::sqrt(sigma2);
    return eta / root + 8.0 * kUnit * (g + eta) / root + penalty_error;
  }
};

template <class Kind>
class ScanJudge {
 public:
  using Scanner = typename Kind::Scanner;

  // How many candidates each of this judge's stages settled; the unit tests check that each is
  // reached.
  struct Stages {
    unsigned long long bands = 0, proofs = 0, literal = 0;
    unsigned long long certified = 0;   // passed by a judgement taken for a later endpoint too
    unsigned long long held = 0;        // passed by such a judgement of an earlier step
    unsigned long long blocks = 0;      // blocks of starts held together
    unsigned long long block_held = 0;  // blocks passed by their judgement of an earlier step
  };

  // Whether every start lo..hi (hi < t - 1) passes at t from held judgements of aligned blocks
  // of starts, each at most a sixteenth of the newest start's segment (ranges of more than two
  // such blocks are not tried); false hands the range on to its parts.
  bool clears_range(unsigned long long lo, unsigned long long hi, unsigned long long t,
                    PathSums const& sums, PathHulls const& hulls) {
    if (!Kind::kHolds || t - hi < kHeldFrom) return false;
    unsigned long long cap = 1;
    while (2 * cap <= (t - hi) / 16) cap *= 2;
    if (hi - lo >= 2 * cap) return false;  // wider ranges are left to their parts' bounds
    for (unsigned long long b = lo; b <= hi;) {
      unsigned long long size = b == 0 ? cap : std::min(cap, b & (~b + 1));
      while (b + size - 1 > hi) size >>= 1;
      if (!block_holds(b, size, t, sums, hulls)) return false;
      b += size;
    }
    return true;
  }

  // `x` the series as the queue sees it, `scanner` built on it with N its length; `looseness`
  // is added to gamma in every clearing check (0: exact; the unit tests' mutation check loosens
  // it), `allowance` scales the rounding allowance (above 1 only hands more cases on to the
  // literal judgement); `held_looseness` is added to gamma in the checks of held judgements
  // alone (the unit tests' mutation check of those).
  ScanJudge(std::vector<double> const& x, Scanner const& scanner, double gamma,
            double looseness = 0.0, double allowance = 1.0, double held_looseness = 0.0)
      : x_(x),
        scanner_(scanner),
        gamma_(gamma),
        level_(gamma + looseness),
        held_level_(level_ + held_looseness),
        allowance_(allowance),
        held_(Kind::kHolds ? x.size() + 1 : 0),
        after_(Kind::kHolds ? x.size() + 1 : 0) {
    const double n = static_cast<double>(x.size());
    double largest = 0.0;
    for (double v : x) largest = std::max(largest, std::fabs(v - x[0]));
    // the means' own rounding, sqrt(w) 2 u (|a| + |b|) <= 2 u sqrt(n) max |x - x[0]|, and the
    // prefix errors, sqrt(w) 2 e (1/k + 1/(m - k)) = 2 e / sqrt(w) <= 2 sqrt(2) e
    eta_fixed_ = 3.0 * scanner.prefix_error + 3.0 * kUnit * std::sqrt(n) * largest;
    // c - ln k - ln(m - k), c = ln m + ln N: a few roundings of logarithms of at most n and N
    penalty_scale_ = 3.0 * std::log(n + 1.0) + std::fabs(scanner.log_n) + 1.0;
    penalty_error_ = 16.0 * kUnit * penalty_scale_;
    if (x.size() < 2) return;  // nothing to judge
    // every split that a gain limit lets pass has sqrt(G) at most that of the two-observation
    // segment's limit, the largest
    const double top =
        Kind::largest_gain(std::fabs(gamma) + 1.0, balanced_penalty(2) + 1.0, scanner.sigma2);
    error_at_limit_ = error(std::sqrt(std::max(top, 0.0)));
  }

  ScanJudge(ScanJudge const&) = delete;
  ScanJudge& operator=(ScanJudge const&) = delete;

  Stages const& stages() const { return stages_; }

  // The scanner sums the centred series these bounds read, with no further shift.
  static constexpr bool kShifted = false;

  // The gain under which every split of a segment of m >= 2 observations passes.
  double gain_limit(unsigned long long m) const {
    const double g = Kind::largest_gain(level_ - error_at_limit_,
                                        balanced_penalty(m) - penalty_error_, scanner_.sigma2);
    return g > 0.0 ? g * (1.0 - kBoundSlack) : g;
  }
  // the size of that limit, which the program's rounding margins are taken against
  double limit_scale(unsigned long long m) const { return std::fabs(gain_limit(m)); }

  // The queue's verdict on (s, t], s < t - 1, for a live candidate whose sub-segments passed.
  bool passes(unsigned long long s, unsigned long long t, PathSums const& sums,
              PathHulls const& hulls) {
    if (Kind::kHolds && held_passes(s, t, sums, hulls)) return true;
    switch (judge_bands(s, t, sums, hulls)) {
      case Verdict::kPass:
        ++stages_.bands;
        return true;
      case Verdict::kFail:
        ++stages_.proofs;
        forget_through(s);
        return false;
      default:
        ++stages_.literal;
        return literal_passes(s, t);
    }
  }

 private:
  enum class Verdict { kPass, kFail, kUnsure };

  // Hull searches one judgement may spend on bisecting bands before it hands the case on.
  static constexpr int kBandBudget = 48;

  // One block's hull search, square root and logarithms (about 200 ns).
  static constexpr unsigned long long kBlockWork = 8 * kFocusWork;

  struct Fed {
    changepoint::GaussianFocusState state;
    unsigned long long fed_to;
  };

  // A start's judgement taken at `from` for every endpoint up to `until`: `value` bounds the
  // scan value of every split tau < from with the penalties of the length until - s, `gain`
  // bounds their gains (both exact, before the scanner's rounding).
  struct Held {
    unsigned long long from = 0;   // 0: none
    unsigned long long until = 0;  // with from = 0: no new attempt before this step
    double value = 0.0;
    double gain = 0.0;
  };

  // A held judgement lasts for an eighth of the segment (at least kShortestHold steps): the
  // balanced split's penalty falls by about 2 ln(10 / 9) over that. Its blocks of splits are
  // bisected (at most kHoldBudget times) while their bound lies above a reserve below gamma that
  // leaves room for a between-parts sum of squares of 4 sigma2.
  static constexpr unsigned long long kShortestHold = 16;
  // Shorter segments are judged on their blocks at every step: their few blocks cost less than
  // holding judgements that the next change ends.
  static constexpr unsigned long long kHeldFrom = 1024;
  static constexpr int kHoldBudget = 8;

  // The same for an aligned block of starts, with their extreme means of (s, t0]; a block that
  // could not be held is tried again from `retry` on.
  struct BlockHeld : Held {
    double low = 0.0;
    double high = 0.0;
    unsigned long long retry = 0;
  };

  // the scanner's penalty ln(N m / (k (m - k))), computed as it computes it
  double penalty(unsigned long long m, unsigned long long k) const {
    auto const& lt = scanner_.log_table;
    return ((lt[m] + scanner_.log_n) - lt[k]) - lt[m - k];
  }

  double balanced_penalty(unsigned long long m) const { return penalty(m, m / 2); }

  double error(double g) const {
    const double eta = eta_fixed_ + 2.0 * kUnit * g;
    const double e = Kind::error(g, eta, penalty_error_, scanner_.sigma2);
    // and the final subtraction and comparison, relative to the terms' size
    const double terms = 1.0 + std::fabs(gamma_) + g * g / scanner_.sigma2 + 4.0 * penalty_scale_;
    return allowance_ * 2.0 * (e + kBoundSlack * terms);
  }

  // Rounding of the hulls' gains of (s, t] (their sums, split gains and geometry).
  double hull_margin(PathSums const& sums, unsigned long long s, unsigned long long t) const {
    const double q = sums.squares(s, t);
    const double e = sums.sum_error();
    return allowance_ * 2.0 * mean_test_rounding(static_cast<double>(t - s), q, e);
  }

  // Splits tau = lo..hi of (s, t], an aligned dyadic block (one hull): pass when their largest
  // gain passes at the block's most balanced split; a proven rejection for a single split clearly
  // above gamma; else the two halves.
  Verdict judge_block(unsigned long long s, unsigned long long t, unsigned long long lo,
                      unsigned long long hi, PathSums const& sums, PathHulls const& hulls,
                      double slack, int& budget) const {
    const unsigned long long m = t - s;
    const unsigned long long kb = std::min(std::max(m / 2, lo - s), hi - s);
    poll_interrupt(kBlockWork);  // the judgements of one step can take seconds
    const double top = hulls.max_gain(s, t, lo, hi) + slack;
    const double err = error(std::sqrt(top));
    const double pen = penalty(m, kb);
    if (Kind::value(top, pen - penalty_error_, scanner_.sigma2) + err <= level_)
      return Verdict::kPass;
    if (lo == hi) {
      const double low = std::max(0.0, top - 2.0 * slack);
      if (Kind::value(low, pen + penalty_error_, scanner_.sigma2) - err > gamma_)
        return Verdict::kFail;
      return Verdict::kUnsure;
    }
    if (--budget < 0) return Verdict::kUnsure;
    const unsigned long long mid = lo + (hi - lo) / 2;
    const Verdict left = judge_block(s, t, lo, mid, sums, hulls, slack, budget);
    if (left != Verdict::kPass) return left;
    return judge_block(s, t, mid + 1, hi, sums, hulls, slack, budget);
  }

  // Whether s passes at t by its held judgement, or by one taken now.
  bool held_passes(unsigned long long s, unsigned long long t, PathSums const& sums,
                   PathHulls const& hulls) {
    if (still_holds(s, t, sums, hulls)) {
      ++stages_.held;
      return true;
    }
    if (certify(s, t, sums, hulls)) {
      ++stages_.certified;
      return true;
    }
    return false;
  }

  // Whether the judgement held for s covers t (see the comment at the top).
  bool still_holds(unsigned long long s, unsigned long long t, PathSums const& sums,
                   PathHulls const& hulls) {
    Held const& h = held_[s];
    if (h.from == 0 || t <= h.from || t > h.until) return false;
    const unsigned long long t0 = h.from;
    const double n1 = static_cast<double>(t0 - s);
    const double a1 = sums.sum(s, t0);
    const double b = split_gain(a1, a1 + sums.sum(t0, t), n1, n1 + static_cast<double>(t - t0)) +
                     hull_margin(sums, s, t);
    return extends(h, t, b, sums, hulls);
  }

  // Whether a judgement held from h.from < t <= h.until covers t, with b an upper bound of the
  // between-parts sum of squares B((s, t0], (t0, t]) of every start it holds.
  bool extends(Held const& h, unsigned long long t, double b, PathSums const& sums,
               PathHulls const& hulls) {
    poll_interrupt(kFocusWork);  // a step checks many held judgements
    const unsigned long long t0 = h.from;
    const double old_gain = h.gain + b;
    const double old_value = h.value + Kind::increase(b, scanner_.sigma2);
    if (!fits(old_value, old_gain, held_level_)) return false;
    if (t - t0 < 2) return true;  // no split after t0 yet
    // the splits after t0: w is at most their right part, at most t - t0 - 1; their gain in
    // (t0, t] is at most its residual sum of squares, or exactly its largest from the hulls
    const double pen = (scanner_.log_n - scanner_.log_table[t - t0 - 1]) - 2.0 * penalty_error_;
    auto clears = [&](double gain_after) {
      const double g = gain_after + b;
      return fits(Kind::value(g, pen, scanner_.sigma2), g, held_level_);
    };
    if (clears(sums.residual_bound(t0, t))) return true;
    After& after = after_[t0];
    if (after.at + 1 == t && after.at > t0 + 1) {
      // one more observation y raises the largest gain of n observations with mean m by at
      // most n (y - m)^2 / (n + 1) (the between-parts sum of squares of the new split)
      const double n = static_cast<double>(after.at - t0);
      const double y = sums.sum(after.at, t);
      const double m = sums.sum(t0, after.at) / n;
      const double e = sums.sum_error();
      const double d =
          std::fabs(y - m) + 2.0 * e + 2.0 * e / n + kFewRoundings * (std::fabs(y) + std::fabs(m));
      after.gain += n * (d * d) / (n + 1.0) * (1.0 + kBoundSlack);
      after.at = t;
      after.exact = false;
    }
    if (after.at != t || (!after.exact && !clears(after.gain))) {
      after.at = t;
      after.gain = hulls.max_gain(t0, t, t0 + 1, t - 1) + hull_margin(sums, t0, t);
      after.exact = true;
    }
    return clears(after.gain);
  }

  // Where a judgement of starts no newer than `newest` is taken for t: at t0 <= t, t rounded
  // down to a grid of a quarter of the hold or finer (so that few t0 are in use at one step and
  // the hull search of (t0, t] serves every start held from t0), and up to which endpoint.
  struct Plan {
    unsigned long long t0, until;
  };
  Plan plan(unsigned long long newest, unsigned long long t, bool fresh) const {
    const unsigned long long hold = std::max(kShortestHold, (t - newest) / 8);
    unsigned long long grid = 1;
    while (4 * grid <= hold / 2) grid *= 2;
    unsigned long long t0 = t / grid * grid;
    if (fresh || t0 <= newest + 1) t0 = t;
    return {t0, std::min<unsigned long long>(x_.size(), t0 + hold)};
  }

  // Bounds of the value (returned) and of the gain of every split tau <= t0 of (s, t0] > 1
  // observation, with the penalties of the length until - s.
  double old_splits(unsigned long long s, unsigned long long t0, unsigned long long until,
                    PathSums const& sums, PathHulls const& hulls, double& gain) const {
    const unsigned long long length = until - s;
    const double slack = hull_margin(sums, s, t0);
    // blocks whose value is above this reserve below gamma are bisected, within the budget
    const double target = level_ - Kind::increase(4.0 * scanner_.sigma2, scanner_.sigma2);
    int budget = kHoldBudget;
    // the split at t0 itself has gain 0 at t0, its left part t0 - s long
    double value = Kind::value(0.0, penalty(length, t0 - s) - penalty_error_, scanner_.sigma2);
    gain = 0.0;
    for (unsigned long long lo = s + 1; lo < t0;) {
      unsigned long long size = lo & (~lo + 1);  // lo's alignment (lo > 0)
      while (lo + size > t0) size >>= 1;
      hold_block(s, t0, length, lo, lo + size - 1, hulls, slack, target, budget, value, gain);
      lo += size;
    }
    return value;
  }

  // Whether a value bound, of splits whose gain is at most `gain`, stays within `level` after
  // the scanner's rounding.
  bool fits(double value, double gain, double level) const {
    return value + error(std::sqrt(gain)) + kBoundSlack * std::fabs(value) <= level;
  }

  // Judges (s, t0], t0 <= t, with the penalties of a later endpoint and, when it passes with
  // them, holds the judgement; whether it holds at t.
  bool certify(unsigned long long s, unsigned long long t, PathSums const& sums,
               PathHulls const& hulls) {
    if (t - s < kHeldFrom) return false;
    Held& h = held_[s];
    if (h.from == 0 && t < h.until) return false;  // a recent attempt failed
    // a judgement that no longer holds is taken again at t itself, where nothing follows t0
    const Plan p = plan(s, t, h.from != 0);
    if (p.until <= t) return false;
    double gain = 0.0;
    const double value = old_splits(s, p.t0, p.until, sums, hulls, gain);
    if (!fits(value, gain, level_)) {
      // too close to gamma to be held: the start is judged on its blocks for a while
      h = Held{0, t + (p.until - p.t0) / 4, 0.0, 0.0};
      return false;
    }
    h = Held{p.t0, p.until, value, gain};
    return p.t0 == t || still_holds(s, t, sums, hulls);
  }

  // Whether the aligned block of starts b..b+size-1 passes at t, from its held judgement (made
  // afresh when it has none and its last attempt is old enough).
  bool block_holds(unsigned long long b, unsigned long long size, unsigned long long t,
                   PathSums const& sums, PathHulls const& hulls) {
    if (size == 1) return held_passes(b, t, sums, hulls);
    const unsigned level = static_cast<unsigned>(__builtin_ctzll(size));
    if (blocks_.size() <= level) blocks_.resize(level + 1);
    std::vector<BlockHeld>& row = blocks_[level];
    if (row.empty()) row.resize((x_.size() >> level) + 1);
    BlockHeld& h = row[b >> level];
    const unsigned long long newest = b + size - 1;
    if (h.from != 0 && t > h.from && t <= h.until) {
      if (block_extends(h, b, newest, t, sums, hulls)) {
        ++stages_.block_held;
        return true;
      }
    } else if (h.from != 0 && t == h.from) {
      return true;
    }
    if (t < h.retry) return false;
    const Plan p = plan(newest, t, h.from != 0);
    h.from = 0;
    h.retry = t + std::max<unsigned long long>(1, (p.until - p.t0) / 4);
    if (p.until <= t) return false;
    BlockHeld made;
    made.from = p.t0;
    made.until = p.until;
    made.value = -std::numeric_limits<double>::infinity();
    made.gain = 0.0;
    made.low = std::numeric_limits<double>::infinity();
    made.high = -made.low;
    for (unsigned long long s = b; s <= newest; ++s) {
      double gain = 0.0;
      const double value = old_splits(s, p.t0, p.until, sums, hulls, gain);
      if (!fits(value, gain, level_)) return false;
      made.value = std::max(made.value, value);
      made.gain = std::max(made.gain, gain);
      const double mean = sums.sum(s, p.t0) / static_cast<double>(p.t0 - s);
      made.low = std::min(made.low, mean);
      made.high = std::max(made.high, mean);
    }
    made.retry = h.retry;
    h = made;
    ++stages_.blocks;
    return p.t0 == t || block_extends(h, b, newest, t, sums, hulls);
  }

  // extends() for a block of starts b..newest: B((s, t0], (t0, t]) = w (m1 - m2)^2 with
  // w = n1 n2 / (n1 + n2) growing in n1, and m1 within the block's means, widened by their
  // rounding (the sums' error over the shortest part, and relative).
  bool block_extends(BlockHeld const& h, unsigned long long b, unsigned long long newest,
                     unsigned long long t, PathSums const& sums, PathHulls const& hulls) {
    const unsigned long long t0 = h.from;
    const double n1 = static_cast<double>(t0 - b);
    const double n2 = static_cast<double>(t - t0);
    const double m2 = sums.sum(t0, t) / n2;
    const double e = sums.sum_error();
    const double slop = 2.0 * e / static_cast<double>(t0 - newest) + 2.0 * e / n2 +
                        kFewRoundings * (std::fabs(h.low) + std::fabs(h.high) + std::fabs(m2));
    const double d = std::max(std::fabs(h.high - m2), std::fabs(h.low - m2)) + slop;
    const double b_up = pair_weight(n1, n2) * d * d * (1.0 + kBoundSlack) + hull_margin(sums, b, t);
    return extends(h, t, b_up, sums, hulls);
  }

  // The largest value and gain over the splits lo..hi of (s, t] with the penalties of a segment
  // of `length` observations, raised into `value` and `gain`.
  void hold_block(unsigned long long s, unsigned long long t, unsigned long long length,
                  unsigned long long lo, unsigned long long hi, PathHulls const& hulls,
                  double slack, double target, int& budget, double& value, double& gain) const {
    poll_interrupt(kBlockWork);
    const double top = hulls.max_gain(s, t, lo, hi) + slack;
    // the penalty of `length` is convex in the left part k, least at length / 2
    const unsigned long long kb = std::min(std::max(length / 2, lo - s), hi - s);
    const double v = Kind::value(top, penalty(length, kb) - penalty_error_, scanner_.sigma2);
    if (v <= target || lo == hi || --budget < 0) {
      if (!(v <= value)) value = v;  // a NaN stays, and fails every check
      if (!(top <= gain)) gain = top;
      return;
    }
    const unsigned long long mid = lo + (hi - lo) / 2;
    hold_block(s, t, length, lo, mid, hulls, slack, target, budget, value, gain);
    hold_block(s, t, length, mid + 1, hi, hulls, slack, target, budget, value, gain);
  }

  // The splits tau = s+1..t-1 over the aligned dyadic blocks that cover them: short blocks (a
  // large penalty) next to either end, long ones in the middle.
  Verdict judge_bands(unsigned long long s, unsigned long long t, PathSums const& sums,
                      PathHulls const& hulls) const {
    const double slack = hull_margin(sums, s, t);
    int budget = kBandBudget;
    for (unsigned long long lo = s + 1; lo < t;) {
      unsigned long long size = lo == 0 ? 1ULL << 62 : lo & (~lo + 1);  // lo's alignment
      while (lo + size > t) size >>= 1;
      const Verdict v = judge_block(s, t, lo, lo + size - 1, sums, hulls, slack, budget);
      if (v != Verdict::kPass) return v;
      lo += size;
    }
    return Verdict::kPass;
  }

  // The queue's judgement: the candidate's FOCuS state of x - x[s], caught up to t.
  bool literal_passes(unsigned long long s, unsigned long long t) {
    auto it = fed_.find(s);
    if (it == fed_.end()) it = fed_.emplace(s, Fed{{}, s}).first;
    Fed& f = it->second;
    poll_interrupt((t - f.fed_to) * kFocusWork);  // the catch-up below
    for (; f.fed_to < t; ++f.fed_to) f.state.update(x_[f.fed_to] - x_[s]);
    if (scanner_.extend(s, t, gamma_, f.state, true) > gamma_) {
      forget_through(s);
      return false;
    }
    return true;
  }

  // A rejected candidate goes with every older one.
  void forget_through(unsigned long long s) { fed_.erase(fed_.begin(), fed_.upper_bound(s)); }

  std::vector<double> const& x_;
  Scanner const& scanner_;
  double gamma_;
  double level_;
  double held_level_;
  double allowance_;
  double eta_fixed_ = 0.0;
  double penalty_scale_ = 0.0;
  double penalty_error_ = 0.0;
  double error_at_limit_ = 0.0;
  Stages stages_;
  std::map<unsigned long long, Fed> fed_;
  std::vector<Held> held_;  // by start
  // by t0: an upper bound of the largest split gain of (t0, at], exact but for the hulls' margin
  // when `exact`, else raised observation by observation since
  struct After {
    unsigned long long at = 0;
    double gain = 0.0;
    bool exact = true;
  };
  std::vector<After> after_;
  std::vector<std::vector<BlockHeld>> blocks_;  // by size 2^level, then by index
};

// The pruned program's view of a scan judge, which can also pass whole ranges of held starts.
template <class Kind>
struct ScanGainLimit : JudgedGainLimit<ScanJudge<Kind>> {
  static constexpr bool kClearsRanges = true;
  bool clears_range(unsigned long long lo, unsigned long long hi, unsigned long long t,
                    PathSums const& sums, PathHulls const& hulls) const {
    return this->judge->clears_range(lo, hi, t, sums, hulls);
  }
};

template <class Kind>
using PrunedScanProgram = PrunedProgram<GaussianMean, ScanGainLimit<Kind>>;

// The series centred by its first observation as the scanner centres it: the gains of the hulls
// and bounds are those of the values the scanner sums.
inline std::vector<double> scan_centred(std::vector<double> const& x) {
  std::vector<double> c(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) c[i] = x[i] - x[0];
  return c;
}

// Whether the pruned form applies: the centred sums far from overflow, also in units of sigma2,
// so that every allowance is meaningful and no scan value can overflow.
inline bool pruned_scan_applicable(std::vector<double> const& centred, double gamma,
                                   double sigma2) {
  if (!is_finite(gamma) || !(sigma2 > 0.0) || !is_finite(sigma2)) return false;
  long double q = 0.0L;
  for (double v : centred) q += static_cast<long double>(v) * v;
  const long double n = static_cast<long double>(centred.size());
  return q * n * n < 1e280L && q * n * n / sigma2 < 1e280L && 1.0 / sigma2 < 1e200;
}

// The queue's tables of a scan segmentation computed on the pruned program; `x` non-empty and
// finite and the scanner built on it with N its length (its construction has made the range
// checks); no segment shorter than min_length.
template <class Kind>
QtmTables pruned_scan_tables(std::vector<double> const& x, typename Kind::Scanner const& scanner,
                             double gamma, SegmentCost const& cost, double looseness = 0.0,
                             double allowance = 1.0,
                             typename ScanJudge<Kind>::Stages* stages = nullptr,
                             double held_looseness = 0.0, unsigned long long min_length = 1) {
  ScanJudge<Kind> judge(x, scanner, gamma, looseness, allowance, held_looseness);
  const std::vector<double> centred = scan_centred(x);
  PrunedScanProgram<Kind> program(centred, gamma, QtmRule::kBoth, cost,
                                  ScanGainLimit<Kind>{{{}, &judge}});
  QtmTables tables = program.run(min_length);
  if (stages != nullptr) *stages = judge.stages();
  return tables;
}

}  // namespace qtm_detail
