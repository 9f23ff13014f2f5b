#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "interrupt.h"
#include "p2_quantile.h"
#include "range_order_statistics.h"
#include "segment_test_base.h"
#include "series_view.h"

// Segment tests on quantiles, ranks, the median and the variance. Each keeps the default
// `passes`: the segment passes when its statistic is finite and at most gamma. The exact
// quantile and median tests read their segment from a structure shared by every candidate (a
// candidate holds its start and length, never a copy). The rank test reads its values from the
// shared series too but keeps its split sums: it updates every split in one pass per observation,
// where rebuilding them at each judgement costs a sort. The rank and median scans go through the
// whole segment each time, so they count their work towards the interrupt poll.

// Spread between the (1 - tau)- and tau-quantiles, each from a streaming P-squared estimator.
// The two estimators share the count and the probability: a candidate holds 184 bytes.
class QuantileCost final : public TestBase {
 public:
  explicit QuantileCost(double quantile) : quantile_(quantile) {}
  void update(double x) override {
    lower_.add(x, quantile_, count_);
    upper_.add(x, 1.0 - quantile_, count_);
    ++count_;
  }
  double lower_value() const { return lower_.estimate(quantile_, count_); }
  double upper_value() const { return upper_.estimate(1.0 - quantile_, count_); }
  double statistic() const override { return count_ == 0 ? NAN : upper_value() - lower_value(); }

 private:
  double quantile_;
  P2Markers lower_;
  P2Markers upper_;
  std::int32_t count_ = 0;
};

// The same spread from exact order statistics: with m observations the values of rank
// floor(tau (m-1)) and floor((1-tau)(m-1)), 0-based, read from the order statistics of the whole
// series restricted to the segment.
class QuantileCostExact final : public TestBase {
 public:
  using Series = qtm_detail::RangeOrderStatistics;

  double quantile;
  Series const* series;
  unsigned long long start;
  std::int32_t count = 0;

  QuantileCostExact(Series const& s, unsigned long long first, double quantile)
      : quantile(quantile), series(&s), start(first) {}
  void update(double) override { ++count; }

  double lower_value() const { return value_at(quantile); }
  double upper_value() const { return value_at(1.0 - quantile); }
  double statistic() const override { return count == 0 ? NAN : upper_value() - lower_value(); }

 private:
  // the value of rank floor(prob (m - 1)), the rank truncated to 32 bits and kept within [0, m-1]
  double value_at(double prob) const {
    const std::int32_t a = count - 1;
    const auto r = static_cast<std::int32_t>(std::floor(prob * static_cast<double>(a)));
    const auto k = static_cast<unsigned long long>(std::clamp<std::int32_t>(r, 0, a));
    return series->kth_smallest(start, start + static_cast<unsigned long long>(count), k);
  }
};

// Population variance (divisor m) by Welford's running mean and sum of squared deviations.
class VarianceCost final : public TestBase {
 public:
  std::int32_t count = 0;
  double mean = 0.0;
  double m2 = 0.0;

  VarianceCost() = default;
  void update(double x) override {
    ++count;
    const double delta = x - mean;
    mean += delta / count;
    m2 += delta * (x - mean);
  }
  double statistic() const override { return count == 0 ? NAN : m2 / count; }
};

// Largest rank-sum imbalance over the splits: max over k of |U_k - n_L n_R / 2|, with U_k the
// Mann-Whitney count of (left > right) pairs, ties counting one half.
class WilcoxonCost final : public TestBase {
 public:
  using Series = qtm_detail::SeriesView;

  Series const* series;
  unsigned long long start;
  std::int32_t count = 0;
  // entry k: sum of sign(v_j - v_t) over j <= k < t, which is 2 U_k - n_L n_R
  std::vector<std::int64_t> split_sums;
  std::int64_t max_abs = 0;

  WilcoxonCost(Series const& s, unsigned long long first) : series(&s), start(first) {}
  void update(double x) override {
    const std::size_t m = static_cast<std::size_t>(count);
    qtm_detail::poll_interrupt(m + 1);
    // s runs over the sign of every earlier value against x; split j gains the signs of v_0..v_j
    double const* values = series->from(start);
    std::int64_t* sums = split_sums.data();
    std::int64_t s = 0, largest = 0;
    for (std::size_t j = 0; j + 1 < m; ++j) {
      s += (values[j] > x) - (values[j] < x);
      sums[j] += s;
      largest = std::max<std::int64_t>(largest, std::llabs(sums[j]));
    }
    ++count;
    if (m > 0) {  // the newest split, after every earlier value
      s += (values[m - 1] > x) - (values[m - 1] < x);
      split_sums.push_back(s);
      largest = std::max<std::int64_t>(largest, std::llabs(s));
    }
    max_abs = largest;
  }
  double statistic() const override {
    return count == 0 ? NAN : 0.5 * static_cast<double>(max_abs);
  }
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
