#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "interrupt.h"
#include "rounding.h"

// Exact-arithmetic tools for the split gain of the Gaussian mean test on arbitrary segments of a
// fixed series, without feeding a test object:
//   PathSums   prefix sums and sums of squares, accumulated in extended precision, with a bound on
//              the error of every stored prefix sum;
//   PathHulls  the convex hulls of the cumulative-sum path over aligned dyadic blocks, so that the
//              largest split gain of any segment is found on O(log n) small hulls.

namespace qtm_detail {

// n1 n2 / (n1 + n2): the weight of the between-parts sum of squares of two adjacent parts.
inline double pair_weight(double n1, double n2) {
  return n1 * n2 / (n1 + n2);
}

// An upper bound of n1 n2 / (n1 + n2) (d1 - d2)^2, the between-parts sum of squares of two parts
// whose means lie d1 and d2 from a common centre, from A >= n1 d1^2 and C >= min(n1, n2) d2^2:
// the weight is at most n1 and at most min(n1, n2), and (x + y)^2 <= (sqrt(A) + sqrt(C))^2 for
// |x| <= sqrt(A), |y| <= sqrt(C). The factor covers the four roundings of its evaluation.
inline double between_bound(double scan, double right) {
  const double r = std::sqrt(scan) + std::sqrt(right);
  return r * r * (1.0 + kBoundSlack);
}

// Split gain of (s, t] at tau, written as k (N - k) / N (left mean - right mean)^2 with
// k = tau - s and N = t - s: the RSS reduction of a two-mean fit, without the cancellation of
// A^2/k + (S - A)^2/(N - k) - S^2/N.
inline double split_gain(double a_sum, double total, double k, double total_count) {
  const double rest = total_count - k;
  const double num = a_sum * rest - (total - a_sum) * k;
  return num * num / (k * rest * total_count);
}

// hi + lo += v in double-double: the two-sum of hi + v, its error carried in lo, renormalised.
inline void compensated_add(double& hi, double& lo, double v) {
  const double s = hi + v;
  const double back = s - v;
  const double err = (hi - back) + (v - (s - back));
  lo += err;
  hi = s + lo;
  lo -= hi - s;
}

class PathSums {
 public:
  // `compensated`: keep the remainders that exact_sum reads (the scale tests' paths, whose part
  // sums their margins take relative to the parts); without them exact_sum is sum, whose error
  // the mean tests' margins bound through sum_error().
  explicit PathSums(std::vector<double> const& x, bool compensated = false)
      : p_(x.size() + 1, 0.0), low_(compensated ? x.size() + 1 : 0, 0.0), q_(x.size() + 1, 0.0) {
    long double p = 0.0L;
    long double q = 0.0L;
    long double abs_sum = 0.0L;
    double largest = 0.0;
    double hi = 0.0;
    double lo = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      p += x[i];
      q += static_cast<long double>(x[i]) * x[i];
      abs_sum += std::fabs(x[i]);
      p_[i + 1] = static_cast<double>(p);
      if (compensated) {
        compensated_add(hi, lo, x[i]);
        // p_ and hi both lie within a few units of the last place of the prefix sum, so their
        // difference is exact
        low_[i + 1] = (hi - p_[i + 1]) + lo;
      }
      q_[i + 1] = static_cast<double>(q);
      if (std::fabs(p_[i + 1]) > largest) largest = std::fabs(p_[i + 1]);
    }
    const double n = static_cast<double>(x.size());
    const double ld_unit = std::numeric_limits<long double>::epsilon();
    // rounding to double, plus the extended-precision accumulation of n terms
    sum_error_ = kRoundToDouble * largest + 2.0 * n * ld_unit * static_cast<double>(abs_sum);
    total_squares_ = static_cast<double>(q);
  }

