#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "segment_cost.h"

using qtm_detail::SegmentCost;

TEST(SegmentCost, PlainCostsOfASmallSeries) {
  SegmentCost c({1, 2, 3, 4}, 0, 0.0);
  EXPECT_DOUBLE_EQ(c(0, 4), 5.0);
  EXPECT_DOUBLE_EQ(c(0, 2), 0.5);
  EXPECT_EQ(c(1, 1), 0.0);
  EXPECT_EQ(c(3, 4), 0.0);
  EXPECT_DOUBLE_EQ(c.prefix_sum[4], 0.0);  // centred on the mean 2.5
}

TEST(SegmentCost, ConstantSeriesCostsNothing) {
  SegmentCost c(std::vector<double>(7, 3.25), 0, 0.0);
  for (unsigned long long s = 0; s <= 7; ++s) {
    for (unsigned long long e = s; e <= 7; ++e) EXPECT_EQ(c(s, e), 0.0);
  }
}

TEST(SegmentCost, Ar1CostLeavesOutTheFirstObservation) {
  const double rho = 0.5;
  std::vector<double> x = {3, -1, 4, 1, -5, 9};
  SegmentCost c(x, 1, rho);
  EXPECT_EQ(c(2, 3), 0.0);  // one observation
  // (1, 4]: residuals of observations 3 and 4 only
  const double y3 = x[2] - rho * x[1], y4 = x[3] - rho * x[2];
  EXPECT_NEAR(c(1, 4), (y3 - y4) * (y3 - y4) / 2, 1e-12);
  // the observation before the segment does not enter its cost
  std::vector<double> x2 = x;
  x2[0] = 100;
  SegmentCost c2(x2, 1, rho);
  EXPECT_NEAR(c2(1, 4), c(1, 4), 1e-9);
}

TEST(SegmentCost, ShortAr1SeriesCostsNothing) {
  SegmentCost c({42.0}, 1, 0.3);
  EXPECT_EQ(c(0, 1), 0.0);
}

TEST(SegmentCost, OverflowIsReportedNotPropagated) {
  const double big = std::numeric_limits<double>::max();
  EXPECT_THROW(SegmentCost({big, -big, big, -big}, 0, 0.0), std::runtime_error);
  try {
    SegmentCost({big, -big}, 0, 0.0);
    FAIL();
  } catch (std::runtime_error const& e) {
    EXPECT_STREQ(e.what(), "Unable to compute a stable center for the segment costs.");
  }
  try {
    SegmentCost({1e200, -1e200}, 0, 0.0);  // centre 0, but the squares overflow
    FAIL();
  } catch (std::runtime_error const& e) {
    EXPECT_STREQ(e.what(), "The data range is too large for stable segment costs.");
  }
}

// Near 1e154 the square of a segment sum overflows while the cost itself does not: (9e153,
// 8e153) costs (1e153)^2 / 2.
TEST(SegmentCost, KeepsPrecisionWhereTheSquaredSumOverflows) {
  std::vector<double> x = {9e153, 8e153};
  x.insert(x.end(), 10, -1.7e153);
  const SegmentCost c(x, 0, 0.0);
  EXPECT_NEAR(c(0, 2) / 5e305, 1.0, 1e-6);
}

// len log(S / len), S the segment's sum of squares or of values, computed in long double
double scale_cost_oracle(std::vector<double> const& x, unsigned long long s, unsigned long long e,
                         bool squared) {
  long double sum = 0.0L;
  for (unsigned long long i = s; i < e; ++i) sum += squared ? (long double)x[i] * x[i] : x[i];
  const long double len = static_cast<long double>(e - s);
  return static_cast<double>(len * std::log(sum / len));
}

TEST(ScaleCost, EqualsTheProfileLikelihoodOfEverySegment) {
  const std::vector<double> x = {1, -1, 1, -1, 3, -3, 3, -3};
  const qtm_detail::ScaleCost variance(x, true);
  // half of -2 log L up to len log(2 pi) + len: 4 log 1 and 4 log 9
  EXPECT_DOUBLE_EQ(variance(0, 4), 0.0);
  EXPECT_DOUBLE_EQ(variance(4, 8), 4.0 * std::log(9.0));
  EXPECT_DOUBLE_EQ(variance(0, 8), 8.0 * std::log(5.0));
  EXPECT_EQ(variance(3, 3), 0.0);
  const std::vector<double> y = {1, 1, 1, 1, 4, 4, 4, 4};
  const qtm_detail::ScaleCost rate(y, false);
  EXPECT_DOUBLE_EQ(rate(4, 8), 4.0 * std::log(4.0));
  EXPECT_DOUBLE_EQ(rate(0, 8), 8.0 * std::log(2.5));
}

// A short segment late in a long series keeps the relative precision of its own sum: the
// double-double prefix sums cancel the large total exactly.
TEST(ScaleCost, ShortSegmentsOfLongSeriesAreExact) {
  std::vector<double> x(200000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 1e3 + 0.37 * static_cast<double>(i % 11);
  x[199990] = 1e-3;
  for (bool squared : {false, true}) {
    const qtm_detail::ScaleCost c(x, squared);
    for (unsigned long long s : {0ull, 199989ull, 199990ull, 150000ull}) {
      for (unsigned long long len : {1ull, 2ull, 5ull, 9ull}) {
        const double want = scale_cost_oracle(x, s, s + len, squared);
        EXPECT_NEAR(c(s, s + len), want, 1e-13 * (1.0 + std::fabs(want)))
            << s << " " << len << " " << squared;
      }
    }
  }
}

// A segment of zeros has no finite likelihood; its cost is held finite and below any other.
TEST(ScaleCost, ZeroSegmentsAreFiniteAndLeast) {
  const std::vector<double> x = {0.5, 0, 0, 0, -2, 1e-300};
  const qtm_detail::ScaleCost c(x, true);
  const double zeros = c(1, 4);
  EXPECT_TRUE(std::isfinite(zeros));
  EXPECT_LT(zeros, c(0, 3));
  EXPECT_LT(zeros, 0.0);
  EXPECT_TRUE(std::isfinite(c(5, 6)));
  const qtm_detail::ScaleCost none(std::vector<double>(4, 0.0), true);
  EXPECT_EQ(none(0, 4), 0.0);
  EXPECT_THROW(qtm_detail::ScaleCost({1e200, 1e200}, true), std::runtime_error);
}
