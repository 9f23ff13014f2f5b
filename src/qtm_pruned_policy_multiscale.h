#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

#include "finite.h"
#include "interrupt.h"
#include "path_hulls.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_policy_split_gain.h"
#include "rounding.h"
#include "segment_test_gaussian_mean.h"
#include "segment_test_gaussian_mean_variants.h"
#include "series_view.h"

// The multiscale Gaussian-mean tests on the pruned program: the penalised scans (GaussianMeanMSL,
// GaussianMeanMSFamily), the restricted scan (GaussianMeanRMin) and the middle-split tests
// (GaussianMeanMosum, GaussianMeanMosumAdaptive). Each statistic is at most a function of the
// segment's largest split gain M and its length:
//   penalised scans   sqrt(M) / sigma - sqrt(P), P the smallest penalty over the splits, which is
//                     the test's own quick acceptance;
//   restricted scan   M / sigma2, also its quick acceptance;
//   middle split      C_h / sigma2 <= M / sigma2.
// So a gain limit g(N) per length, under which the test would certainly pass, lets the pruned
// program's group bounds clear whole ranges of candidates. A candidate they leave comes here and
// is judged in three stages, each deciding only with an allowance for the rounding of the test's
// own arithmetic and of ours:
//   1. the exact M from the block hulls against the same gain limit;
//   2. the statistic itself: the penalised scans on the aligned dyadic blocks of the splits, each
//      with its largest gain from the hulls and the least penalty of its splits; the restricted
//      scan as the hulls' largest gain over the admissible splits; the middle split from the
//      series' prefix sums. Each stage passes the candidate, or proves one split over the
//      threshold (which also rules out the quick acceptance);
//   3. otherwise the test itself, built fresh on the shared series and fed the segment: the
//      verdict the candidate program would give.
// No test object outlives its judgement. The penalised scans also keep two cheaper judgements
// ahead of these stages (PenalisedScanKind::recall and tail_passes): a candidate just before a
// change, remembered with one number per start, and the candidates that see a change just before
// their end, bounded together from one computation per endpoint; the latter also for whole nodes
// of the pruned program's anchor trees at once (PenalisedScanKind::band_passes), so that a step
// next to a fresh change costs a few bounds per anchor rather than one hull search per
// candidate. Each holds only while the penalty of a fixed shorter side does not fall as the
// segment grows.

namespace qtm_detail {

// Rounding allowance of a judgement on (s, t], in units of split gain. It covers the hulls'
// arithmetic (double prefix sums with error e, split gains and geometry) and the test's own:
// the FOCuS statistic and the scans sum x - x_s sequentially from the segment's start, which
// moves a split's mean difference by up to about 2 u N sum |x - x_s| / (N - i), its standardised
// difference by up to about 3 u N^1.5 sqrt(Q) and so its gain by up to about 7 u N^1.5 Q, for a
// sum of squares Q (the middle split's tests sum x itself, with less). Where every comparison
// it enters is with a gain below `cap` (a verdict at a larger gain is a failure of the check),
// the standardised difference's error e_z = 3 u N^1.5 sqrt(Q) moves a comparison of sqrt(gain)
// by no more than a gain allowance of 2 e_z sqrt(cap) + e_z^2: (sqrt(g) + e_z)^2 <= g + that.
inline double multiscale_allowance(PathSums const& sums, unsigned long long s, unsigned long long t,
                                   SquareMaxima const& squares, bool shifted, double allowance,
                                   double cap = std::numeric_limits<double>::infinity()) {
  const double count = static_cast<double>(t - s);
  double q = sums.squares(s, t);
  // sum (x - x_s)^2 <= 2 Q + 2 N max x^2, the maximum over the segments' values
  if (shifted) q = 2.0 * q + 2.0 * count * squares.largest(s, t);
  const double e = sums.sum_error();
  const double spread = count * std::sqrt(count);
  double scan = 0x1p-44 * spread * q;
  if (cap >= 0.0 && cap < std::numeric_limits<double>::infinity()) {
    // e_z with a 2^5 margin over 3 u, and the cap's own rounding
    const double ez = 0x1p-46 * spread * std::sqrt(q) * (1.0 + kBoundSlack);
    scan = std::min(scan, 2.0 * ez * std::sqrt(cap) * (1.0 + kBoundSlack) + ez * ez * 2.0);
  }
  return allowance * (4.0 * mean_test_rounding(count, q, e) + scan);
}

enum class JudgeVerdict { kPass, kFail, kUnsure };

// Penalised scans: a split i of (s, t] scores sqrt(C_i) / sigma - sqrt(pen(N, min(i, N - i))).
// The penalty is monotone in the shorter side (down for a positive scale weight, up for a
// negative one), so its least value over a range of shorter sides sits at one of their ends.
struct MslPenalty {
  using Test = GaussianMeanMSL;
  double sigma2;
  Test make(SeriesView const& v, unsigned long long s) const { return Test(v, s, sigma2); }
  // 2 (ln(N / shorter side) + 1), as the test computes it
  double operator()(double n, double shorter) const { return 2.0 * (std::log(n / shorter) + 1.0); }
  double size(double n, double shorter) const { return std::fabs(std::log(n / shorter)) + 1.0; }
  // the penalty of a fixed shorter side grows with the segment's length
  bool grows_with_length() const { return true; }
  // A lower bound of the penalty of every split of every length: N / shorter side >= 2.
  double least(double, double) const { return 2.0 * (std::log(2.0) + 1.0); }
  // An upper bound of the penalty of every split of every length up to n.
  double largest(double n) const { return 2.0 * (std::log(std::max(n, 1.0)) + 1.0); }
};

struct MsFamilyPenalty {
  using Test = GaussianMeanMSFamily;
  double sigma2;
  unsigned long long series_length;
  double beta;
  double nu;
  Test make(SeriesView const& v, unsigned long long s) const {
    return Test(v, s, sigma2, series_length, beta, nu);
  }
  // 2 (beta ln(N / shorter side) + 1 + nu ln(N_series / N))
  double operator()(double n, double shorter) const {
    return 2.0 * (beta * std::log(n / shorter) + 1.0 +
                  nu * std::log(static_cast<double>(series_length) / n));
  }
  double size(double n, double shorter) const {
    return std::fabs(beta * std::log(n / shorter)) + 1.0 +
           std::fabs(nu * std::log(static_cast<double>(series_length) / n));
  }
  // (beta - nu) ln N is the only term that moves with the length N for a fixed shorter side
  bool grows_with_length() const { return beta >= nu; }
  // A lower bound of the penalty of every split of the lengths n_lo..n_hi: N / shorter side lies
  // between 2 and n_hi.
  double least(double n_lo, double n_hi) const {
    const double l = static_cast<double>(series_length);
    return 2.0 * (std::min(beta * std::log(2.0), beta * std::log(n_hi)) + 1.0 +
                  std::min(nu * std::log(l / n_hi), nu * std::log(l / n_lo)));
  }
  // An upper bound of the penalty of every split of every length up to n (and up to the
  // series' length): N / shorter side lies between 1 and n, N between 1 and the series' length.
  double largest(double n) const {
    const double l = static_cast<double>(series_length);
    return 2.0 * (std::fabs(beta) * std::log(std::max(n, 1.0)) + 1.0 +
                  std::fabs(nu) * std::log(std::max(l, 1.0)));
  }
};

template <class Penalty>
class PenalisedScanKind {
 public:
  using Test = typename Penalty::Test;
  static constexpr bool kShifted = true;

