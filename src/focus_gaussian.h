#pragma once

#include <cstddef>
#include <vector>

#include "rounding.h"

namespace changepoint {

// A point of the cumulative-sum path: sum of the first `count` observations.
struct FocusPoint {
  double sum;
  double count;
};

// One direction of the Gaussian FOCuS summary: the lower (increasing) or upper (decreasing)
// convex hull of the cumulative-sum path. Only hull points can maximise the two-sample split
// value, so they are the only split candidates kept.
class OneSidedGaussianFocusState {
 public:
  static constexpr std::size_t kInitialHull = 6;

  double sum;
  double count;
  bool increasing;
  std::vector<FocusPoint> hull;  // entries at index >= size are stale and get overwritten
  unsigned long long size;       // 0 until the first observation

  // Allocates nothing until the first observation, which puts the start point on the hull with a
  // small reservation: a program holding many candidates then holds memory in proportion to the
  // hulls of those it has fed (which grow as they need to).
  OneSidedGaussianFocusState(double start_sum, double start_count, bool is_increasing)
      : sum(start_sum), count(start_count), increasing(is_increasing), size(0) {}

  OneSidedGaussianFocusState(OneSidedGaussianFocusState&&) = default;
  OneSidedGaussianFocusState& operator=(OneSidedGaussianFocusState&&) = default;
  OneSidedGaussianFocusState(const OneSidedGaussianFocusState&) = delete;
  OneSidedGaussianFocusState& operator=(const OneSidedGaussianFocusState&) = delete;

  void update(double x) {
    if (size == 0) {
      hull.reserve(kInitialHull);
      hull.push_back(FocusPoint{sum, count});
      size = 1;
    }
    const double c_sum = sum + x;
    const double c_count = count + 1.0;
    sum = c_sum;
    count = c_count;
    // Drop the last hull point while it lies on the wrong side of (or on) the chord from its
    // predecessor to the new point; a NaN slope compares false and stops the removal.
    while (size > 1) {
      const FocusPoint& a = hull[size - 2];
      const FocusPoint& l = hull[size - 1];
      const double e = (c_sum - a.sum) / (c_count - a.count);
      const double f = (c_sum - l.sum) / (c_count - l.count);
      const bool drop = increasing ? (e >= f) : (e <= f);
      if (!drop) break;
      --size;
    }
    if (size < hull.size()) {
      hull[size] = FocusPoint{c_sum, c_count};
    } else {
      hull.push_back(FocusPoint{c_sum, c_count});
    }
    ++size;
  }

  // S^2/N, the part of the split value shared by every split point (0 before any observation).
  double base() const { return count > 0.0 ? sum * sum / count : 0.0; }

  // Whether hull point i is a proper split point (0 < k < N).
  bool is_split_point(unsigned long long i) const {
    return hull[i].count > 0.0 && count - hull[i].count > 0.0;
  }

  // split gain s^2/k + (S-s)^2/(N-k) - S^2/N of hull point i: the RSS reduction of a two-mean fit.
  // A gain within the rounding of its own terms is no gain: a stretch of equal values, whose sums
  // round, then holds no split at any threshold of 0 or more.
  double split_value(unsigned long long i, double base_value) const {
    const double s = hull[i].sum;
    const double k = hull[i].count;
    const double rest = sum - s;
    const double parts = s * s / k + rest * rest / (count - k);
    const double v = parts - base_value;
    return v > qtm_detail::kGainRounding * parts ? v : (v == v ? 0.0 : v);
  }

  // Largest split value over the in-use hull points; 0 when there is none. NaN values never win.
  double max_cost() const {
    const double b = base();
    double best = 0.0;
    for (unsigned long long i = 0; i < size; ++i) {
      if (!is_split_point(i)) continue;
      const double v = split_value(i, b);
      if (v > best) best = v;
    }
    return best;
  }
};

// Online FOCuS state for a single change in mean with unknown pre- and post-change means.
class GaussianFocusState {
 public:
  OneSidedGaussianFocusState increase;
  OneSidedGaussianFocusState decrease;

  GaussianFocusState() : increase(0.0, 0.0, true), decrease(0.0, 0.0, false) {}

  GaussianFocusState(GaussianFocusState&&) = default;
  GaussianFocusState& operator=(GaussianFocusState&&) = default;
  GaussianFocusState(const GaussianFocusState&) = delete;
  GaussianFocusState& operator=(const GaussianFocusState&) = delete;

  void update(double x) {
    increase.update(x);
    decrease.update(x);
  }

  double max_cost() const {
    const double d = decrease.max_cost();
    const double i = increase.max_cost();
    return i > d ? i : d;
  }
};

}  // namespace changepoint
