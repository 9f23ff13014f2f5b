#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <vector>

#include "finite.h"
#include "interrupt.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_driver.h"
#include "segment_cost.h"
#include "segment_test_rank.h"
#include "series_view.h"

// The pruned program of the rank-sum test WilcoxonCost, on the driver of qtm_pruned_driver.h.
//
// Write D_u(s, t) = sum over s < i <= u < j <= t of sign(v_i - v_j) for the split sum of the
// segment (s, t] after its observation u, with D_s(s, t) = 0; the segment passes when
// gamma >= max_u |D_u(s, t)| / 2. Both sides of
//   D_k(s, t) = D_s(o, k) + D_k(o, t) - D_s(o, t),   o <= s <= k < t,
// count the signs of the pairs (s, k] x (k, t] (the pairs within (o, s] and those of (o, s] with
// (s, k] cancel), so every segment (s, t] with s >= o has
//   max_k |D_k(s, t)| <= max_{k <= t} max_u |D_u(o, k)| + (max_u D_u(o, t) - min_u D_u(o, t)):
// the history of the one stretch (o, t] and the spread of its split sums, both taken with the
// empty split D_o = 0, bound the statistic of every segment that starts at o or later. A node of
// an anchor's starts is cleared by the stretch from its oldest start, followed by a
// SplitSumBounds; a stretch is scanned exactly (one sort) only when its running bounds cannot
// clear it. Besides, |D_u(s, t)| <= (u - s)(t - u) <= floor((t - s)^2 / 4), which clears every
// segment up to a length without looking at it. A start that the bounds leave is judged from its
// own stretch, scanned when its running bound does not clear it; every number here is an integer,
// so the decisions are those of the literal test, and a judged start costs a few words rather
// than the literal test's split sums.

namespace qtm_detail {

// floor(m^2 / 4): the largest |D_u| a segment of m observations can have (the balanced split).
inline std::int64_t largest_split_sum(unsigned long long m) {
  const auto v = static_cast<std::int64_t>(m);
  return v * v / 4;
}

// Bounds on the split sums D_u(o, t) of a stretch (o, t] as t grows. A scan makes them exact; in
// between, an observation after c others moves every D_u by at most the c signs of the values
// before it, so the largest and smallest split sums each move by at most c, their spread by at
// most c (the values above the new one raise, those below lower), and the new split is at most c
// in size.
//
// The history, max over k <= t of max_u |D_u(o, k)|, is bounded between two scans at t0 and t1
// both by the running bound M0 + G(t0, k) and, backwards, by M1 + G(k, t1) (removing the last
// observations undoes at most as much), with G the growth between; their minimum is at most
// (M0 + M1 + G(t0, t1)) / 2.
class SplitSumBounds {
 public:
  explicit SplitSumBounds(unsigned long long origin = 0) : origin_(origin), to_(origin) {}

  unsigned long long origin() const { return origin_; }
  unsigned long long to() const { return to_; }
  bool exact() const { return exact_; }

  // Takes the stretch to (origin, t] with the running bounds.
  void extend(unsigned long long t) {
    if (t <= to_) return;
    // the counts before each new observation: to_ - origin .. t - 1 - origin
    const auto c0 = static_cast<std::int64_t>(to_ - origin_);
    const auto c1 = static_cast<std::int64_t>(t - 1 - origin_);
    const std::int64_t steps = c1 - c0 + 1;
    const std::int64_t sum = (c0 + c1) * steps / 2;
    to_ = t;
    const std::int64_t cap = largest_split_sum(to_ - origin_);
    high_ = std::min(high_ + sum, cap);
    low_ = std::max(low_ - sum, -cap);
    spread_ = std::min(spread_ + sum, 2 * cap);
    growth_ += sum;
    exact_ = false;
  }

  // Makes the bounds exact from the split sums of the stretch: `high` and `low` the largest and
  // smallest D_u with D_o = 0 among them.
  void settle(std::int64_t high, std::int64_t low) {
    const std::int64_t now = std::max(high, -low);
    const std::int64_t between = std::min(largest(), (scanned_ + now + growth_) / 2);
    history_ = std::max({history_, between, now});
    high_ = high;
    low_ = low;
    spread_ = high - low;
    scanned_ = now;
    growth_ = 0;
    exact_ = true;
  }

