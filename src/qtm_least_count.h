#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <type_traits>
#include <vector>

#include "finite.h"
#include "interrupt.h"
#include "qtm_dynamic_program.h"
#include "rounding.h"
#include "segment_cost.h"

// The choice of the pruned programs under "both", made without scanning every candidate of the
// least segment count at every position.
//
// The candidates of the least count form a fixed set P = [first, end): a new start gets the
// least count plus one, so it never joins P, and P only loses a prefix as the live starts move
// on, until the least count itself changes. The literal choice at t is the least of
//   v(s, t) = F(s) + cost(s, t),  s in P,
// with F the cost table and cost the residual sum of squares of (s + o, t] (o the cost's order)
// formed from the prefix sums y1, y2 of the centred data, the earliest start winning ties.
//
// Dominance. Write q_s(mu, t) = F(s) + sum over (s + o, t] of (y - mu)^2 in prefix-sum form,
//   q_s(mu, t) = F(s) + (y2[t] - y2[s + o]) - 2 mu (y1[t] - y1[s + o]) + (t - s - o) mu^2,
// a real quadratic of the stored sums whose least value is cost(s, t) in exact arithmetic
// (before the cost's clamp at 0). For s < s' the difference
//   h(mu) = q_s - q_s' = F(s) - F(s') + (y2[s'+o] - y2[s+o]) - 2 mu (y1[s'+o] - y1[s+o])
//           + (s' - s) mu^2
// does not depend on t, and it is convex. If two later members s1, s2 of P cover every mu,
// max(h1(mu), h2(mu)) >= delta, then for every t
//   min_mu q_s >= min(min_mu q_s1, min_mu q_s2) + delta,
// and with delta above the rounding of the literal values and the clamp (below), v(s, t) as
// computed exceeds v(s1, t) or v(s2, t) as computed, strictly. Later members outlive s, so s
// never becomes the choice: it is dropped. The members that no two later kept ones cover (the
// survivors, about the square root of |P| on noise) are the only ones evaluated, with the
// literal arithmetic, in the literal order, so the choice is the literal one.
//
// The cover is found from the intervals where each h is below delta (centre c = db / dl,
// half-width sqrt(c^2 - (da - delta) / dl)); when the intervals of all later survivors have an
// empty intersection, the two with the extreme ends are split at a point m between them, and the
// cover is then proved with rigorous error bounds: h2 >= delta and h2' >= 0 at m (h2 rises to the
// right), h1 >= delta and h1' <= 0 at m. A member whose cover is not proved is kept.
//
// Rounding. With u = 2^-53, A = y2[t] - y2[a] <= Y = y2[n], B = y1[t] - y1[a], L = t - a, the
// computed value differs from F + max(0, A - B^2/L) by at most u F + 3.04 u A + 5.05 u B^2/L.
// The prefix sums carry accumulation errors of at most 2.03 (n + 1) u Y (squares) and
// eB = 2.03 n u sqrt(1.01 n Y) (sums, through sum |y| <= sqrt(n sum y^2)); since the exact sums
// of a range satisfy B*^2/L <= A*, B^2/L <= 2.02 Y + 2 eB^2 and the clamp can lift a value by at
// most neg = 2.1 (n + 1) u Y + eB (2.01 sqrt(Y) + eB). delta is twice the sum of two values'
// rounding and neg, plus a floor for underflow.

namespace qtm_detail {

// A fixed set is evaluated through its survivors once it has been scanned `build_after` times
// and holds at least `min_members` starts; smaller or younger sets are scanned literally. The unit
// tests lower both to take the survivors' path on short series.
struct LeastCountTuning {
  unsigned long long min_members = 256;
  unsigned long long build_after = 32;
};
inline LeastCountTuning least_count_tuning;

// The dominance of the header comment over the members of one fixed set: the members that no
// two later ones cover.
class DominanceSieve {
 public:
  DominanceSieve(SegmentCost const& cost, unsigned long long n) : cost_(cost), n_(n) {}

  // The survivors, ascending, of the `count` members member(0) < member(1) < ...; false (and no
  // survivors) when the sums are out of the range where the bounds hold, and the set is then
  // scanned literally.
  template <class Member>
  bool sift(std::vector<double> const& cost_table, std::size_t count, Member member,
            std::vector<unsigned long long>& survivors) {
    survivors.clear();
    double f_max = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
      const double f = cost_table[member(i)];
      if (!is_finite(f) || f < 0.0) return false;
      f_max = std::max(f_max, f);
    }
    delta_ = margin(f_max);
    if (!is_finite(delta_)) return false;
    // survivors in descending order while building, then reversed
    for (std::size_t i = count; i-- > 0;) {
      poll_interrupt(kSplitWork * (survivors.size() + 1));
      const unsigned long long s = member(i);
      if (!covered(cost_table, s, survivors)) survivors.push_back(s);
    }
    std::reverse(survivors.begin(), survivors.end());
    return true;
  }

