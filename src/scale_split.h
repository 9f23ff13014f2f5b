#pragma once

#include <cmath>
#include <limits>
#include <vector>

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

// Largest split ratio of a segment that grows away from a fixed end. The interior path points
// are (d, C_d), d the distance from the fixed end and C_d the sum of the d observations next to
// it; their lower and upper hulls (monotone chains, points arriving in increasing d) hold every
// point at which the ratio can be largest.
class ScaleScan {
 public:
  void clear() {
    lower_.clear();
    upper_.clear();
    length_ = 0;
    total_ = 0.0;
  }

  // Extends the segment by one observation; `total` is the sum of all its observations.
  void extend(double total) {
    if (length_ >= 1) {
      const Point p{static_cast<double>(length_), total_};
      push(lower_, p, true);
      push(upper_, p, false);
    }
    ++length_;
    total_ = total;
  }

  // The largest split ratio of the segment (0 below two observations).
  double max_ratio() const {
    const double count = static_cast<double>(length_);
    double best = 0.0;
    for (auto const* hull : {&lower_, &upper_}) {
      for (Point const& p : *hull) {
        const double g = scale_split_gain(p.c, total_, p.d, count);
        if (!(g <= best)) best = g;  // NaN or +inf: unbounded
      }
    }
    return best;
  }

 private:
  struct Point {
    double d;
    double c;
  };

  static void push(std::vector<Point>& hull, Point p, bool lower) {
    while (hull.size() >= 2) {
      Point const& a = hull[hull.size() - 2];
      Point const& b = hull.back();
      const double cross = (b.d - a.d) * (p.c - a.c) - (b.c - a.c) * (p.d - a.d);
      if (lower ? cross <= 0.0 : cross >= 0.0) {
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
};

// Path families of the pruned program: the values whose partial sums the statistic reads.
struct MeanFamily {
  static constexpr bool kLikelihood = false;
};

// GammaRate: the observations themselves.
struct RateFamily {
  static constexpr bool kLikelihood = true;
  static double path(double v) { return v; }
};

// GaussianVariance: the squares, as the test feeds them to its rate test.
struct VarianceFamily {
  static constexpr bool kLikelihood = true;
  static double path(double v) { return v * v; }
};

}  // namespace qtm_detail
