#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "path_hulls.h"
#include "rounding.h"

// The split ratio of the scale-change tests (exponential observations, unknown scales) as a
// function of the path of partial sums, for the pruned candidate program.
//
// With l(k, A) = k log(k / A) the maximised log-likelihood of k observations summing to A, up to
// a term -k that cancels, the ratio of a split of (N, S) into (k, A) and (N - k, S - A) is
//   l(k, A) + l(N - k, S - A) - l(N, S) >= 0,
// the sum of two perspectives of -log: jointly convex in (k, A), so its largest value over a
// set of path points lies on a vertex of their convex hull. As a function of the parts' means it
// grows with either part's count and is convex in either mean, zero when the means agree.

namespace qtm_detail {

// The ratio of splitting (count, total) into (k, a_sum) and the rest; +inf when a part has no
// positive sum (rounding of sums of very small values), which no bound can settle.
inline double scale_split_gain(double a_sum, double total, double k, double count) {
  const double b = total - a_sum;
  if (!(a_sum > 0.0 && b > 0.0)) return std::numeric_limits<double>::infinity();
  const double rest = count - k;
  return k * std::log(k / a_sum) + rest * std::log(rest / b) - count * std::log(count / total);
}

// The between-parts ratio of two stretches of n1 and n2 observations with means m1 and m2.
inline double scale_between(double n1, double m1, double n2, double m2) {
  const double a = n1 * m1;
  return scale_split_gain(a, a + n2 * m2, n1, n1 + n2);
}

// An upper bound of scale_between without logarithms: log x <= x - 1 on both parts' terms gives
//   n1 log(m / m1) + n2 log(m / m2) <= m (n1 / m1 + n2 / m2) - (n1 + n2),
// m the pooled mean, close to the ratio when the means are close; the last term covers the
// rounding of the rest. +inf (or NaN) when a mean is zero.
inline double scale_between_upper(double n1, double m1, double n2, double m2) {
  const double count = n1 + n2;
  const double m = (n1 * m1 + n2 * m2) / count;
  const double spread = m * (n1 / m1 + n2 / m2);
  return spread - count + 0x1p-46 * (spread + count);
}

// A lower bound of scale_between without logarithms: with m the pooled mean and r = m_i / m the
// ratio is the sum of n_i (r - 1 - log r), and r - 1 - log r >= (r - 1)^2 / (2 max(r, 1)).
// The last factor covers the rounding; 0 when a mean is not positive and finite.
inline double scale_between_lower(double n1, double m1, double n2, double m2) {
  const double m = (n1 * m1 + n2 * m2) / (n1 + n2);
  auto part = [m](double n, double mi) {
    const double r = mi / m;
    return n * (r - 1.0) * (r - 1.0) / (2.0 * std::max(r, 1.0));
  };
  const double low = (part(n1, m1) + part(n2, m2)) * (1.0 - kBoundSlack);
  return low == low && low < std::numeric_limits<double>::infinity() && low > 0.0 ? low : 0.0;
}

// n D(m, mu) = n (m / mu - 1 - log(m / mu)), the deviance of n observations of mean m from the
// mean mu, rounded up; +inf when m is zero.
inline double scale_deviance(double n, double m, double mu) {
  const double r = m / mu;
  const double d = n * (r - 1.0 - std::log(r));
  return d + 0x1p-44 * n * (r + 1.0 + std::fabs(std::log(r)));
}

// Prefix sums of a nonnegative path in double-double arithmetic, so that the sum of any stretch
// is relatively exact (to a few units of the last place, plus 2^-100 of the whole path's sum)
// however small it is next to the prefix sums it is taken from: the ratios of stretches of tiny
// values, the squares near zero of Gaussian data, stay as exact as those of ordinary ones.
class ScalePath {
 public:
  explicit ScalePath(std::vector<double> const& y)
      : hi_(y.size() + 1, 0.0), lo_(y.size() + 1, 0.0) {
    double hi = 0.0;
    double lo = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
      compensated_add(hi, lo, y[i]);
      hi_[i + 1] = hi;
      lo_[i + 1] = lo;
      if (y[i] > 0.0) largest_log_ = std::max(largest_log_, std::fabs(std::log(y[i])));
    }
  }

  // The sum of the values s+1..t, to a relative 2^-51 and an absolute 2^-100 of the path's sum.
  double sum(unsigned long long s, unsigned long long t) const {
    return (hi_[t] - hi_[s]) + (lo_[t] - lo_[s]);
  }
  // The largest |log y| over the positive values.
  double largest_log() const { return largest_log_; }

 private:
  std::vector<double> hi_;
  std::vector<double> lo_;
  double largest_log_ = 0.0;
};