  using Params = Penalty;

  PenalisedScanKind(SeriesView const&, Penalty penalty, double gamma, double level)
      : pen_(penalty), sigma_(std::sqrt(penalty.sigma2)), gamma_(gamma), level_(level) {}

  Test make(SeriesView const& v, unsigned long long s) const { return pen_.make(v, s); }

  // The quick acceptance sqrt(M) / sigma - sqrt(P) < gamma - tolerance, P the least penalty
  // (the middle split's, or a one-observation side's), holds for every M up to this.
  double gain_limit(unsigned long long n) const {
    const double dn = static_cast<double>(n);
    const double p = std::min(pen_(dn, static_cast<double>(n / 2)), pen_(dn, 1.0));
    if (!(p >= 1.0)) return -std::numeric_limits<double>::infinity();
    const double root_p = std::sqrt(p);
    const double slack = kBoundSlack * (std::fabs(level_) + root_p + pen_.size(dn, 1.0) +
                                        pen_.size(dn, static_cast<double>(n / 2)) + 1.0);
    const double root = level_ - quick_tolerance(gamma_) - slack + root_p;
    if (!(root > 0.0)) return -std::numeric_limits<double>::infinity();
    return pen_.sigma2 * root * root * (1.0 - kBoundSlack);
  }

  double limit_scale(unsigned long long n) const {
    const double g = gain_limit(n);
    return is_finite(g) ? g : 0.0;
  }

  // An upper bound of every gain against which a check on a segment of up to n observations
  // compares (every limit and room below): sigma2 (level + sqrt(largest penalty))^2, with room
  // for the looser levels of the unit tests' mutation checks.
  double gain_cap(unsigned long long n) const {
    const double level = std::max(
        {std::fabs(level_), std::fabs(recall_level_), std::fabs(band_level_), std::fabs(gamma_)});
    const double r = level + std::sqrt(pen_.largest(static_cast<double>(n))) + 1.0;
    return 2.0 * pen_.sigma2 * r * r;
  }

  // The scan on the aligned dyadic blocks of the splits: short blocks (large penalties) next to
  // either end, long ones in the middle.
  JudgeVerdict screen(unsigned long long s, unsigned long long t, double allowance,
                      PathHulls const& hulls) const {
    int budget = kBandBudget;
    for (unsigned long long lo = s + 1; lo < t;) {
      unsigned long long size = lo == 0 ? 1ULL << 62 : lo & (~lo + 1);  // lo's alignment
      while (lo + size > t) size >>= 1;
      const JudgeVerdict v = judge_block(s, t, lo, lo + size - 1, allowance, hulls, budget);
      if (v != JudgeVerdict::kPass) return v;
      lo += size;
    }
    return JudgeVerdict::kPass;
  }

  // A candidate just before a change keeps passing for as long as its first part is short: the
  // change makes a large gain at an unbalanced split, whose penalty is large, so the quick
  // acceptance never holds and the screen above would bisect down to that split at every step.
  // Such a candidate is remembered instead. With an anchor a = s + K, K <= N0 / 2 at the length
  // N0 where it is remembered, every later endpoint t has, for the splits tau <= a,
  //   gain(s, tau, t) = gain(s, tau, a) + B(s, a, t) - B(tau, a, t) <= gain(s, tau, a) + f(t),
  // f(t) = B(s, a, t) = gain(s, a, t), the between-parts sum of squares of (s, a] and (a, t]; and
  // these splits keep their shorter side k = tau - s, whose penalty does not fall as N grows
  // (grows_with_length). So one number, the largest f with which every split tau <= a still
  // passes at N0, settles them all at every later t from f(t) alone; the splits after a are
  // judged against the least penalty from one hull search. A candidate whose remembered bound
  // fails is screened again and remembered anew once its length has doubled.
  static constexpr bool kRecalls = true;