 private:
  // delta of the header comment, or a non-finite value when the sums are out of the range where
  // the bounds hold
  double margin(double f_max) const {
    const double y = cost_.prefix_square[n_];
    const double dn = static_cast<double>(n_);
    if (!is_finite(y) || !is_finite(f_max) || y < 0.0 || f_max < 0.0 || dn * kUnit > 1e-3 ||
        y > 1e250 || f_max > 1e250) {
      return std::numeric_limits<double>::infinity();
    }
    const double eb = 2.03 * dn * kUnit * std::sqrt(1.01 * dn * y);
    const double rounding = kUnit * (f_max + 3.04 * y + 5.05 * (2.02 * y + 2.0 * eb * eb));
    const double neg = 2.1 * (dn + 1.0) * kUnit * y + eb * (2.01 * std::sqrt(y) + eb);
    return 2.0 * (2.0 * rounding + neg) * (1.0 + 1e-6) + 1e-290;
  }

  // the pieces of h = q_s - q_s' (see the header comment)
  struct Difference {
    double f, f2, y2a, y2b, y1a, y1b, dl;
  };

  Difference difference(std::vector<double> const& cost_table, unsigned long long s,
                        unsigned long long s2) const {
    const unsigned long long a = s + cost_.order, b = s2 + cost_.order;
    return Difference{cost_table[s],
                      cost_table[s2],
                      cost_.prefix_square[b],
                      cost_.prefix_square[a],
                      cost_.prefix_sum[b],
                      cost_.prefix_sum[a],
                      static_cast<double>(s2 - s)};
  }

  // true when h(m) >= delta and h'(m) has the sign `rising` asks for, each with the rounding of
  // its evaluation subtracted
  bool proves(Difference const& d, double m, bool rising) const {
    const double t1 = -2.0 * m * d.y1a, t2 = 2.0 * m * d.y1b, t3 = d.dl * m * m;
    const double h = ((((((d.f - d.f2) + d.y2a) - d.y2b) + t1) + t2) + t3);
    const double h_err = 12.0 * kUnit *
                             (std::fabs(d.f) + std::fabs(d.f2) + std::fabs(d.y2a) +
                              std::fabs(d.y2b) + std::fabs(t1) + std::fabs(t2) + std::fabs(t3)) +
                         1e-290;
    if (!(h - h_err >= delta_)) return false;
    const double lm = d.dl * m;
    const double slope = (lm - d.y1a) + d.y1b;  // h'(m) / 2
    const double s_err =
        6.0 * kUnit * (std::fabs(lm) + std::fabs(d.y1a) + std::fabs(d.y1b)) + 1e-290;
    return rising ? slope - s_err >= 0.0 : slope + s_err <= 0.0;
  }

  // true when min h >= delta: a single later member covers every mu
  bool proves_alone(Difference const& d) const {
    const double a = ((d.f - d.f2) + d.y2a) - d.y2b;
    const double a_lo =
        a - 6.0 * kUnit * (std::fabs(d.f) + std::fabs(d.f2) + std::fabs(d.y2a) + std::fabs(d.y2b)) -
        1e-290;
    const double db = std::fabs(d.y1a - d.y1b) * (1.0 + 4.0 * kUnit);
    const double q = db * (db / d.dl) * (1.0 + 6.0 * kUnit);
    const double low = a_lo - q;
    return low - 4.0 * kUnit * (std::fabs(a_lo) + q) >= delta_;
  }

  bool covered(std::vector<double> const& cost_table, unsigned long long s,
               std::vector<unsigned long long> const& later) const {
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    unsigned long long lo_at = 0, hi_at = 0;
    for (unsigned long long s2 : later) {
      const Difference d = difference(cost_table, s, s2);
      const double da = ((d.f - d.f2) + d.y2a) - d.y2b;
      const double db = d.y1a - d.y1b;
      const double c = db / d.dl;
      const double r2 = c * c - (da - delta_) / d.dl;
      if (!(r2 > 0.0)) {
        if (proves_alone(d)) return true;
      }
      const double r = r2 > 0.0 ? std::sqrt(r2) : 0.0;
      bool moved = false;
      if (c - r > lo) {
        lo = c - r;
        lo_at = s2;
        moved = true;
      }
      if (c + r < hi) {
        hi = c + r;
        hi_at = s2;
        moved = true;
      }
      if (moved && lo > hi) {
        const double m = hi + (lo - hi) / 2.0;
        if (proves(difference(cost_table, s, hi_at), m, true) &&
            proves(difference(cost_table, s, lo_at), m, false)) {
          return true;
        }
      }
    }
    return false;
  }

