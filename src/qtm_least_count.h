#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>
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

// The band of a later member s2 about a member s: the interval (lo, hi) of the parameter outside
// which h = q_s - q_s2 >= delta, or `alone` when h >= delta everywhere is proved.
struct Band {
  bool alone;
  double lo, hi;
};

// True when two of the later members [first, last) cover s: some one covers it alone, or the
// bands of two have an empty intersection and, at a point m between them, `proves(s2, m,
// rising)` shows h >= delta from m on (rising) or up to m (falling) for each, h being convex.
template <class It, class BandOf, class Proves>
bool covered_by_two(It first, It last, BandOf band_of, Proves proves) {
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  unsigned long long lo_at = 0, hi_at = 0;
  for (; first != last; ++first) {
    const unsigned long long s2 = *first;
    const Band b = band_of(s2);
    if (b.alone) return true;
    bool moved = false;
    if (b.lo > lo) {
      lo = b.lo;
      lo_at = s2;
      moved = true;
    }
    if (b.hi < hi) {
      hi = b.hi;
      hi_at = s2;
      moved = true;
    }
    if (moved && lo > hi) {
      const double m = hi + (lo - hi) / 2.0;
      if (proves(hi_at, m, true) && proves(lo_at, m, false)) return true;
    }
  }
  return false;
}

// The survivors, ascending, of the `count` members member(0) < member(1) < ...: the members that
// `covered(s, later survivors)` does not drop, sifted from the last member down.
template <class Member, class Covered>
void keep_uncovered(std::size_t count, Member member, std::vector<unsigned long long>& survivors,
                    Covered covered) {
  // survivors in descending order while building, then reversed
  for (std::size_t i = count; i-- > 0;) {
    poll_interrupt(kSplitWork * (survivors.size() + 1));
    const unsigned long long s = member(i);
    if (!covered(s, survivors)) survivors.push_back(s);
  }
  std::reverse(survivors.begin(), survivors.end());
}

// A sieve's sifting: the survivors, ascending, of the `count` members member(0) < member(1) <
// ...; false (and no survivors) when the table or the sums are out of the range where the
// sieve's bounds hold (its margin is then not finite), and the set is then scanned literally.
// The table's values must be finite, and non-negative unless `kSignedTable`; Derived gives the
// margin delta for their largest magnitude and whether later survivors cover a member.
template <class Derived, bool kSignedTable>
class CoverSieve {
 public:
  template <class Member>
  bool sift(std::vector<double> const& cost_table, std::size_t count, Member member,
            std::vector<unsigned long long>& survivors) {
    Derived& self = static_cast<Derived&>(*this);
    survivors.clear();
    double f_max = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
      const double f = cost_table[member(i)];
      if (!is_finite(f) || (!kSignedTable && f < 0.0)) return false;
      f_max = std::max(f_max, std::fabs(f));
    }
    delta_ = self.margin(f_max);
    if (!is_finite(delta_)) return false;
    keep_uncovered(count, member, survivors,
                   [&](unsigned long long s, std::vector<unsigned long long> const& later) {
                     return self.covered(cost_table, s, later);
                   });
    return true;
  }

 protected:
  double delta_ = 0.0;
};

// The dominance of the header comment over the members of one fixed set: the members that no
// two later ones cover.
class DominanceSieve : public CoverSieve<DominanceSieve, false> {
  friend class CoverSieve<DominanceSieve, false>;

 public:
  DominanceSieve(SegmentCost const& cost, unsigned long long n) : cost_(cost), n_(n) {}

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
    return covered_by_two(
        later.begin(), later.end(),
        [&](unsigned long long s2) {
          const Difference d = difference(cost_table, s, s2);
          const double da = ((d.f - d.f2) + d.y2a) - d.y2b;
          const double db = d.y1a - d.y1b;
          const double c = db / d.dl;
          const double r2 = c * c - (da - delta_) / d.dl;
          if (!(r2 > 0.0) && proves_alone(d)) return Band{true, 0.0, 0.0};
          const double r = r2 > 0.0 ? std::sqrt(r2) : 0.0;
          return Band{false, c - r, c + r};
        },
        [&](unsigned long long s2, double m, bool rising) {
          return proves(difference(cost_table, s, s2), m, rising);
        });
  }

  SegmentCost const& cost_;
  unsigned long long n_;
};