  // Whether the remembered bound passes (s, t]; `allowance` the rounding allowance at (s, t].
  bool recall(unsigned long long s, unsigned long long t, double allowance, PathSums const& sums,
              PathHulls const& hulls) {
    auto it = memory_.find(s);
    if (it == memory_.end() || !it->second.valid) return false;
    Memory& m = it->second;
    const unsigned long long n = t - s;
    if (n < m.length) return false;
    const double dn = static_cast<double>(n);
    const double k = static_cast<double>(m.anchor - s);
    // f(t) as the hulls compute a split gain: the allowance covers its rounding and the test's
    // own (the remembered gains carry their own allowance in the room)
    const double f = split_gain(sums.sum(s, m.anchor), sums.sum(s, t), k, dn);
    bool ok = f + allowance <= m.room;
    if (ok && m.anchor + 1 < t) {
      // the splits after a: the largest gain at the last exact search, raised by what (s, t]
      // gained since, RSS(s, t) - RSS(s, at) = RSS(at, t) + gain(s, at, t), which also bounds
      // the splits added since
      double g = m.beyond;
      if (m.beyond_at != t) {
        g += sums.residual_bound(m.beyond_at, t) +
             split_gain(sums.sum(s, m.beyond_at), sums.sum(s, t),
                        static_cast<double>(m.beyond_at - s), dn) +
             allowance;
      }
      if (!gain_passes(n, g, allowance)) {
        m.beyond = hulls.max_gain(s, t, m.anchor + 1, t - 1) + allowance;
        m.beyond_at = t;
        ok = gain_passes(n, m.beyond, allowance);
      }
    }
    if (!ok) {
      m.valid = false;
      m.retry = 2 * n;
    }
    return ok;
  }

  // After a screen passed (s, t]: remember the candidate when its bound holds with room.
  void remember(unsigned long long s, unsigned long long t, double allowance,
                PathHulls const& hulls, PathSums const& sums) {
    const unsigned long long n = t - s;
    if (n < kShortestRemembered || !pen_.grows_with_length()) return;
    Memory& m = memory_[s];
    if (m.valid || n < m.retry) return;
    m.retry = 2 * n;
    const unsigned long long a = s + n / 2;
    const double dn = static_cast<double>(n);
    const double k = static_cast<double>(a - s);
    const double f = split_gain(sums.sum(s, a), sums.sum(s, t), k, dn);
    // aim for room well above today's f, so that the bound lasts
    const double wanted = 2.0 * f + allowance + 2.0 * pen_.sigma2;
    // less room than this is not worth remembering
    const double least = std::max(f + allowance, 0.5 * wanted);
    const double beyond = a + 1 < t ? hulls.max_gain(s, t, a + 1, t - 1) + allowance : 0.0;
    if (!gain_passes(n, beyond, allowance)) return;
    // the split at a itself has gain(s, a, a) = 0
    double room = room_of(dn, k, k, 0.0);
    int budget = kBandBudget;
    for (unsigned long long lo = s + 1; lo < a;) {
      if (!(room >= least)) return;
      unsigned long long size = lo & (~lo + 1);
      while (lo + size > a) size >>= 1;
      room =
          std::min(room, block_room(s, a, lo, lo + size - 1, dn, allowance, hulls, wanted, budget));
      lo += size;
    }
    if (!(room >= least)) return;
    m.valid = true;
    m.anchor = a;
    m.length = n;
    m.room = room;
    m.beyond = beyond;
    m.beyond_at = t;
  }

  // When a change comes just before t, every candidate since the previous change sees a large
  // gain at an unbalanced split next to t, and the screen above would bisect down to it for each
  // of them, at every step until the change is detected. With b = t - J, J <= N / 2, the splits
  // tau >= b of (s, t] have
  //   gain(s, tau, t) = gain(b, tau, t) + B(s, b, t) - B(s, b, tau) <= gain(b, tau, t) + f,
  // f = gain(s, b, t), and their shorter side t - tau, whose penalty only grows with N: so the
  // largest f with which they all pass at a length N_min <= N (a power of two) is worked out
  // once per endpoint on (b, t] and serves every candidate of that length or longer; the other
  // splits are judged against the least penalty from one hull search.
  bool tail_passes(unsigned long long s, unsigned long long t, double allowance,
                   PathSums const& sums, PathHulls const& hulls) {
    const unsigned long long n = t - s;
    if (n < 4 * kShortestTail || !pen_.grows_with_length()) return false;
    start_endpoint(t);
    const unsigned bucket = 63u - static_cast<unsigned>(__builtin_clzll(n));
    const double dn = static_cast<double>(n);
    unsigned step = 0;
    const unsigned long long longest = std::min(kLongestTail, (1ULL << bucket) / 2);
    for (unsigned long long j = kShortestTail; j <= longest; j *= 2, ++step) {
      const double f =
          split_gain(sums.sum(s, t - j), sums.sum(s, t), static_cast<double>(n - j), dn);
      if (!(f + allowance <= tail_room(t, j, step, bucket, sums, hulls))) continue;
      // the rest, and where its largest gain sits: a longer tail may still take it in
      unsigned long long at = 0;
      double top = 0.0;
      auto gain = [&](double a_sum, double total, double k, double count) {
        const double g = split_gain(a_sum, total, k, count);
        if (g > top) {
          top = g;
          at = s + static_cast<unsigned long long>(k);
        }
        return g;
      };
      const double g = hulls.max_over(gain, s, t, s + 1, t - j - 1);
      if (gain_passes(n, g, allowance)) return true;
      while (j <= longest && t - j > at) {
        j *= 2;
        ++step;
      }
      j /= 2;
      --step;
    }
    return false;
  }