  SegmentCost const& cost_;
  unsigned long long n_;
  double delta_ = 0.0;
};

// The least finite value `offered(s)` over the starts s = member(i), i = from .. count - 1, in
// that (ascending) order, the earliest start winning ties; count is `count_value`. Fails when
// no member offers a finite cost.
template <class Member, class Offered>
StepChoice least_value_choice(std::size_t from, std::size_t count, Member member,
                              unsigned long long count_value, Offered offered) {
  StepChoice c;
  c.count = count_value;
  for (std::size_t i = from; i < count; ++i) {
    const unsigned long long s = member(i);
    const double v = offered(s);
    if (is_finite(v) && v < c.value) {
      c.value = v;
      c.start = s;
    }
  }
  if (!is_finite(c.value))
    fail("No valid finite-cost partition was found at the current endpoint.");
  return c;
}

// The survivors of a fixed set, ascending, and the first of them that is still live.
class Survivors {
 public:
  std::vector<unsigned long long>& list() { return list_; }
  std::size_t live() const { return list_.size() - next_; }
  void clear() {
    list_.clear();
    next_ = 0;
  }
  void add(unsigned long long s) { list_.push_back(s); }

  // The choice among the survivors from first_live on, the set's count plus one being `count`.
  template <class Offered>
  StepChoice choose(unsigned long long first_live, unsigned long long count, Offered offered) {
    while (next_ < list_.size() && list_[next_] < first_live) ++next_;
    poll_interrupt(live());
    return least_value_choice(
        next_, list_.size(), [this](std::size_t i) { return list_[i]; }, count, offered);
  }

 private:
  std::vector<unsigned long long> list_;
  std::size_t next_ = 0;
};

// What a chooser keeps of its current set: whether it has been sifted, and its survivors.
template <class Sieve>
class SiftedSet {
 public:
  // Members evaluated at each step of the current set once built (for tests and benchmarks).
  std::size_t survivors() const { return built_ ? survivors_.live() : 0; }
  unsigned long long builds() const { return builds_; }

 protected:
  template <class Cost>
  SiftedSet(Cost const& cost, unsigned long long n)
      : sieve_(cost, n),
        min_members_(least_count_tuning.min_members),
        build_after_(least_count_tuning.build_after) {}

  // A new set, scanned literally until it is sifted (for good when `literal`).
  void restart(bool literal) {
    scans_ = 0;
    built_ = false;
    literal_ = literal;
    survivors_.clear();
  }

  // Sifts the `count` members member(0) < member(1) < ... once the set has been scanned
  // build_after times; a set the sieve cannot sift is scanned literally from then on.
  template <class Member>
  void sift_when_due(std::vector<double> const& cost_table, std::size_t count, Member member) {
    if (built_ || literal_ || ++scans_ < build_after_) return;
    ++builds_;
    survivors_.clear();
    built_ = sieve_.sift(cost_table, count, member, survivors_.list());
    literal_ = !built_;
  }

  Sieve sieve_;
  unsigned long long min_members_;
  unsigned long long build_after_;
  unsigned long long scans_ = 0;
  bool built_ = false;
  bool literal_ = true;  // the current set is scanned at every step
  Survivors survivors_;
  unsigned long long builds_ = 0;
};

class LeastCountChooser : public SiftedSet<DominanceSieve> {
 public:
  LeastCountChooser(SegmentCost const& cost, unsigned long long n) : SiftedSet(cost, n) {}

  template <class Offered>
  StepChoice choose(std::vector<unsigned long long> const& counts,
                    std::vector<double> const& cost_table, unsigned long long first_live,
                    unsigned long long t, Offered offered) {
    const unsigned long long base = counts[first_live];
    if (!have_set_ || base != base_ || first_live >= end_) {
      have_set_ = true;
      base_ = base;
      end_ = first_live;
      while (end_ < t && counts[end_] == base) ++end_;
      restart(end_ - first_live < min_members_);
    }
    sift_when_due(cost_table, end_ - first_live,
                  [first_live](std::size_t i) { return first_live + i; });
    if (!built_) {
      poll_interrupt(end_ - first_live);  // the literal scan below
      return least_count_choice(counts, first_live, t, offered);
    }
    return survivors_.choose(first_live, base + 1, offered);
  }

 private:
  bool have_set_ = false;
  unsigned long long base_ = 0;
  unsigned long long end_ = 0;
};

// The same choice for a segment cost without the quadratic form that the dominance argument
// above rests on (ScaleCost): every candidate of the least count is evaluated at every step.
template <class Cost>
class ScanLeastCountChooser {
 public:
  ScanLeastCountChooser(Cost const&, unsigned long long) {}