// Largest split ratio of a segment that grows away from a fixed end. The interior path points
// are (d, C_d), d the distance from the fixed end and C_d the sum of the d observations next to
// it; their lower and upper hulls (monotone chains, points arriving in increasing d) hold every
// point at which the ratio can be largest.
//
// The sums C_d are relatively exact (ScalePath: 2^-51 of C_d plus an absolute `abs_error`), and
// a point leaves a chain only when the rounding of its cross product cannot have turned it: a
// point on the true hull is never dropped, so the largest ratio over the chains is the largest
// over all points however small some parts' sums are. A point whose turn is within rounding is
// dropped too (collinear runs of gridded data would otherwise fill the chains), and the scan is
// then no longer `certain`: its maximum may miss a point by the rounding of the cross products.
class ScaleScan {
 public:
  void clear(double abs_error = 0.0) {
    lower_.clear();
    upper_.clear();
    length_ = 0;
    total_ = 0.0;
    abs_error_ = abs_error;
    certain_ = true;
  }

  // Extends the segment by one observation; `total` is the sum of all its observations.
  void extend(double total) {
    if (length_ >= 1) {
      const double d = static_cast<double>(length_);
      const Point p{d, total_, d * std::log(d / total_)};
      push(lower_, p, true);
      push(upper_, p, false);
    }
    ++length_;
    total_ = total;
  }

  // Whether no point left a chain on a turn within rounding.
  bool certain() const { return certain_; }

  // The smallest mean of a stretch that ends at the moving end (the slope into the endpoint
  // from the fixed end or from an interior path point): the tangent from the endpoint to the
  // upper hull, found walking back from the hull's newest vertex. +inf before the first value.
  double head_mean() const {
    if (length_ == 0) return std::numeric_limits<double>::infinity();
    const double count = static_cast<double>(length_);
    double best = total_ / count;
    double previous = std::numeric_limits<double>::infinity();
    for (std::size_t i = upper_.size(); i-- > 0;) {
      const double m = (total_ - upper_[i].c) / (count - upper_[i].d);
      if (m > previous) break;  // past the tangent: along a concave chain the slopes grow again
      previous = m;
      best = std::min(best, m);
    }
    return best;
  }

  // The largest split ratio of the segment (0 below two observations): scale_split_gain at
  // every hull point, with the fixed part's term kept from when the point arrived.
  // `moving_sum(d)` is the sum of the part at the moving end, of length - d observations, taken
  // relatively exact rather than as total - C_d, whose rounding is relative to the whole sum.
  // A point is skipped when a bound without logarithm shows it below the best so far: with
  // L = log(N / S) and x = (rest / b) / (N / S), rest log(rest / b) = rest (L + log x)
  // <= rest (L + x - 1).
  template <class MovingSum>
  double max_ratio(MovingSum moving_sum) const {
    const double count = static_cast<double>(length_);
    const double log_mean = std::log(count / total_);
    const double whole = count * log_mean;
    const double inf = std::numeric_limits<double>::infinity();
    double best = 0.0;
    for (auto const* hull : {&lower_, &upper_}) {
      for (Point const& p : *hull) {
        const double b = moving_sum(static_cast<unsigned long long>(p.d));
        const double rest = count - p.d;
        if (!(p.c > 0.0 && b > 0.0)) return inf;
        const double x = rest * total_ / (b * count);
        const double upper = p.fixed + rest * (log_mean + x - 1.0) - whole;
        const double slack = 0x1p-44 * (std::fabs(p.fixed) +
                                        rest * (std::fabs(log_mean) + x + 1.0) + std::fabs(whole));
        if (upper + slack <= best) continue;
        const double g = p.fixed + rest * std::log(rest / b) - whole;
        if (!(g <= best)) best = g;  // NaN or +inf: unbounded
      }
    }
    return best;
  }

 private:
  struct Point {
    double d;
    double c;
    double fixed;  // d log(d / c), the term of the part next to the fixed end
  };

  void push(std::vector<Point>& hull, Point p, bool lower) {
    while (hull.size() >= 2) {
      Point const& a = hull[hull.size() - 2];
      Point const& b = hull.back();
      const double cross = (b.d - a.d) * (p.c - a.c) - (b.c - a.c) * (p.d - a.d);
      // the sums' errors (relative and absolute) and the products' rounding, over the true sums
      const double err = 0x1p-48 * ((b.d - a.d) * (p.c + a.c) + (p.d - a.d) * (b.c + a.c)) +
                         4.0 * abs_error_ * (p.d - a.d);
      const double inward = lower ? -cross : cross;  // >= 0: b is not a strict vertex
      if (inward - err >= 0.0) {
        hull.pop_back();
      } else if (inward >= 0.0) {
        certain_ = false;
        hull.pop_back();
      } else {
        break;
      }
    }
    hull.push_back(p);
  }

  std::vector<Point> lower_;
  std::vector<Point> upper_;
  unsigned long long length_ = 0;
  double total_ = 0.0;
  double abs_error_ = 0.0;
  bool certain_ = true;
};

// Path families of the scale program: the values whose partial sums the statistic reads.
// GammaRate: the observations themselves.
struct RateFamily {
  static double path(double v) { return v; }
};

// GaussianVariance: the squares, as the test feeds them to its rate test.
struct VarianceFamily {
  static double path(double v) { return v * v; }
};

}  // namespace qtm_detail