  // The same tail bound for a whole node of the pruned program's anchor tree at once: starts
  // s = lo..hi before an anchor a, with `left_stat` at least every stat(s, a) and the means of
  // their (s, a] within [low, high]. With b = t - J > a, the mean of (s, b] is a weighted mean
  // of those of (s, a] and (a, b], so for every start of the node
  //   f = gain(s, b, t) <= w(b - lo, J) (m1 - m2)^2,  w(n1, n2) = n1 n2 / (n1 + n2),
  // m1 between the extreme means, m2 the mean of (b, t]: the tail's splits pass when that bound
  // is within the tail room of the shortest length t - hi. The splits tau < b have
  //   gain(s, tau, t) <= gain(s, tau, b) + f <= max(stat(s, a), stat(a, b)) + B(s, a, b) + f,
  // B(s, a, b) <= w(a - lo, b - a) (m1' - m(a, b])^2 the between-parts sum of squares of (s, a]
  // and (a, b], and pass against the least penalty of any split of the node's lengths. So a
  // step next to a fresh change costs one hull search per anchor and tail (stat(a, b)) instead
  // of one per candidate. `allowance` the rounding allowance at (lo, t], which bounds every
  // start's.
  bool band_passes(unsigned long long a, unsigned long long lo, unsigned long long hi,
                   unsigned long long t, double left_stat, double low, double high,
                   double allowance, PathSums const& sums, PathHulls const& hulls) {
    const unsigned long long shortest = t - hi;
    if (shortest < 4 * kShortestTail || !pen_.grows_with_length()) return false;
    if (!(low <= high) || !is_finite(left_stat) || !is_finite(low) || !is_finite(high))
      return false;
    // the largest gain, allowance included, with which every split of the node's lengths passes
    const double limit = band_limit(shortest, t - lo);
    if (!(left_stat + 3.0 * allowance <= limit)) return false;
    start_endpoint(t);
    const unsigned bucket = 63u - static_cast<unsigned>(__builtin_clzll(shortest));
    const unsigned long long longest = std::min(kLongestTail, (1ULL << bucket) / 2);
    const double e = sums.sum_error();
    // an upper bound of |m - m'| for true means within [low, high] (or m_ab) and m' of a part
    // whose computed means are these: every computed mean is within 2 e + a few roundings
    auto spread = [&](double lo_m, double hi_m, double m) {
      const double d = std::max(std::fabs(hi_m - m), std::fabs(lo_m - m));
      return d + 8.0 * e + kBoundSlack * (std::fabs(lo_m) + std::fabs(hi_m) + std::fabs(m));
    };
    unsigned step = 0;
    for (unsigned long long j = kShortestTail; j <= longest && j < t - a; j *= 2, ++step) {
      const unsigned long long b = t - j;
      const double dj = static_cast<double>(j);
      const double m2 = sums.sum(b, t) / dj;
      const double m_ab = sums.sum(a, b) / static_cast<double>(b - a);
      const double d2 = spread(std::min(low, m_ab), std::max(high, m_ab), m2);
      const double f = pair_weight(static_cast<double>(b - lo), dj) * d2 * d2 * (1.0 + kBoundSlack);
      const double d1 = spread(low, high, m_ab);
      const double between = pair_weight(static_cast<double>(a - lo), static_cast<double>(b - a)) *
                             d1 * d1 * (1.0 + kBoundSlack);
      // the O(1) parts first: the rest without stat(a, b), and the room of the split at b alone
      // (the tail room is at most that)
      const double known = left_stat + between + f + 3.0 * allowance;
      if (!(known <= limit)) continue;
      if (!(f + allowance <= room_of(static_cast<double>(1ULL << bucket), dj, dj, 0.0))) continue;
      if (!(f + allowance <= tail_room(t, j, step, bucket, sums, hulls))) continue;
      const double g =
          std::max(left_stat, inner_stat(a, b, step, hulls)) + between + f + 3.0 * allowance;
      if (g <= limit) return true;
    }
    return false;
  }

  // Under "both" a failing candidate takes every older one with it.
  void forget_through(unsigned long long s) {
    memory_.erase(memory_.begin(), memory_.upper_bound(s));
  }

  // The rounding allowance's terms that tail_room needs (see multiscale_allowance).
  void set_rounding(SquareMaxima const* squares, double allowance) {
    squares_ = squares;
    allowance_ = allowance;
  }

  // A test-only loosening of the remembered bounds alone (the unit tests' mutation check).
  void loosen_recall(double looseness) { recall_level_ = level_ + looseness; }
  // A test-only loosening of the node bounds' last comparison alone (the same check).
  void loosen_band(double looseness) { band_level_ = level_ + looseness; }

 private:
  struct Memory {
    bool valid = false;
    unsigned long long anchor = 0;  // a
    unsigned long long length = 0;  // N0
    unsigned long long retry = 0;   // the length from which to try again
    double room = 0.0;              // the largest f(t) with which every split tau <= a passes
    double beyond = 0.0;            // an upper bound of the largest gain after a, at beyond_at
    unsigned long long beyond_at = 0;
  };

  static constexpr unsigned long long kShortestRemembered = 16;
  static constexpr unsigned long long kShortestTail = 16;
  static constexpr unsigned long long kLongestTail = 1ULL << 12;

  // The largest f with which the splits tau = t-j..t-1 pass at length 2^bucket (see
  // tail_passes), worked out once per endpoint.
  double tail_room(unsigned long long t, unsigned long long j, unsigned step, unsigned bucket,
                   PathSums const& sums, PathHulls const& hulls) {
    const unsigned key = step * 64 + bucket;
    auto it = tail_room_.find(key);
    if (it != tail_room_.end()) return it->second;
    const unsigned long long b = t - j;
    const double dn = static_cast<double>(1ULL << bucket);
    const double allowance =
        multiscale_allowance(sums, b, t, *squares_, true, allowance_, gain_cap(1ULL << bucket));
    const double wanted = 8.0 * pen_.sigma2;
    // the split at b: f itself, with the shorter side j
    double room = room_of(dn, static_cast<double>(j), static_cast<double>(j), 0.0);
    int budget = kBandBudget;
    for (unsigned long long lo = b + 1;
         lo < t && room > -std::numeric_limits<double>::infinity();) {
      unsigned long long size = lo & (~lo + 1);
      while (lo + size > t) size >>= 1;
      room = std::min(
          room, block_room(b, t, lo, lo + size - 1, dn, allowance, hulls, wanted, budget, true));
      lo += size;
    }
    tail_room_.emplace(key, room);
    return room;
  }

  // The caches of tail_room and inner_stat hold for one endpoint.
  void start_endpoint(unsigned long long t) {
    if (t == tail_end_) return;
    tail_end_ = t;
    tail_room_.clear();
    inner_.clear();
  }