  template <class Offered>
  StepChoice choose(std::vector<unsigned long long> const& counts, std::vector<double> const&,
                    unsigned long long first_live, unsigned long long t, Offered offered) {
    poll_interrupt(t - first_live);
    return least_count_choice(counts, first_live, t, offered);
  }
};

// The chooser of the pruned programs for a segment cost.
template <class Cost>
using LeastCountChooserFor = std::conditional_t<std::is_same_v<Cost, SegmentCost>,
                                                LeastCountChooser, ScanLeastCountChooser<Cost>>;

// The sieve of a segment cost without the quadratic form (ScaleCost): it sifts nothing, and the
// set is scanned literally.
template <class Cost>
struct NoSieve {
  NoSieve(Cost const&, unsigned long long) {}
  template <class Member>
  bool sift(std::vector<double> const&, std::size_t, Member, std::vector<unsigned long long>&) {
    return false;
  }
};

// The choice under "both" with a minimum length m > 1. The last segment (s, t] is offered for
// the live starts s <= t - m that some segmentation reaches: a window whose ends only move on,
// start t - m entering at t m - 1 steps after the start was created, and the live starts leaving
// in order. Segment counts need not rise along the window (a position m - 1 steps past another
// may not be reachable at all), so the window's starts are kept by count, each count's in
// increasing order; the candidates of the least count form the set P of the header comment,
// which loses a prefix as the live starts move on and gains the starts that enter with its
// count. A start that enters after P was sifted is kept as a survivor: the members dropped were
// covered by two later members that still outlive them, and the choice stays the literal one.
template <class Cost>
class LeastCountWindow
    : public SiftedSet<
          std::conditional_t<std::is_same_v<Cost, SegmentCost>, DominanceSieve, NoSieve<Cost>>> {
 public:
  LeastCountWindow(Cost const& cost, unsigned long long n) : LeastCountWindow::SiftedSet(cost, n) {}

  // The choice at t among the live starts first_live.. (which only move on) up to t - m; an
  // unreached choice (count kNotReached) when the window holds no reached start.
  template <class Offered>
  StepChoice choose(std::vector<unsigned long long> const& counts,
                    std::vector<double> const& cost_table, unsigned long long first_live,
                    unsigned long long t, unsigned long long min_length, Offered offered) {
    leave_below(counts, first_live);
    enter_up_to(counts, std::max(first_live, entered_),
                t + 1 >= min_length ? t + 1 - min_length : 0);
    if (by_count_.empty()) return StepChoice{};
    auto& [base, members] = *by_count_.begin();
    if (!have_set_ || base != base_ || members.serial != serial_) {
      have_set_ = true;
      base_ = base;
      serial_ = members.serial;
      this->restart(false);
    }
    auto& starts = members.starts;
    if (starts.size() >= this->min_members_) {
      this->sift_when_due(cost_table, starts.size(),
                          [&starts](std::size_t i) { return starts[i]; });
    }
    if (!this->built_) {
      poll_interrupt(starts.size());  // the literal scan below
      return least_value_choice(
          0, starts.size(), [&starts](std::size_t i) { return starts[i]; }, base + 1, offered);
    }
    return this->survivors_.choose(first_live, base + 1, offered);
  }

 private:
  struct Members {
    unsigned long long serial;              // tells a count's new set from its emptied one
    std::deque<unsigned long long> starts;  // increasing
  };

  // The starts below first_live that entered leave, each at the front of its count's starts.
  void leave_below(std::vector<unsigned long long> const& counts, unsigned long long first_live) {
    for (; left_ < std::min(first_live, entered_); ++left_) {
      const unsigned long long c = counts[left_];
      if (c == kNotReached) continue;
      auto it = by_count_.find(c);
      it->second.starts.pop_front();
      if (it->second.starts.empty()) by_count_.erase(it);
    }
    left_ = std::max(left_, first_live);
  }

  // The starts from..end-1 enter (end the window's new end, past its last start).
  void enter_up_to(std::vector<unsigned long long> const& counts, unsigned long long from,
                   unsigned long long end) {
    entered_ = std::max(entered_, from);
    for (; entered_ < end; ++entered_) {
      const unsigned long long c = counts[entered_];
      if (c == kNotReached) continue;
      auto [it, fresh] = by_count_.try_emplace(c);
      if (fresh) it->second.serial = ++serials_;
      it->second.starts.push_back(entered_);
      if (this->built_ && c == base_ && it->second.serial == serial_) {
        this->survivors_.add(entered_);
      }
    }
  }

  std::map<unsigned long long, Members> by_count_;  // the window's reached starts by count
  unsigned long long entered_ = 0;                  // starts below it have entered (or skipped)
  unsigned long long left_ = 0;                     // starts below it have left
  unsigned long long serials_ = 0;
  bool have_set_ = false;
  unsigned long long base_ = 0;
  unsigned long long serial_ = 0;
};

}  // namespace qtm_detail
