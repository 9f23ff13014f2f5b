#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "p2_quantile.h"
#include "range_order_statistics.h"
#include "segment_test_base.h"

namespace qtm_detail {

// Segment tests on the spread between two quantiles. Each judges as the default `passes` does:
// the segment passes when its statistic is finite and at most gamma. The exact test reads its
// segment from the order statistics of the whole series, shared by every candidate (a candidate
// holds its start and length, never a copy).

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

}  // namespace qtm_detail