  // Bound of max_u |D_u(o, t)| now.
  std::int64_t largest() const { return std::max(high_, -low_); }

  // Whether the history was followed from the origin by scans along the way; a stretch met late
  // has only the bound that its first scan interpolates over all it was fed at once.
  bool followed = false;

  // Bound of the statistic (as max |D|) of every segment (s, t] with s >= o.
  std::int64_t suffix_bound() const {
    return std::max(history_, largest()) + std::min(spread_, high_ - low_);
  }

  // Scan pacing: no scan before `retry_at`; a stretch that needs scans often waits longer.
  unsigned long long retry_at = 0;
  unsigned long long wait = 1;
  unsigned long long scanned_at = 0;

 private:
  unsigned long long origin_;
  unsigned long long to_;
  std::int64_t high_ = 0;
  std::int64_t low_ = 0;
  std::int64_t spread_ = 0;
  std::int64_t scanned_ = 0;  // max |D_u| at the last scan
  std::int64_t growth_ = 0;   // the sum of the counts fed since the last scan
  std::int64_t history_ = 0;  // bound of max |D_u(o, k)| over k up to the last scan
  bool exact_ = true;
};

// Dense ranks of the values: equal values share a rank, and the order of the ranks is that of
// the values.
inline std::vector<std::uint32_t> dense_ranks(std::vector<double> const& x) {
  std::vector<std::uint32_t> order(x.size());
  std::iota(order.begin(), order.end(), 0U);
  std::sort(order.begin(), order.end(),
            [&x](std::uint32_t a, std::uint32_t b) { return x[a] < x[b]; });
  poll_interrupt(x.size() * kSplitWork);  // the sort above
  std::vector<std::uint32_t> rank(x.size());
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && x[order[i - 1]] < x[order[i]]) ++r;
    rank[order[i]] = r;
  }
  return rank;
}

class PrunedWilcoxonProgram : public PrunedDriver<PrunedWilcoxonProgram, WilcoxonCost> {
  using Driver = PrunedDriver<PrunedWilcoxonProgram, WilcoxonCost>;
  friend Driver;

 public:
  PrunedWilcoxonProgram(std::vector<double> const& x, double gamma, QtmRule rule,
                        SegmentCost const& cost)
      : Driver(x, gamma, rule, cost), series_(x), ranks_(dense_ranks(x)) {
    // the growth a stretch may take between scans: an eighth of the largest |D| that passes
    const double g = gamma > 0.0 ? 2.0 * gamma / kBudgetDivisor : 0.0;
    budget_ = g < 0x1p62 ? static_cast<std::int64_t>(g) : std::int64_t{1} << 62;
  }

  // Whether the pruned program applies: values that compare as numbers (no NaN) and counts
  // that fit the literal test's.
  static bool applicable(std::vector<double> const& x) {
    if (x.size() >= (1ULL << 31)) return false;
    for (double v : x) {
      if (v != v) return false;
    }
    return true;
  }

 private:
  // work units per value of a scan (the sort and its passes)
  static constexpr unsigned long long kScanWork = 64;
  // a stretch scanned again within this many steps of its last scan waits twice as long for
  // the next: the bound sits close to gamma there and the nodes below it settle the step
  static constexpr unsigned long long kScanGap = 16;
  static constexpr unsigned long long kLongestWait = 1ULL << 12;
  static constexpr double kBudgetDivisor = 8.0;
  // a group cut short by the live starts learns its history once they have stayed put this long
  static constexpr unsigned long long kSettledSteps = 64;

  struct GroupQuery {
    unsigned long long a, t;
    unsigned long long live_len;  // starts a - live_len .. a - 1 may be live
    bool whole;  // the group's origin stays put: its whole left range, or live starts that settled
  };

  // whether a bound of max |D| clears a segment (the literal test's own comparison)
  bool clears(std::int64_t bound) const { return gamma_ >= 0.5 * static_cast<double>(bound); }

