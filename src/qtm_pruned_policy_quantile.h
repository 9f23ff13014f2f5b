#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "finite.h"
#include "interrupt.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_driver.h"
#include "qtm_right_prefix.h"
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
        next_alive_(this->right_rule_ ? x.size() + 2 : 0),
        rank_(x.size()) {
    for (unsigned long long s = 0; s < next_alive_.size(); ++s) next_alive_[s] = s;
    // the ranks of the order statistics: by value, ties by position
    std::vector<std::uint32_t> order(x.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&x](std::uint32_t a, std::uint32_t b) { return x[a] < x[b]; });
    poll_interrupt(x.size() * kSplitWork);  // the sort above
    for (std::uint32_t r = 0; r < order.size(); ++r) rank_[order[r]] = r;
  }

  // Under "right", without a minimum length, a series whose every prefix passes needs one pass
  // of the literal test.
  QtmTables run(unsigned long long min_length) {
    if (this->right_rule_ && min_length <= 1 &&
        whole_prefix_passes(this->x_, this->gamma_, QuantileCostExact(order_, 0, quantile_))) {
      return whole_prefix_tables(this->n_, this->cost_);
    }
    return Driver::run(min_length);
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

  // Settles the starts by bands of lengths [2^b, 2^(b+1)) counted back from t, which bound each
  // segment with at most twice its length; where one does not clear, by its eighths, and where
  // an eighth does not, by its cells: min(64, 2^b) equal parts of the band, each bounding with at
  // most 1 + 1/64 of its length. covered_[b] marks the cells that passed this step. The groups
  // and their nodes are left for the starts of the cells that do not clear.
  struct Octave;

  void begin_step(unsigned long long lo, unsigned long long t) {
    unsigned b = 1;
    for (unsigned long long base = 2; base <= t - lo; base *= 2, ++b) {
      Octave& oct = octaves_[b];
      const unsigned long long longest = std::min(2 * base - 1, t - lo);
      const unsigned cells = static_cast<unsigned>(std::min<unsigned long long>(64, base));
      const unsigned long long width = base / cells;  // lengths a cell
      oct.covered = 0;
      if (band_clears(oct.whole, t - longest, t - base, t)) {
        ++stages_.bands;
        oct.covered = cells == 64 ? ~0ULL : (1ULL << cells) - 1;
        continue;
      }
      if (cells < 8) continue;
      const unsigned per_eighth = cells / 8;
      for (unsigned i = 0; i < 8; ++i) {
        const unsigned long long first = base + i * per_eighth * width;
        if (first > longest) break;
        const unsigned long long last = std::min(first + per_eighth * width - 1, longest);
        const unsigned long long eighth_cells = ((1ULL << per_eighth) - 1) << (i * per_eighth);
        if (band_clears(oct.eighth[i], t - last, t - first, t)) {
          ++stages_.bands;
          oct.covered |= eighth_cells;
          continue;
        }
        if (per_eighth == 1) continue;
        for (unsigned j = i * per_eighth; j < (i + 1) * per_eighth; ++j) {
          const unsigned long long cell_first = base + j * width;
          if (cell_first > longest) break;
          const unsigned long long cell_last = std::min(cell_first + width - 1, longest);
          if (band_clears(oct.cell[j], t - cell_last, t - cell_first, t)) {
            ++stages_.bands;
            oct.covered |= 1ULL << j;
          }
        }
      }
    }
  }

  // Whether the bands hold every start s_lo..s_hi at t (lengths t - s_hi .. t - s_lo).
  bool in_cleared_bands(unsigned long long s_lo, unsigned long long s_hi,
                        unsigned long long t) const {
    const unsigned long long shortest = t - s_hi, longest = t - s_lo;
    for (unsigned b = log2_floor(shortest); b <= log2_floor(longest); ++b) {
      if (b == 0) return false;
      const unsigned long long base = 1ULL << b;
      const unsigned long long width = base / std::min<unsigned long long>(64, base);
      const auto j_lo = static_cast<unsigned>((std::max(shortest, base) - base) / width);
      const auto j_hi = static_cast<unsigned>((std::min(longest, 2 * base - 1) - base) / width);
      const unsigned long long need =
          (j_hi == 63 ? ~0ULL : (2ULL << j_hi) - 1) & ~((1ULL << j_lo) - 1);
      if ((octaves_[b].covered & need) != need) return false;
    }
    return true;
  }

  static unsigned log2_floor(unsigned long long v) {
    return 63U - static_cast<unsigned>(__builtin_clzll(v));
  }

  // A band of lengths from `shortest` keeps two thresholds, ranks hi and lo of the whole series,
  // and counts the observations of its stretch B = (from, to] above hi and below lo. While fewer
  // than c0 = c(shortest) lie above hi, the c0-th largest of B is at most the value of rank hi;
  // while at most lo(shortest) lie below lo, the value of rank lo(shortest) of B is at least that
  // of rank lo; so the spread of every segment of the band is at most the difference of the two
  // values. The counts follow B as it moves on, one observation in and one out a step; the
  // thresholds are chosen afresh, from the order statistics of B, only when a count leaves them.
  // A band whose tightest thresholds lie more than gamma apart waits before it tries again,
  // twice as long after each such failure up to kLongestWait steps: meanwhile its parts are
  // tried, and it counts as not clearing.
  struct Band {
    unsigned long long from = 0, to = 0;
    std::uint32_t hi = 0, lo = 0;
    unsigned long long above = 0, below = 0;
    bool set = false;  // thresholds chosen and within gamma of each other
    unsigned long long retry_at = 0, wait = 0;
  };
  static constexpr unsigned long long kLongestWait = 64;

  struct Octave {
    Band whole, eighth[8], cell[64];
    unsigned long long covered = 0;
  };

  bool band_clears(Band& band, unsigned long long s_lo, unsigned long long s_hi,
                   unsigned long long t) {
    const unsigned long long from = alive_from(s_lo);
    if (from > s_hi) return true;  // every start of the band has failed
    if (t < band.retry_at) return false;
    const unsigned long long m0 = t - s_hi;
    const unsigned long long c0 = m0 - rank_at(1.0 - quantile_, m0), lo0 = rank_at(quantile_, m0);
    if (band.set && band.from <= from && from < band.to) {
      for (; band.from < from; ++band.from) count(band, band.from, false);
      for (; band.to < t; ++band.to) count(band, band.to, true);
      if (band.above < c0 && band.below <= lo0) return true;
    }
    // new thresholds, an eighth of c0 beyond the ranks the bound needs so that they last while
    // B moves on, else at those ranks
    const unsigned long long size = t - from;
    std::uint32_t sorted[kSmallStretch];  // a short stretch's ranks, sorted here
    if (size <= kSmallStretch) {
      std::copy(rank_.begin() + static_cast<std::ptrdiff_t>(from),
                rank_.begin() + static_cast<std::ptrdiff_t>(t), sorted);
      std::sort(sorted, sorted + size);
    }
    const auto rank_of = [&](unsigned long long k) {
      return size <= kSmallStretch ? sorted[k]
                                   : static_cast<std::uint32_t>(order_.kth_rank(from, t, k));
    };
    for (unsigned long long slack : {c0 / 8, 0ULL}) {
      const unsigned long long k_hi = std::min(size - c0 + slack, size - 1);
      const unsigned long long k_lo = lo0 - std::min(lo0, slack);
      const std::uint32_t hi = rank_of(k_hi), lo = rank_of(k_lo);
      const double spread = order_.value_of_rank(hi) - order_.value_of_rank(lo);
      if (is_finite(spread) && gamma_ >= spread) {
        band = Band{from, t, hi, lo, size - 1 - k_hi, k_lo, true, 0, 0};
        return true;
      }
      if (slack == 0) break;
    }
    band.set = false;
    band.wait = std::min(std::max(1ULL, 2 * band.wait), kLongestWait);
    band.retry_at = t + band.wait;
    return false;
  }

  // A stretch this short is bounded from its own ranks, selected directly: cheaper than two
  // queries of the order statistics.
  static constexpr unsigned long long kSmallStretch = 32;

  // Whether (c0-th largest) - (value of rank lo0) of the observations from..t-1 is at most gamma.
  bool small_stretch_clears(unsigned long long from, unsigned long long t, unsigned long long c0,
                            unsigned long long lo0) const {
    std::uint32_t ranks[kSmallStretch];
    const auto size = static_cast<std::ptrdiff_t>(t - from);
    std::copy(rank_.begin() + static_cast<std::ptrdiff_t>(from),
              rank_.begin() + static_cast<std::ptrdiff_t>(t), ranks);
    std::nth_element(ranks, ranks + size - static_cast<std::ptrdiff_t>(c0), ranks + size);
    const std::uint32_t hi = ranks[size - static_cast<std::ptrdiff_t>(c0)];
    std::nth_element(ranks, ranks + lo0, ranks + size - static_cast<std::ptrdiff_t>(c0));
    const std::uint32_t lo = ranks[lo0];
    const double spread = order_.value_of_rank(hi) - order_.value_of_rank(lo);
    return is_finite(spread) && gamma_ >= spread;
  }

  // Adds the observation at position p to the counts of a band, or removes it.
  void count(Band& band, unsigned long long p, bool add) const {
    const std::uint32_t r = rank_[p];
    if (r > band.hi) add ? ++band.above : --band.above;
    if (r < band.lo) add ? ++band.below : --band.below;
  }

  // Judges the starts group_lo..a-1 at t; the groups need no state of their own.
  template <class IsLive, class OnFail>
  bool judge_group(unsigned, unsigned long long a, unsigned long long group_lo,
                   unsigned long long t, IsLive& is_live, OnFail& on_fail) {
    if (in_cleared_bands(group_lo, a - 1, t)) {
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
    if (size <= kSmallStretch) return small_stretch_clears(from, t, c0, rank_at(quantile_, m0));
    const double upper = order_.kth_smallest(from, t, size - c0);
    const double lower = order_.kth_smallest(from, t, rank_at(quantile_, m0));
    const double bound = upper - lower;
    return is_finite(bound) && gamma_ >= bound;
  }

  bool node_clears(Query const& q, unsigned long long node, unsigned long long first,
                   unsigned long long last, unsigned long long widest) {
    if (!in_cleared_bands(q.a - widest, q.a - first, q.t) &&
        !range_clears(q.a - widest, q.a - first, q.t)) {
      return false;
    }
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
  std::vector<std::uint32_t> rank_;             // rank of each observation in the whole series
  std::vector<Octave> octaves_ = std::vector<Octave>(64);  // by b: lengths [2^b, 2^(b+1))
};

}  // namespace qtm_detail