// The same dominance for the scale tests' cost (ScaleCost), c(s, t) = L log(S / L) with
// L = t - s and S the sum of y over (s, t]. Write P for the stored prefix sums hi + lo (real
// numbers) and, for w > 0,
//   q_s(w, t) = F(s) + (P[t] - P[s]) w - (t - s) log w - (t - s),
// whose least value, at w = L / S, is F(s) + c(s, t) in exact arithmetic (before the clamp of
// the mean at the cost's floor). For s < s' the difference
//   h(w) = q_s - q_s' = F(s) - F(s') - (s' - s) + (P[s'] - P[s]) w - (s' - s) log w
// does not depend on t and is convex in w, so the cover of the header comment carries over;
// the bands are found in z = log w, where h = h_min + d (e^u - 1 - u) with d = s' - s,
// u = z - log(d / b), b = P[s'] - P[s], and the cover is proved in w.
//
// Rounding. Let y_min > 0 be the least y and Λ the largest |lo|. The stored P differs from the
// exact prefix sums by at most n u Λ (the rounding of lo's own accumulation), so with
// 2.03 n u Λ and 9 u Λ at most y_min / 100 every segment has S >= 0.99 L y_min, its computed
// sum is within 2.01 u S + 9 u Λ of the stored one and its computed mean above 0.97 y_min:
// with y_min at least twice the floor the clamp never acts. The computed value then differs
// from F + L log(S / L) by at most
//   1.02 (3.02 u n + 9.1 u Λ / y_min) + 5.1 u n G + 1.01 u (|F| + 1.02 n G),
// G = max(|log(y_min / 2)|, |log(2 Y)|) + 1 bounding |log| of every mean (Y the total of y).
class ScaleSieve : public CoverSieve<ScaleSieve, true> {
  friend class CoverSieve<ScaleSieve, true>;

 public:
  ScaleSieve(ScaleCost const& cost, unsigned long long n) : cost_(cost), n_(n) {}

 private:
  // delta (twice the rounding bound of the comment above, with room), or a non-finite value
  // when the data are out of the range where the bound holds
  double margin(double f_abs) const {
    const double dn = static_cast<double>(n_);
    const double y_min = cost_.least_value();
    const double lam = cost_.largest_low_part();
    const double total = cost_.hi(n_) + cost_.lo(n_);
    const double inf = std::numeric_limits<double>::infinity();
    if (!is_finite(y_min) || !is_finite(lam) || !is_finite(total) || !is_finite(f_abs) ||
        !(y_min > 0.0) || dn * kUnit > 1e-3 || 9.0 * kUnit * lam > 0.01 * y_min ||
        2.03 * dn * kUnit * lam > 0.01 * y_min || !(y_min >= 2.0 * cost_.floor()) ||
        total > 1e250 || f_abs > 1e250) {
      return inf;
    }
    const double g =
        std::max(std::fabs(std::log(0.5 * y_min)), std::fabs(std::log(2.0 * total))) + 1.0;
    const double cost_err =
        1.02 * (3.02 * kUnit * dn + 9.1 * kUnit * lam / y_min) + 5.1 * kUnit * dn * g;
    const double value_err = cost_err + 1.01 * kUnit * (f_abs + 1.02 * dn * g);
    return 2.5 * value_err + 1e-290;
  }

  // the pieces of h = q_s - q_s' in w: h = a + b w - d log w, b with its rounding eb
  struct Difference {
    double f, f2, d, b, eb;
  };

  Difference difference(std::vector<double> const& cost_table, unsigned long long s,
                        unsigned long long s2) const {
    const double dh = cost_.hi(s2) - cost_.hi(s);
    const double dl = cost_.lo(s2) - cost_.lo(s);
    const double b = dh + dl;
    const double eb = 1.01 * kUnit * (std::fabs(dh) + 2.0 * std::fabs(dl) + std::fabs(b)) + 1e-300;
    return Difference{cost_table[s], cost_table[s2], static_cast<double>(s2 - s), b, eb};
  }

  // true when h(w) >= delta and h'(w) has the sign `rising` asks for at w = e^z, each with the
  // rounding of its evaluation subtracted
  bool proves(Difference const& d, double z, bool rising) const {
    const double w = std::exp(z);
    if (!is_finite(w) || !(w > 0.0) || !(d.b > 0.0)) return false;
    const double lw = std::log(w);
    const double bw = d.b * w, dlw = d.d * lw;
    const double h = (((d.f - d.f2) - d.d) + bw) - dlw;
    const double h_err =
        12.0 * kUnit * (std::fabs(d.f) + std::fabs(d.f2) + d.d + std::fabs(bw) + std::fabs(dlw)) +
        1.01 * d.eb * w + 1e-290;
    if (!is_finite(h) || !(h - h_err >= delta_)) return false;
    const double dw = d.d / w;
    const double slope = d.b - dw;
    const double s_err = d.eb + 3.0 * kUnit * (std::fabs(d.b) + dw) + 1e-300;
    return rising ? slope - s_err >= 0.0 : slope + s_err <= 0.0;
  }