  // stat(a, b) from the hulls, b = t - J, J the step-th tail length (see band_passes).
  double inner_stat(unsigned long long a, unsigned long long b, unsigned step,
                    PathHulls const& hulls) {
    if (b < a + 2) return 0.0;
    const unsigned long long key = a * 64 + step;
    auto it = inner_.find(key);
    if (it != inner_.end()) return it->second;
    poll_interrupt(kBlockWork);
    const double g = hulls.max_gain(a, b, a + 1, b - 1);
    inner_.emplace(key, g);
    return g;
  }

  // The largest gain (allowance included) with which splits of every length n_lo..n_hi pass
  // against a lower bound P of every split's penalty at those lengths: sqrt(g) / sigma -
  // sqrt(P) + slack <= level for every g up to it, the slack covering the test's rounding of
  // its square roots and logarithms (as in gain_limit).
  // The lengths are widened to powers of two, 2^floor(log2 n_lo) .. 2^ceil(log2 n_hi), which only
  // lowers the bound of the penalties, and the limit is kept per pair of them.
  double band_limit(unsigned long long n_lo, unsigned long long n_hi) {
    const unsigned b_lo = 63u - static_cast<unsigned>(__builtin_clzll(n_lo));
    const unsigned b_hi = n_hi <= 1 ? 0u : 64u - static_cast<unsigned>(__builtin_clzll(n_hi - 1));
    if (band_limits_.empty())
      band_limits_.assign(65 * 65, std::numeric_limits<double>::quiet_NaN());
    double& cached = band_limits_[b_lo * 65 + b_hi];
    if (cached == cached) return cached;
    const double lo = std::ldexp(1.0, static_cast<int>(b_lo));
    const double hi = std::ldexp(1.0, static_cast<int>(b_hi));
    const double p = pen_.least(lo, hi);
    cached = -std::numeric_limits<double>::infinity();
    if (!(p >= 1.0)) return cached;
    const double root_p = std::sqrt(p);
    // largest(hi) / 2 bounds the size of every penalty of these lengths
    const double slack = kBoundSlack * (std::fabs(band_level_) + 2.0 * root_p + pen_.largest(hi) +
                                        std::fabs(gamma_) + 1.0);
    const double root = band_level_ - slack + root_p;
    if (!(root > 0.0)) return cached;
    cached = pen_.sigma2 * root * root * (1.0 - kBoundSlack);
    return cached;
  }

  // Whether the splits tau = lo..hi of (s, t] pass with the least penalty of any split.
  bool range_passes(unsigned long long s, unsigned long long t, unsigned long long lo,
                    unsigned long long hi, double allowance, PathHulls const& hulls) const {
    if (lo > hi) return true;
    return gain_passes(t - s, hulls.max_gain(s, t, lo, hi), allowance);
  }

  // Whether splits of a segment of n observations with largest gain g (within the allowance)
  // pass with the least penalty of any split.
  bool gain_passes(unsigned long long n, double g, double allowance) const {
    const double dn = static_cast<double>(n);
    const double p = std::min(pen_(dn, static_cast<double>(n / 2)), pen_(dn, 1.0));
    if (!(p >= 1.0)) return false;
    const double z = std::sqrt(g + allowance) / sigma_;
    const double slack =
        kBoundSlack * (z + std::sqrt(p) + pen_.size(dn, 1.0) +
                       pen_.size(dn, static_cast<double>(n / 2)) + std::fabs(gamma_) + 1.0);
    return z - std::sqrt(p) + slack <= recall_level_;
  }

  // The largest extra gain that splits with shorter sides lo_k..hi_k (all <= N / 2) and largest
  // gain g (allowance included) can take and pass at length N: their least penalty P gives
  // sigma2 (level - slack + sqrt(P))^2 - g.
  double room_of(double dn, double lo_k, double hi_k, double g) const {
    const double p = std::min(pen_(dn, lo_k), pen_(dn, hi_k));
    if (!(p >= 1.0)) return -std::numeric_limits<double>::infinity();
    const double root_p = std::sqrt(p);
    const double z = std::sqrt(std::max(g, 0.0)) / sigma_ + recall_level_ + root_p;
    const double slack = kBoundSlack * (z + 2.0 * root_p + pen_.size(dn, lo_k) +
                                        pen_.size(dn, hi_k) + std::fabs(gamma_) + 64.0);
    const double root = recall_level_ - slack + root_p;
    if (!(root > 0.0)) return -std::numeric_limits<double>::infinity();
    return pen_.sigma2 * root * root * (1.0 - kBoundSlack) - g;
  }

  // room_of over the splits tau = lo..hi of (s, a], bisected while below `wanted`.
  // `from_right`: the shorter side of a split is its right part (the tail), else its left one.
  double block_room(unsigned long long s, unsigned long long a, unsigned long long lo,
                    unsigned long long hi, double dn, double allowance, PathHulls const& hulls,
                    double wanted, int& budget, bool from_right = false) const {
    poll_interrupt(kBlockWork);
    const double g = hulls.max_gain(s, a, lo, hi) + allowance;
    const double k_lo = static_cast<double>(from_right ? a - lo : lo - s);
    const double k_hi = static_cast<double>(from_right ? a - hi : hi - s);
    const double room = room_of(dn, k_lo, k_hi, g);
    if (room >= wanted || lo == hi || --budget < 0) return room;
    const unsigned long long mid = lo + (hi - lo) / 2;
    const double left = block_room(s, a, lo, mid, dn, allowance, hulls, wanted, budget, from_right);
    return std::min(
        left, block_room(s, a, mid + 1, hi, dn, allowance, hulls, wanted, budget, from_right));
  }

  // Hull searches one judgement may spend on bisecting blocks before it hands the case on.
  static constexpr int kBandBudget = 48;
  // One block's hull search, square roots and logarithms.
  static constexpr unsigned long long kBlockWork = 8 * kFocusWork;

