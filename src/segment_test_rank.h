#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "interrupt.h"
#include "range_order_statistics.h"
#include "segment_test_base.h"
#include "series_view.h"

namespace qtm_detail {

// Segment tests on ranks and on the median. Each judges as the default `passes` does: the
// segment passes when its statistic is finite and at most gamma (the rank test overrides it to
// settle what it can from a bound, with the same decisions). The median test reads its segment
// from a structure shared by every candidate (a candidate holds its start and length, never a
// copy); the rank test reads its values from the shared series too and scans them only when its
// running bound cannot settle a judgement. The rank and median scans go through the whole segment
// each time, so they count their work towards the interrupt poll.

// Largest rank-sum imbalance over the splits: max over k of |U_k - n_L n_R / 2|, with U_k the
// Mann-Whitney count of (left > right) pairs, ties counting one half.
//
// With D_k = 2 U_k - n_L n_R, the sum of sign(v_j - v_i) over the pairs j <= k < i, the pairs
// within the left part cancel, so D_k is the running sum over j <= k of (values below v_j) -
// (values above v_j) in the whole segment: one sort gives every split. A new observation x moves
// D_k by the sum of sign(v_j - x) over j <= k, at most the left count, so the largest |D_k|
// grows by at most the count before x at each step (and never exceeds the balanced split's
// n^2 / 4). Far from the threshold the test keeps only that integer bound and scans its segment
// when the bound cannot settle a judgement, which makes it exact again. Near the threshold (where
// the bound would fail again within a few steps) it keeps the split sums D_k from its last scan
// and moves them at each observation, one pass without a sort; it drops them once the statistic
// is far from the threshold again. Either way every decision is the one the exact statistic gives.
class WilcoxonCost final : public TestBase {
 public:
  using Series = qtm_detail::SeriesView;

  WilcoxonCost(Series const& s, unsigned long long first) : series_(&s), start_(first) {}

  void update(double x) override {
    if (tracking_) {
      move_split_sums(x);
    } else {
      const std::int64_t m = count_ + 1;
      largest_ = std::min(largest_ + count_, m * m / 4);
      exact_ = false;
    }
    ++count_;
  }
  double statistic() const override {
    if (count_ == 0) return NAN;
    if (!exact_) {
      scan();
      if (!tracking_) release();
    }
    return 0.5 * static_cast<double>(largest_);
  }
  // as the default: finite (any fed segment) and not above gamma
  bool passes(double gamma) const override {
    if (count_ == 0) return false;
    if (!exact_ && !(gamma >= 0.5 * static_cast<double>(largest_))) scan();
    // near: within kNearSteps steps' growth of the threshold
    if (exact_) follow(gamma - 0.5 * static_cast<double>(largest_) < 0.5 * kNearSteps * count_);
    return gamma >= 0.5 * static_cast<double>(largest_);
  }
  std::int32_t count() const { return count_; }
  bool tracks_splits() const { return tracking_; }

 private:
  // work units per value of a scan (the sort and two searches), and the slack under which the
  // split sums are kept: a scan every few steps costs more than moving them at every step
  static constexpr unsigned long long kScanWork = 64;
  static constexpr double kNearSteps = 32.0;

  // Every D_k and the largest |D_k| of the segment, from one sort.
  void scan() const {
    const std::size_t m = static_cast<std::size_t>(count_);
    qtm_detail::poll_interrupt(m * kScanWork);
    double const* values = series_->from(start_);
    std::vector<double> sorted(values, values + m);
    std::sort(sorted.begin(), sorted.end());
    split_sums_.resize(m > 0 ? m - 1 : 0);
    const auto n = static_cast<std::int64_t>(m);
    std::int64_t d = 0, largest = 0;
    for (std::size_t k = 0; k + 1 < m; ++k) {
      const auto tied = std::equal_range(sorted.begin(), sorted.end(), values[k]);
      const std::int64_t below = tied.first - sorted.begin();
      const std::int64_t above = n - (tied.second - sorted.begin());
      d += below - above;
      split_sums_[k] = d;
      largest = std::max<std::int64_t>(largest, std::llabs(d));
    }
    largest_ = largest;
    exact_ = true;
  }