  // The balanced-split bound settles the short groups without their anchor.
  static constexpr bool kShortGroups = true;
  bool short_group_clears(unsigned long long lo, unsigned long long, unsigned long long t) const {
    return clears(largest_split_sum(t - lo));
  }

  // Stretches whose origin is older than every live start are never asked again.
  void begin_step(unsigned long long lo, unsigned long long t) {
    if (lo <= kept_from_) return;
    kept_from_ = lo;
    lo_moved_at_ = t;
    bounds_.erase(bounds_.begin(), bounds_.lower_bound(lo));
  }

  template <class IsLive, class OnFail>
  bool judge_group(unsigned level, unsigned long long a, unsigned long long group_lo,
                   unsigned long long t, IsLive& is_live, OnFail& on_fail) {
    const bool whole = a - group_lo == 1ULL << level || t - lo_moved_at_ >= kSettledSteps;
    const GroupQuery q{a, t, a - group_lo, whole};
    unsigned long long leaves = 1;
    while (leaves < q.live_len) leaves <<= 1;
    return this->descend(q, 1, 1, leaves, is_live, on_fail);
  }

  // The starts a - widest .. a - first: cleared by the balanced split, or (more than one start)
  // by the stretch from the oldest of them. Only the stretch of a whole group (one per anchor,
  // its origin fixed while the anchor is active) learns its history; that of a node, or of a
  // group cut short by the live starts (whose origin moves with them), clears from its own
  // statistic, removing the first `later` observations of a
  // segment moving each D_k by at most `later` signs per later observation:
  //   max |D(s, t)| <= max |D(o, t)| + (s - o)(t - s - 1).
  bool node_clears(GroupQuery const& q, unsigned long long node, unsigned long long first,
                   unsigned long long last, unsigned long long widest) {
    const unsigned long long origin = q.a - widest;
    if (clears(largest_split_sum(q.t - origin)) ||
        (widest > first && stretch_clears(origin, q.t, widest - first, node == 1 && q.whole))) {
      this->count_cleared(node, first, last);
      return true;
    }
    return false;
  }

  // The verdict on (s, t] from the exact statistic where its running bound does not clear it:
  // integers throughout, so it is the literal test's.
  bool passes(unsigned long long s, unsigned long long t) {
    ++stages_.exact;
    SplitSumBounds& b = stretch(s, t, false);
    if (!clears(b.largest()) && !b.exact()) scan(b);
    return clears(b.largest());
  }

  // The bounds of the stretch from `origin`, taken to t; a new one learns its history first when
  // asked to.
  SplitSumBounds& stretch(unsigned long long origin, unsigned long long t, bool with_history) {
    auto it = bounds_.find(origin);
    if (it == bounds_.end() || (with_history && !it->second.followed)) {
      SplitSumBounds fresh(origin);
      if (with_history) follow_history(fresh, t);
      it = bounds_.insert_or_assign(origin, fresh).first;
    }
    it->second.extend(t);
    return it->second;
  }

  // Whether the stretch from `origin` clears every segment (s, t] with origin <= s <= origin +
  // later, from its running bounds or, where they cannot and a scan is due, from a scan.
  bool stretch_clears(unsigned long long origin, unsigned long long t, unsigned long long later,
                      bool with_history) {
    SplitSumBounds& b = stretch(origin, t, with_history);
    if (clears(node_bound(b, later))) return true;
    if (b.exact() || t < b.retry_at) return false;
    scan(b);
    const bool cleared = clears(node_bound(b, later));
    const bool soon = t - b.scanned_at < kScanGap;
    b.wait = cleared && !soon ? 1 : std::min(2 * b.wait, kLongestWait);
    b.retry_at = t + b.wait;
    b.scanned_at = t;
    return cleared;
  }

  // The smaller of the two bounds of the starts origin .. origin + later (see node_clears).
  static std::int64_t node_bound(SplitSumBounds const& b, unsigned long long later) {
    const auto m = static_cast<std::int64_t>(b.to() - b.origin());
    const std::int64_t each = std::max<std::int64_t>(m - 1, 0);
    const std::int64_t room = std::numeric_limits<std::int64_t>::max() - b.largest();
    const auto l = static_cast<std::int64_t>(later);
    const std::int64_t shifted = each > 0 && l > room / each ? room : l * each;
    return std::min(b.suffix_bound(), b.largest() + shifted);
  }