  // true when min h = a + d - d log(d / b) >= delta: a single later member covers every w
  bool proves_alone(Difference const& d) const {
    const double b_lo = d.b - d.eb;
    if (!(b_lo > 0.0)) return false;
    const double a = (d.f - d.f2) - d.d;
    const double l = std::log(d.d / b_lo);  // log(d / b) <= l + 4 u |l| + 2 u
    const double l_hi = l + 4.0 * kUnit * std::fabs(l) + 2.0 * kUnit;
    const double low = (a + d.d) - d.d * l_hi;
    const double err =
        8.0 * kUnit * (std::fabs(d.f) + std::fabs(d.f2) + 2.0 * d.d + d.d * std::fabs(l_hi)) +
        1e-290;
    return is_finite(low) && low - err >= delta_;
  }

  // the roots u- < 0 < u+ of e^u - 1 - u = r (r > 0) by Newton's method from outside, where
  // the convex left side converges monotonically; only where to look for a cover, not a proof
  static std::pair<double, double> roots(double r) {
    double up = std::min(std::sqrt(2.0 * r), std::log(2.0 * (1.0 + r)));
    double down = std::max(-(r + 1.0), -3.0 * std::sqrt(2.0 * r));
    for (int k = 0; k < 4; ++k) {
      const double eu = std::expm1(up), ed = std::expm1(down);
      up -= (eu - up - r) / eu;
      down -= (ed - down - r) / ed;
    }
    return {down, up};
  }

  bool covered(std::vector<double> const& cost_table, unsigned long long s,
               std::vector<unsigned long long> const& later) const {
    // the nearest later survivors first, and only the kTries nearest: the bands of near members
    // are the ones whose ends close in on a member's own, and a bounded search keeps the sifting
    // near-linear (a member not covered within it is kept, which only costs its evaluation)
    const auto first = later.rbegin();
    const auto last = first + static_cast<std::ptrdiff_t>(std::min(later.size(), kTries));
    return covered_by_two(
        first, last,
        [&](unsigned long long s2) {
          const Difference d = difference(cost_table, s, s2);
          const Band none{false, -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity()};
          if (!(d.b > 0.0)) return none;
          const double z0 = std::log(d.d / d.b);
          const double h_min = (((d.f - d.f2) - d.d) + d.d) - d.d * z0;
          const double r = (delta_ - h_min) / d.d;
          if (!(r > 0.0) && proves_alone(d)) return Band{true, 0.0, 0.0};
          if (!is_finite(z0) || !is_finite(r)) return none;
          if (!(r > 0.0)) return Band{false, z0, z0};
          const auto [down, up] = roots(r);
          if (!is_finite(down) || !is_finite(up)) return none;
          return Band{false, z0 + down, z0 + up};
        },
        [&](unsigned long long s2, double z, bool rising) {
          return proves(difference(cost_table, s, s2), z, rising);
        });
  }

  static constexpr std::size_t kTries = 48;
  ScaleCost const& cost_;
  unsigned long long n_;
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

template <class Sieve>
class SievedLeastCountChooser : public SiftedSet<Sieve> {
 public:
  template <class Cost>
  SievedLeastCountChooser(Cost const& cost, unsigned long long n)
      : SievedLeastCountChooser::SiftedSet(cost, n) {}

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
      this->restart(end_ - first_live < this->min_members_);
    }
    this->sift_when_due(cost_table, end_ - first_live,
                        [first_live](std::size_t i) { return first_live + i; });
    if (!this->built_) {
      poll_interrupt(end_ - first_live);  // the literal scan below
      return least_count_choice(counts, first_live, t, offered);
    }
    return this->survivors_.choose(first_live, base + 1, offered);
  }

 private:
  bool have_set_ = false;
  unsigned long long base_ = 0;
  unsigned long long end_ = 0;
};

// The sieve of each segment cost: the quadratic form of the residual sum of squares, the
// likelihood form of the scale tests' cost, and for any other cost none (NoSieve below).
template <class Cost>
struct NoSieve;
template <class Cost>
using SieveFor = std::conditional_t<
    std::is_same_v<Cost, SegmentCost>, DominanceSieve,
    std::conditional_t<std::is_same_v<Cost, ScaleCost>, ScaleSieve, NoSieve<Cost>>>;

using LeastCountChooser = SievedLeastCountChooser<DominanceSieve>;

// The chooser of the pruned programs for a segment cost.
template <class Cost>
using LeastCountChooserFor = SievedLeastCountChooser<SieveFor<Cost>>;

// The sieve of a segment cost without a dominance form: it sifts nothing, and the set is scanned
// literally.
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
class LeastCountWindow : public SiftedSet<SieveFor<Cost>> {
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
