#pragma once

#include <cmath>
#include <vector>

namespace qtm_detail {

// Residual sum of squares of a segment (start, end] in O(1) from centred prefix sums, on the
// plain values (order 0) or on AR(1) residuals x[j] - rho x[j-1] (order 1).
class SegmentCost {
 public:
  unsigned long long order;
  std::vector<double> prefix_sum;
  std::vector<double> prefix_square;

  SegmentCost(std::vector<double> const& x, unsigned long long order, double rho);

  double operator()(unsigned long long start, unsigned long long end) const {
    // with order 1 the first observation is left out: its residual reaches into the previous
    // segment
    const unsigned long long s = start + order;
    if (end <= s) return 0.0;
    // d (d / len) rather than d^2 / len: d^2 may overflow where the cost itself does not
    const double d = prefix_sum[end] - prefix_sum[s];
    const double cost =
        (prefix_square[end] - prefix_square[s]) - d * (d / static_cast<double>(end - s));
    return cost > 0.0 ? cost : 0.0;
  }
};

// The scale tests' own cost of a segment (start, end]: its negative profile log-likelihood up
// to terms that add up to the same constant over every segmentation, len log(S / len), S the
// segment's sum of y. With y = x^2 (`squared`) it is half of -2 log L = len log(2 pi s2) + len
// of zero-mean Gaussian data at the variance estimate s2 = S / len; with y = x it is
// -log L = len log(theta) + len of exponential data at the scale estimate theta = S / len.
// O(1) per segment from prefix sums of y held as unevaluated sums hi + lo (double-double), so
// that S keeps the relative precision of a double however short the segment and long the
// series.
class ScaleCost {
 public:
  ScaleCost(std::vector<double> const& x, bool squared);

  double operator()(unsigned long long start, unsigned long long end) const {
    if (end <= start) return 0.0;
    const double len = static_cast<double>(end - start);
    const double sum =
        (prefix_hi_[end] - prefix_hi_[start]) + (prefix_lo_[end] - prefix_lo_[start]);
    // a segment of zeros has likelihood without bound: it is held at a scale of floor_, a
    // relative 2^-52 of the series' own, so that its cost stays finite and the least
    const double mean = sum / len;
    return len * std::log(mean > floor_ ? mean : floor_);
  }

  // The stored prefix sum of y over [0, j) is hi(j) + lo(j) (a real number, not rounded).
  double hi(unsigned long long j) const { return prefix_hi_[j]; }
  double lo(unsigned long long j) const { return prefix_lo_[j]; }
  // The least y, the largest |lo(j)| and the scale at which a segment's mean is held.
  double least_value() const { return least_value_; }
  double largest_low_part() const { return largest_low_part_; }
  double floor() const { return floor_; }

 private:
  std::vector<double> prefix_hi_;
  std::vector<double> prefix_lo_;
  double floor_ = 1.0;
  double least_value_ = 0.0;
  double largest_low_part_ = 0.0;
};

}  // namespace qtm_detail