  // Splits tau = lo..hi of (s, t]: pass when their largest gain passes with the least penalty
  // of the block; a proven failure for a single split clearly above gamma; else the halves.
  JudgeVerdict judge_block(unsigned long long s, unsigned long long t, unsigned long long lo,
                           unsigned long long hi, double allowance, PathHulls const& hulls,
                           int& budget) const {
    poll_interrupt(kBlockWork);
    const unsigned long long n = t - s;
    const double dn = static_cast<double>(n);
    auto shorter = [&](unsigned long long tau) { return std::min(tau - s, t - tau); };
    // the most balanced split of the block has the largest shorter side
    const unsigned long long kb = std::min(std::max(n / 2, lo - s), hi - s);
    const double widest = static_cast<double>(std::min(kb, n - kb));
    const double narrowest = static_cast<double>(std::min(shorter(lo), shorter(hi)));
    const double p = std::min(pen_(dn, widest), pen_(dn, narrowest));
    if (!(p >= 1.0)) return JudgeVerdict::kUnsure;
    const double psize = pen_.size(dn, widest) + pen_.size(dn, narrowest);
    const double g = hulls.max_gain(s, t, lo, hi);
    const double z_high = std::sqrt(g + allowance) / sigma_;
    const double high = z_high - std::sqrt(p);
    const double slack_high =
        kBoundSlack * (z_high + std::sqrt(p) + psize + std::fabs(gamma_) + 1.0);
    if (high + slack_high <= level_) return JudgeVerdict::kPass;
    if (lo == hi) {
      // the split's own penalty: the block is a single split
      const double own = pen_(dn, narrowest);
      const double z_low = std::sqrt(std::max(g - allowance, 0.0)) / sigma_;
      const double low = z_low - std::sqrt(own);
      const double slack_low =
          kBoundSlack * (z_high + std::sqrt(own) + psize + std::fabs(gamma_) + 1.0);
      if (own >= 1.0 && low - slack_low > gamma_) return JudgeVerdict::kFail;
      return JudgeVerdict::kUnsure;
    }
    if (--budget < 0) return JudgeVerdict::kUnsure;
    const unsigned long long mid = lo + (hi - lo) / 2;
    const JudgeVerdict left = judge_block(s, t, lo, mid, allowance, hulls, budget);
    if (left != JudgeVerdict::kPass) return left;
    return judge_block(s, t, mid + 1, hi, allowance, hulls, budget);
  }

  Penalty pen_;
  double sigma_;
  double gamma_;
  double level_;
  double recall_level_ = level_;
  double band_level_ = level_;
  std::map<unsigned long long, Memory> memory_;           // by start
  unsigned long long tail_end_ = 0;                       // the endpoint of tail_room_
  std::unordered_map<unsigned, double> tail_room_;        // by tail length and length bucket
  std::unordered_map<unsigned long long, double> inner_;  // stat(a, t - J) by anchor and tail
  std::vector<double> band_limits_;  // band_limit by the two lengths' powers of two (NaN: unset)
  SquareMaxima const* squares_ = nullptr;  // the judge's, set before any judgement
  double allowance_ = 1.0;
};

// The restricted scan: C_i / sigma2 over the splits whose shorter side holds at least m(N).
class RestrictedScanKind {
 public:
  using Test = GaussianMeanRMin;
  static constexpr bool kShifted = true;
  static constexpr bool kRecalls = false;

  struct Params {
    double sigma2;
    unsigned long long r_min;
    double r_min_frac;
  };

  RestrictedScanKind(SeriesView const& view, Params p, double gamma, double level)
      : proto_(view, 0, p.sigma2, p.r_min, p.r_min_frac),
        r_min_(p.r_min),
        r_min_frac_(p.r_min_frac),
        sigma2_(p.sigma2),
        gamma_(gamma),
        level_(level) {}

  Test make(SeriesView const& v, unsigned long long s) const {
    return Test(v, s, sigma2_, r_min_, r_min_frac_);
  }

  // segments with no admissible split pass
  bool too_short(unsigned long long n) const { return n / 2 < proto_.min_side(n); }

  // The quick acceptance M / sigma2 < gamma - tolerance holds for every M up to this.
  double gain_limit(unsigned long long n) const {
    if (too_short(n)) return std::numeric_limits<double>::infinity();
    const double r = level_ - quick_tolerance(gamma_) - kBoundSlack * (std::fabs(level_) + 1.0);
    if (!(r > 0.0)) return -std::numeric_limits<double>::infinity();
    return sigma2_ * r * (1.0 - kBoundSlack);
  }

  double limit_scale(unsigned long long n) const {
    return too_short(n) ? 0.0 : sigma2_ * (std::fabs(level_) + 1.0);
  }

  // An upper bound of every gain against which a check compares: twice the larger of the two
  // levels' gains.
  double gain_cap(unsigned long long) const {
    return 2.0 * sigma2_ * (std::max(std::fabs(level_), std::fabs(gamma_)) + 1.0);
  }

  JudgeVerdict screen(unsigned long long s, unsigned long long t, double allowance,
                      PathHulls const& hulls) const {
    const unsigned long long n = t - s;
    if (too_short(n)) return JudgeVerdict::kPass;
    const unsigned long long m = proto_.min_side(n);
    const double g = hulls.max_gain(s, t, s + m, t - m);
    const double high = (g + allowance) / sigma2_ * (1.0 + kBoundSlack);
    if (high + kBoundSlack * (std::fabs(gamma_) + 1.0) <= level_) return JudgeVerdict::kPass;
    // the largest admissible split, also a lower bound of M (no quick acceptance)
    const double low = (g - allowance) / sigma2_ * (1.0 - kBoundSlack);
    if (low - kBoundSlack * (std::fabs(gamma_) + 1.0) > gamma_) return JudgeVerdict::kFail;
    return JudgeVerdict::kUnsure;
  }