  // Adds x to every split: split j gains the signs of v_0..v_j against x; a new split after every
  // earlier value.
  void move_split_sums(double x) {
    const std::size_t m = static_cast<std::size_t>(count_);
    qtm_detail::poll_interrupt(m + 1);
    double const* values = series_->from(start_);
    std::int64_t* sums = split_sums_.data();
    std::int64_t s = 0, largest = 0;
    for (std::size_t j = 0; j + 1 < m; ++j) {
      s += (values[j] > x) - (values[j] < x);
      sums[j] += s;
      largest = std::max<std::int64_t>(largest, std::llabs(sums[j]));
    }
    if (m > 0) {
      s += (values[m - 1] > x) - (values[m - 1] < x);
      split_sums_.push_back(s);
      largest = std::max<std::int64_t>(largest, std::llabs(s));
    }
    largest_ = largest;
  }

  // Keeps the split sums moving with the observations, from a scan when they were dropped (a
  // scan just made leaves one sum per split), or drops them.
  void follow(bool near) const {
    if (near && !tracking_ && split_sums_.size() + 1 != static_cast<std::size_t>(count_)) scan();
    tracking_ = near;
    if (!near) release();
  }

  void release() const { std::vector<std::int64_t>().swap(split_sums_); }

  Series const* series_;
  unsigned long long start_;
  std::int32_t count_ = 0;
  mutable bool exact_ = true;      // largest_ is the statistic's, not only a bound on it
  mutable bool tracking_ = false;  // split_sums_ holds every D_k and moves with each observation
  mutable std::int64_t largest_ = 0;
  mutable std::vector<std::int64_t> split_sums_;
};

// Largest chi-square of Mood's median test over the splits: the 2x2 table of (left, right) by
// (below, above) the upper median, values equal to the median left out, no continuity correction.
class MedianMoodCost final : public TestBase {
 public:
  using Series = qtm_detail::RangeOrderStatistics;

  Series const* series;
  unsigned long long start;
  std::int32_t count = 0;

  MedianMoodCost(Series const& s, unsigned long long first) : series(&s), start(first) {}
  void update(double) override { ++count; }

  double statistic() const override {
    const std::int32_t m = count;
    qtm_detail::poll_interrupt(static_cast<unsigned long long>(m) + 1);
    if (m <= 1) return 0.0;
    const double med = upper_median();
    std::int32_t below = 0, above = 0;
    for (std::int32_t i = 0; i < m; ++i) {
      const double v = value(i);
      below += v < med;
      above += v > med;
    }
    if (below == 0 || above == 0) return 0.0;
    const double b = below, c = above;
    double best = 0.0;
    std::int32_t left_below = 0, left_above = 0;
    for (std::int32_t i = 1; i < m; ++i) {
      const double v = value(i - 1);
      left_below += v < med;
      left_above += v > med;
      const std::int32_t right_below = below - left_below, right_above = above - left_above;
      const std::int32_t n_left = left_below + left_above, n_right = right_below + right_above;
      if (n_left == 0 || n_right == 0) continue;
      // chi-square of the 2x2 table: N (ad - bc)^2 / (row and column margins)
      const double d = static_cast<double>(left_below) * right_above -
                       static_cast<double>(left_above) * right_below;
      const double chi =
          (n_left + n_right) * d * d / (static_cast<double>(n_left) * n_right * b * c);
      if (chi > best) best = chi;
    }
    return best;
  }

 private:
  // observation i + 1 of the segment
  double value(std::int32_t i) const {
    return (*series)[start + static_cast<unsigned long long>(i)];
  }

  // the value of 0-based rank floor(m/2)
  double upper_median() const {
    const auto m = static_cast<unsigned long long>(count);
    return series->kth_smallest(start, start + m, m / 2);
  }
};

}  // namespace qtm_detail