  double p(unsigned long long i) const { return p_[i]; }
  double sum(unsigned long long s, unsigned long long t) const { return p_[t] - p_[s]; }
  // The sum of the values s+1..t, relatively exact to a few units of the last place however
  // small it is next to the prefix sums (a far value early in the series makes every later
  // prefix sum large) when compensated: the hulls' geometry reads these.
  double exact_sum(unsigned long long s, unsigned long long t) const {
    if (low_.empty()) return p_[t] - p_[s];
    return (p_[t] - p_[s]) + (low_[t] - low_[s]);
  }
  // An upper bound of the sum of squares of the observations s+1..t.
  double squares(unsigned long long s, unsigned long long t) const {
    return (q_[t] - q_[s]) * (1.0 + kBoundSlack) + kFewRoundings * q_[t];
  }
  // An upper bound of the residual sum of squares of (s, t] about its mean, Q - S^2 / N, from
  // an upper bound of Q and a lower bound of |S|; it bounds every split gain of (s, t].
  double residual_bound(unsigned long long s, unsigned long long t) const {
    const double count = static_cast<double>(t - s);
    const double low_sum = std::max(0.0, std::fabs(sum(s, t)) - 2.0 * sum_error_);
    return (squares(s, t) - low_sum * (low_sum / count) * (1.0 - kFewRoundings)) *
           (1.0 + kFewRoundings);
  }
  double total_squares() const { return total_squares_; }
  double sum_error() const { return sum_error_; }
  unsigned long long points() const { return p_.size(); }

 private:
  std::vector<double> p_;
  std::vector<double> low_;  // p_ + low_: the prefix sums to about 2^-100 of the values' sum
                             // (empty unless compensated)
  std::vector<double> q_;
  double sum_error_ = 0.0;
  double total_squares_ = 0.0;
};

// The largest square x_i^2 over any stretch of a series, for the rounding allowance of tests
// that sum x - x_s from a segment's first value: sum (x - x_s)^2 <= 2 Q + 2 N max x^2 over the
// segment, where a bound with the whole series' largest square would let one far value anywhere
// inflate the allowance of every segment. Block maxima of kBlock values in a tree of maxima
// (about n / 16 doubles); the values at a stretch's ends are read directly.
class SquareMaxima {
 public:
  SquareMaxima() = default;
  explicit SquareMaxima(std::vector<double> const& x) : x_(&x) {
    const std::size_t blocks = (x.size() + kBlock - 1) / kBlock;
    leaves_ = 1;
    while (leaves_ < blocks) leaves_ <<= 1;
    tree_.assign(2 * leaves_, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
      double& leaf = tree_[leaves_ + i / kBlock];
      leaf = std::max(leaf, x[i] * x[i]);
    }
    for (std::size_t i = leaves_; i-- > 1;) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
  }

  // The largest x_i^2 over the values s+1..t (0-based i = s..t-1); 0 when there is none.
  double largest(unsigned long long s, unsigned long long t) const {
    double best = 0.0;
    if (x_ == nullptr) return best;
    auto direct = [&](unsigned long long from, unsigned long long to) {
      for (unsigned long long i = from; i < to; ++i) best = std::max(best, (*x_)[i] * (*x_)[i]);
    };
    const unsigned long long first_block = (s + kBlock - 1) / kBlock;
    const unsigned long long end_block = t / kBlock;
    if (first_block >= end_block) {
      direct(s, t);
      return best;
    }
    direct(s, first_block * kBlock);
    direct(end_block * kBlock, t);
    for (unsigned long long lo = first_block + leaves_, hi = end_block + leaves_; lo < hi;
         lo >>= 1, hi >>= 1) {
      if (lo & 1ULL) best = std::max(best, tree_[lo++]);
      if (hi & 1ULL) best = std::max(best, tree_[--hi]);
    }
    return best;
  }

 private:
  static constexpr unsigned long long kBlock = 32;
  std::vector<double> const* x_ = nullptr;
  std::vector<double> tree_;
  std::size_t leaves_ = 0;
};

class PathHulls {
 public:
  explicit PathHulls(PathSums const& sums) : sums_(sums) {
    const unsigned long long points = sums.points();
    for (unsigned level = kMinLevel; (1ULL << level) <= points; ++level) {
      levels_.emplace_back();
      build_level(level);
    }
  }

  // Largest split gain of the segment (s, t] over the split positions tau = lo..hi
  // (s < lo <= hi < t); the maximum of a convex function of (tau, P_tau) sits on a vertex of the
  // hull of those points, which is the union of the hulls of the dyadic blocks covering lo..hi.
  double max_gain(unsigned long long s, unsigned long long t, unsigned long long lo,
                  unsigned long long hi) const {
    return max_over(split_gain, s, t, lo, hi);
  }