 private:
  Test proto_;  // answers min_side as every candidate's test does
  unsigned long long r_min_;
  double r_min_frac_;
  double sigma2_;
  double gamma_;
  double level_;
};

// The middle-split tests: C_h / sigma2 at h = floor(N / 2) from 20 observations on, against gamma
// (GaussianMeanMosum) or against (gamma + sqrt(q))^2, q = 2 ln(ln(N / 20) + e)
// (GaussianMeanMosumAdaptive). The test sums the series itself, not x - x_s.
template <class MosumTest, bool kAdaptive>
class MiddleSplitKind {
 public:
  using Test = MosumTest;
  static constexpr bool kShifted = false;
  static constexpr bool kRecalls = false;

  struct Params {
    double sigma2;
  };

  MiddleSplitKind(SeriesView const&, Params p, double gamma, double level)
      : sigma2_(p.sigma2), gamma_(gamma), level_(level) {}

  Test make(SeriesView const& v, unsigned long long s) const { return Test(v, s, sigma2_); }

  // C_h / sigma2 passes for every C_h up to this
  double gain_limit(unsigned long long n) const {
    if (n < 20) return std::numeric_limits<double>::infinity();
    const double r = root(n, level_, -1.0);
    if (!(r > 0.0)) return -std::numeric_limits<double>::infinity();
    return sigma2_ * (kAdaptive ? r * r : r) * (1.0 - kBoundSlack);
  }

  double limit_scale(unsigned long long n) const {
    const double g = gain_limit(n);
    return is_finite(g) ? g : 0.0;
  }

  // An upper bound of every gain against which a check on a segment of up to n observations
  // compares: twice the larger level's gain, with the adaptive root's sqrt(q) at n (q grows
  // with the length).
  double gain_cap(unsigned long long n) const {
    const double level = std::max(std::fabs(level_), std::fabs(gamma_)) + 1.0;
    if (!kAdaptive) return 2.0 * sigma2_ * level;
    const double dn = std::max(static_cast<double>(n), 20.0);
    const double r = level + std::sqrt(2.0 * std::log(std::log(dn / 20.0) + kEulerE));
    return 2.0 * sigma2_ * r * r;
  }

  // C_h from the series' prefix sums, which carry their own rounding.
  JudgeVerdict screen(unsigned long long s, unsigned long long t, double allowance,
                      PathSums const& sums) const {
    const unsigned long long n = t - s;
    if (n < 20) return JudgeVerdict::kPass;
    const unsigned long long h = n / 2;
    const double c = split_gain(sums.sum(s, s + h), sums.sum(s, t), static_cast<double>(h),
                                static_cast<double>(n));
    const double high = (c + allowance) / sigma2_ * (1.0 + kBoundSlack);
    const double low = (c - allowance) / sigma2_ * (1.0 - kBoundSlack);
    const double pass_at = root(n, level_, -1.0);
    if (pass_at > 0.0 && high <= (kAdaptive ? pass_at * pass_at : pass_at))
      return JudgeVerdict::kPass;
    if (kAdaptive) {
      // the computed root may take either sign: fail above its square for both
      const double r = std::max(std::fabs(root(n, gamma_, -1.0)), std::fabs(root(n, gamma_, 1.0)));
      if (low > r * r * (1.0 + kBoundSlack)) return JudgeVerdict::kFail;
    } else if (low > root(n, gamma_, 1.0)) {
      return JudgeVerdict::kFail;
    }
    return JudgeVerdict::kUnsure;
  }

 private:
  // gamma + sqrt(q) (adaptive) or gamma, moved by `side` times a slack for the rounding of the
  // test's own threshold
  double root(unsigned long long n, double level, double side) const {
    if (!kAdaptive) return level + side * kBoundSlack * (std::fabs(level) + 1.0);
    const double q = 2.0 * std::log(std::log(static_cast<double>(n) / 20.0) + kEulerE);
    const double r = level + std::sqrt(q);
    return r + side * kBoundSlack * (std::fabs(level) + std::sqrt(q) + 1.0);
  }

  double sigma2_;
  double gamma_;
  double level_;
};

// Judges the candidates that the pruned program's bounds leave, for one of the kinds above.
template <class Kind>
class MultiscaleJudge {
 public:
  using Test = typename Kind::Test;
  static constexpr bool kShifted = Kind::kShifted;

  // How many judgements each stage settled; the unit tests check that every stage is reached.
  struct Stages {
    unsigned long long quick = 0, passes = 0, proofs = 0, literal = 0, recalled = 0, tails = 0,
                       bands = 0;
  };

  // `x` the series the program and the tests see; `looseness` is added to gamma in every check
  // that passes a candidate (0: exact; the unit tests' mutation check loosens it); `allowance`
  // scales the rounding allowance (above 1 only hands more cases on to the test itself).
  MultiscaleJudge(std::vector<double> const& x, typename Kind::Params params, double gamma,
                  double looseness = 0.0, double allowance = 1.0)
      : view_(x),
        kind_(view_, params, gamma, gamma + looseness),
        gamma_(gamma),
        allowance_(allowance) {
    if constexpr (Kind::kShifted) squares_ = SquareMaxima(x);
    if constexpr (Kind::kRecalls) kind_.set_rounding(&squares_, allowance_);
  }

  // Whether every start lo..hi of one node of the pruned program's anchor a passes at t (see
  // PenalisedScanKind::band_passes); the kinds without it leave the node to the program.
  bool clears_node(unsigned long long a, unsigned long long lo, unsigned long long hi,
                   unsigned long long t, double left_stat, double low, double high,
                   PathSums const& sums, PathHulls const& hulls) {
    if constexpr (Kind::kRecalls) {
      poll_interrupt(kJudgeWork);
      const double al =
          multiscale_allowance(sums, lo, t, squares_, kShifted, allowance_, series_cap());
      if (kind_.band_passes(a, lo, hi, t, left_stat, low, high, al, sums, hulls)) {
        ++stages_.bands;
        return true;
      }
    }
    return false;
  }

  MultiscaleJudge(MultiscaleJudge const&) = delete;
  MultiscaleJudge& operator=(MultiscaleJudge const&) = delete;

