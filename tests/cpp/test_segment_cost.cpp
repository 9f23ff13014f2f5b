#include <gtest/gtest.h>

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