  // A new stretch learns its history by scans along the way to t, close enough that the growth
  // between two of them stays within the budget (no scan while the balanced split does).
  void follow_history(SplitSumBounds& b, unsigned long long t) {
    const unsigned long long o = b.origin();
    unsigned long long k = o;
    while (k < t) {
      unsigned long long next = t;
      if (largest_split_sum(k - o + 1) > budget_) {
        // the counts before the next observations are about k - o each
        const auto step = static_cast<unsigned long long>(budget_) / std::max(1ULL, k - o);
        next = std::min(t, k + std::max(1ULL, step));
      } else {
        while (next > k + 1 && largest_split_sum(next - o) > budget_) next = k + (next - k) / 2;
      }
      b.extend(next);
      if (next < t || !clears(b.suffix_bound())) scan(b);
      k = next;
    }
    b.scanned_at = t;
    b.followed = true;
  }

  // The exact split sums of the stretch (o, t]: D_u is the running sum over i <= u of the
  // values below v_i minus those above it, from the positions ordered by rank (a radix sort,
  // which keeps equal ranks in position order).
  void scan(SplitSumBounds& b) {
    const unsigned long long o = b.origin();
    const std::size_t m = static_cast<std::size_t>(b.to() - o);
    poll_interrupt(m * kScanWork);
    order_.resize(m);
    spare_.resize(m);
    for (std::size_t i = 0; i < m; ++i) spare_[i] = static_cast<std::uint32_t>(i);
    if (m <= kSortedBelow) {
      std::sort(spare_.begin(), spare_.end(), [this, o](std::uint32_t i, std::uint32_t j) {
        const std::uint32_t ri = ranks_[o + i], rj = ranks_[o + j];
        return ri < rj || (ri == rj && i < j);
      });
    } else {
      for (int shift = 0; shift < 32; shift += kDigitBits) {
        counts_.assign(kDigits + 1, 0);
        for (std::size_t i = 0; i < m; ++i) ++counts_[digit(o + spare_[i], shift) + 1];
        for (std::size_t d = 1; d <= kDigits; ++d) counts_[d] += counts_[d - 1];
        for (std::size_t i = 0; i < m; ++i) {
          order_[counts_[digit(o + spare_[i], shift)]++] = spare_[i];
        }
        order_.swap(spare_);
      }
    }
    // spare_ now holds the positions by rank
    centred_.resize(m);
    for (std::size_t r = 0; r < m;) {
      const std::uint32_t rank = ranks_[o + spare_[r]];
      std::size_t e = r;
      while (e < m && ranks_[o + spare_[e]] == rank) ++e;
      // below: r values; above: m - e values
      const auto d = static_cast<std::int64_t>(r) - static_cast<std::int64_t>(m - e);
      for (std::size_t j = r; j < e; ++j) centred_[spare_[j]] = d;
      r = e;
    }
    std::int64_t d = 0, high = 0, low = 0;
    for (std::size_t i = 0; i + 1 < m; ++i) {
      d += centred_[i];
      high = std::max(high, d);
      low = std::min(low, d);
    }
    b.settle(high, low);
  }

  // radix digits of 11 bits (three passes cover the ranks); a short stretch is sorted instead
  static constexpr int kDigitBits = 11;
  static constexpr std::size_t kDigits = 1U << kDigitBits;
  static constexpr std::size_t kSortedBelow = 1024;
  std::size_t digit(unsigned long long i, int shift) const {
    return (ranks_[i] >> shift) & (kDigits - 1);
  }

  SeriesView series_;
  std::vector<std::uint32_t> ranks_;
  std::map<unsigned long long, SplitSumBounds> bounds_;  // by origin
  unsigned long long kept_from_ = 0;
  unsigned long long lo_moved_at_ = 0;  // the step at which the first live start last moved
  std::int64_t budget_ = 0;
  // scan work space
  std::vector<std::uint32_t> order_, spare_;
  std::vector<std::size_t> counts_;
  std::vector<std::int64_t> centred_;
};

}  // namespace qtm_detail