  SeriesView const& view() const { return view_; }
  Kind const& kind() const { return kind_; }
  Kind& kind() { return kind_; }
  Stages const& stages() const { return stages_; }

  double gain_limit(unsigned long long n) const { return kind_.gain_limit(n); }
  double limit_scale(unsigned long long n) const { return kind_.limit_scale(n); }

  // The candidate program's verdict on (s, t], s < t - 1.
  bool passes(unsigned long long s, unsigned long long t, PathSums const& sums,
              PathHulls const& hulls) {
    poll_interrupt(kJudgeWork);  // one step may judge thousands of candidates
    const double a = multiscale_allowance(sums, s, t, squares_, kShifted, allowance_, series_cap());
    if constexpr (Kind::kRecalls) {
      if (kind_.recall(s, t, a, sums, hulls)) {
        ++stages_.recalled;
        return true;
      }
      // before the quick acceptance: its search would cover the tail's splits again
      if (kind_.tail_passes(s, t, a, sums, hulls)) {
        ++stages_.tails;
        return true;
      }
    }
    if constexpr (kShifted) {
      // the quick acceptance, from the exact M
      const double limit = kind_.gain_limit(t - s);
      if (hulls.max_gain(s, t, s + 1, t - 1) + a <= limit) {
        ++stages_.quick;
        return true;
      }
    }
    JudgeVerdict v;
    if constexpr (kShifted) {
      v = kind_.screen(s, t, a, hulls);
    } else {
      v = kind_.screen(s, t, a, sums);
    }
    if (v == JudgeVerdict::kPass) {
      ++stages_.passes;
      if constexpr (Kind::kRecalls) kind_.remember(s, t, a, hulls, sums);
      return true;
    }
    if (v == JudgeVerdict::kFail) {
      ++stages_.proofs;
      if constexpr (Kind::kRecalls) kind_.forget_through(s);
      return false;
    }
    ++stages_.literal;
    const bool pass = literal_passes(s, t);
    if constexpr (Kind::kRecalls) {
      if (!pass) kind_.forget_through(s);
    }
    return pass;
  }

 private:
  // A hull search with its square roots, the least a judgement costs.
  static constexpr unsigned long long kJudgeWork = 8 * kFocusWork;

  // The gain cap of the whole series' length, which bounds every segment's (taken at the first
  // judgement, after any test-only loosening of the levels).
  double series_cap() {
    if (!(cap_ >= 0.0)) cap_ = kind_.gain_cap(view_.size());
    return cap_;
  }

  bool literal_passes(unsigned long long s, unsigned long long t) {
    poll_interrupt((t - s) * kFocusWork);  // the feed below
    Test test = kind_.make(view_, s);
    for (unsigned long long k = s; k < t; ++k) test.update(view_[k]);
    return test.passes(gamma_);
  }

  SeriesView view_;
  Kind kind_;
  double gamma_;
  double allowance_;
  SquareMaxima squares_;  // the shifted kinds' largest squares over stretches
  double cap_ = -1.0;
  Stages stages_;
};

// The pruned program's view of a multiscale judge, which can also pass whole nodes of starts.
template <class Kind>
struct MultiscaleGainLimit : JudgedGainLimit<MultiscaleJudge<Kind>> {
  static constexpr bool kClearsNodes = true;
  bool clears_node(unsigned long long a, unsigned long long lo, unsigned long long hi,
                   unsigned long long t, double left_stat, double low, double high,
                   PathSums const& sums, PathHulls const& hulls) const {
    return this->judge->clears_node(a, lo, hi, t, left_stat, low, high, sums, hulls);
  }
};

template <class Kind>
using PrunedMultiscaleProgram = PrunedProgram<GaussianMean, MultiscaleGainLimit<Kind>>;

using MslKind = PenalisedScanKind<MslPenalty>;
using MsFamilyKind = PenalisedScanKind<MsFamilyPenalty>;
using MosumKind = MiddleSplitKind<GaussianMeanMosum, false>;
using MosumAdaptiveKind = MiddleSplitKind<GaussianMeanMosumAdaptive, true>;
using RMinKind = RestrictedScanKind;

// Whether the pruned form applies: sums of squares far from overflow, also in units of sigma2,
// so that every allowance is meaningful.
inline bool pruned_multiscale_applicable(std::vector<double> const& x, double gamma,
                                         double sigma2) {
  if (!is_finite(gamma) || !(sigma2 > 0.0) || !is_finite(sigma2) || !(1.0 / sigma2 < 1e200))
    return false;
  if (!PrunedProgram<GaussianMean, MeanGainLimit>::applicable(x, gamma)) return false;
  long double q = 0.0L;
  for (double v : x) q += static_cast<long double>(v) * v;
  const long double n = static_cast<long double>(x.size());
  return q * n * n / sigma2 < 1e280L;
}

// The candidate program's tables under "both" on the pruned program, for a series `x` that
// pruned_multiscale_applicable accepts, no segment shorter than min_length.
template <class Kind>
QtmTables pruned_multiscale_tables(std::vector<double> const& x, typename Kind::Params params,
                                   double gamma, SegmentCost const& cost, double looseness = 0.0,
                                   double allowance = 1.0,
                                   typename MultiscaleJudge<Kind>::Stages* stages = nullptr,
                                   double recall_looseness = 0.0, double band_looseness = 0.0,
                                   unsigned long long min_length = 1) {
  MultiscaleJudge<Kind> judge(x, params, gamma, looseness, allowance);
  if constexpr (Kind::kRecalls) {
    if (recall_looseness != 0.0) judge.kind().loosen_recall(looseness + recall_looseness);
    if (band_looseness != 0.0) judge.kind().loosen_band(looseness + band_looseness);
  }
  PrunedMultiscaleProgram<Kind> program(x, gamma, QtmRule::kBoth, cost,
                                        MultiscaleGainLimit<Kind>{{{}, &judge}});
  QtmTables tables = program.run(min_length);
  if (stages != nullptr) *stages = judge.stages();
  return tables;
}

}  // namespace qtm_detail