  // Largest gain(A, S, k, N) over tau = lo..hi, with k = tau - s, A the sum of (s, tau], N and
  // S the count and sum of (s, t]: the same search for any gain convex in (k, A).
  template <class Gain>
  double max_over(Gain gain, unsigned long long s, unsigned long long t, unsigned long long lo,
                  unsigned long long hi) const {
    const double total = sums_.exact_sum(s, t);
    const double count = static_cast<double>(t - s);
    double best = 0.0;
    auto visit = [&](unsigned long long tau) {
      const double g = gain(sums_.exact_sum(s, tau), total, static_cast<double>(tau - s), count);
      if (g > best) best = g;
    };
    unsigned long long i = lo;
    while (i <= hi) {
      // the largest aligned block that starts at i and ends by hi
      unsigned level = i == 0 ? 63u : static_cast<unsigned>(__builtin_ctzll(i));
      const unsigned fit = 63u - static_cast<unsigned>(__builtin_clzll(hi - i + 1));
      if (fit < level) level = fit;
      const unsigned top = static_cast<unsigned>(levels_.size()) + kMinLevel - 1;
      if (level > top) level = top;
      if (level < kMinLevel) {
        visit(i);
        ++i;
        continue;
      }
      Level const& lv = levels_[level - kMinLevel];
      const unsigned long long block = i >> level;
      for (std::uint64_t k = lv.lower_off[block]; k < lv.lower_off[block + 1]; ++k)
        visit(lv.lower[k]);
      for (std::uint64_t k = lv.upper_off[block]; k < lv.upper_off[block + 1]; ++k)
        visit(lv.upper[k]);
      i += 1ULL << level;
    }
    return best;
  }

 private:
  static constexpr unsigned kMinLevel = 4;

  struct Level {
    std::vector<std::uint64_t> lower;
    std::vector<std::uint64_t> upper;
    std::vector<std::uint64_t> lower_off{0};
    std::vector<std::uint64_t> upper_off{0};
  };

  // (b - a) x (c - a) for the path points at positions a < b < c
  double cross(std::uint64_t a, std::uint64_t b, std::uint64_t c) const {
    return static_cast<double>(b - a) * sums_.exact_sum(a, c) -
           sums_.exact_sum(a, b) * static_cast<double>(c - a);
  }

  // Monotone chain over increasing positions: the lower hull keeps left turns, the upper hull
  // right turns; collinear points are dropped.
  template <class Positions>
  void append_hull(Positions const& positions, bool lower, std::vector<std::uint64_t>& out) const {
    const std::size_t base = out.size();
    for (std::uint64_t pos : positions) {
      while (out.size() >= base + 2) {
        const double c = cross(out[out.size() - 2], out[out.size() - 1], pos);
        if (lower ? c <= 0.0 : c >= 0.0) {
          out.pop_back();
        } else {
          break;
        }
      }
      out.push_back(pos);
    }
  }

  void build_level(unsigned level) {
    Level& lv = levels_.back();
    const unsigned long long size = 1ULL << level;
    const unsigned long long blocks = sums_.points() / size;
    std::vector<std::uint64_t> merged;
    for (unsigned long long b = 0; b < blocks; ++b) {
      for (int side = 0; side < 2; ++side) {
        const bool lower = side == 0;
        merged.clear();
        if (level == kMinLevel) {
          for (unsigned long long i = b * size; i < (b + 1) * size; ++i) merged.push_back(i);
        } else {
          Level const& child = levels_[levels_.size() - 2];
          auto const& verts = lower ? child.lower : child.upper;
          auto const& off = lower ? child.lower_off : child.upper_off;
          merged.insert(merged.end(), verts.begin() + off[2 * b], verts.begin() + off[2 * b + 2]);
        }
        append_hull(merged, lower, lower ? lv.lower : lv.upper);
        // the hulls of a long series take seconds to build: the work counts towards a poll
        poll_interrupt(merged.size() + 1);
        (lower ? lv.lower_off : lv.upper_off).push_back((lower ? lv.lower : lv.upper).size());
      }
    }
  }

  PathSums const& sums_;
  std::vector<Level> levels_;
};

}  // namespace qtm_detail
