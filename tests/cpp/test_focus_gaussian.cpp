#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "focus_gaussian.h"
#include "segment_test_gaussian_mean.h"

using namespace qtm_detail;

using changepoint::GaussianFocusState;
using changepoint::OneSidedGaussianFocusState;

namespace {

GaussianFocusState feed(const std::vector<double>& xs) {
  GaussianFocusState st;
  for (double x : xs) st.update(x);
  return st;
}

// side.size, not hull.size(), says how many points are in use, so the copy stops there.
std::vector<std::pair<double, double>> in_use(const OneSidedGaussianFocusState& side) {
  std::vector<std::pair<double, double>> out;
  for (unsigned long long i = 0; i < side.size; ++i) {
    out.emplace_back(side.hull[i].sum, side.hull[i].count);
  }
  return out;
}

using Points = std::vector<std::pair<double, double>>;

// Largest two-sample split value over every split of the series, by brute force.
double brute_max_split(const std::vector<double>& xs) {
  const double n = static_cast<double>(xs.size());
  double total = 0.0;
  for (double x : xs) total += x;
  // Starting at 0 gives a series of fewer than two values the result 0, and hides a tiny negative
  // value left by rounding.
  double best = 0.0, left = 0.0;
  for (std::size_t k = 1; k < xs.size(); ++k) {
    left += xs[k - 1];
    const double kk = static_cast<double>(k);
    // For {0, 0, 10, 10} and k = 2 this is 0 + 400 / 2 - 400 / 4 = 100.
    const double v =
        left * left / kk + (total - left) * (total - left) / (n - kk) - total * total / n;
    best = std::max(best, v);
  }
  return best;
}

}  // namespace

// The first update stores the origin (0, 0) along with the first point; neither is a split, so the
// maximum stays 0.
TEST(GaussianFocusState, EmptyAndSingleObservationHaveNoSplit) {
  const GaussianFocusState unfed = feed({});
  EXPECT_EQ(unfed.max_cost(), 0.0);
  // nothing is allocated before the first observation
  EXPECT_EQ(unfed.increase.hull.capacity(), 0u);
  EXPECT_EQ(unfed.decrease.hull.capacity(), 0u);
  EXPECT_EQ(feed({5.0}).max_cost(), 0.0);
  EXPECT_EQ(in_use(feed({5.0}).increase), (Points{{0, 0}, {5, 1}}));
}

TEST(GaussianFocusState, HullContentsOfSmallStreams) {
  GaussianFocusState up = feed({1.0, 3.0});
  // Slopes between neighbouring points must rise in `increase` and fall in `decrease`. Here they
  // are 1 and then 3, so (1, 1) stays in the first and is dropped from the second. Its split value
  // is 1 + 9 - 16 / 2 = 2.
  EXPECT_EQ(in_use(up.increase), (Points{{0, 0}, {1, 1}, {4, 2}}));
  EXPECT_EQ(in_use(up.decrease), (Points{{0, 0}, {4, 2}}));
  EXPECT_DOUBLE_EQ(up.max_cost(), 2.0);

  GaussianFocusState down = feed({3.0, 1.0});
  EXPECT_EQ(in_use(down.increase), (Points{{0, 0}, {4, 2}}));
  EXPECT_EQ(in_use(down.decrease), (Points{{0, 0}, {3, 1}, {4, 2}}));
  EXPECT_DOUBLE_EQ(down.max_cost(), 2.0);

  GaussianFocusState flat;
  for (int i = 1; i <= 3; ++i) {
    flat.update(2.0);
    // Points on a straight line are dropped too, so equal values keep just the origin and the
    // newest point on both sides.
    EXPECT_EQ(in_use(flat.increase), (Points{{0, 0}, {2.0 * i, double(i)}}));
    EXPECT_EQ(in_use(flat.decrease), (Points{{0, 0}, {2.0 * i, double(i)}}));
    EXPECT_EQ(flat.max_cost(), 0.0);
  }
}

TEST(GaussianFocusState, StepStreamAttainsSplitAfterTwo) {
  GaussianFocusState st = feed({0, 0, 10, 10});
  EXPECT_DOUBLE_EQ(st.max_cost(), 100.0);
  // The points (0, 1) and (10, 3) lie on straight stretches and go; (0, 2), where the mean jumps,
  // is the only corner.
  EXPECT_EQ(in_use(st.increase), (Points{{0, 0}, {0, 2}, {20, 4}}));
}

// The source gives up its hull storage to the new state. `ref` gets the same observations without
// a move, so exact equality shows that the sums, counts and hulls all came across.
TEST(GaussianFocusState, MovedStateContinuesWhereSourceStopped) {
  GaussianFocusState src = feed({1, 4, 2});
  GaussianFocusState ref = feed({1, 4, 2});
  GaussianFocusState moved(std::move(src));
  EXPECT_TRUE(src.increase.hull.empty());
  EXPECT_TRUE(src.decrease.hull.empty());
  for (double x : {7.0, -1.0, 3.0}) {
    moved.update(x);
    ref.update(x);
  }
  EXPECT_EQ(moved.max_cost(), ref.max_cost());
  EXPECT_EQ(in_use(moved.increase), in_use(ref.increase));
  EXPECT_EQ(in_use(moved.decrease), in_use(ref.decrease));
}

TEST(GaussianFocusState, MaxCostEqualsBruteForceOnRandomStreams) {
  std::mt19937_64 rng(42);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int rep = 0; rep < 200; ++rep) {
    std::vector<double> xs;
    GaussianFocusState st;
    const int n = 1 + rep % 60;
    for (int i = 0; i < n; ++i) {
      xs.push_back(noise(rng) + (i > n / 2 ? 2.0 : 0.0));
      st.update(xs.back());
      // The allowance scales with the value itself, plus 1 so that it does not vanish when the
      // best split is worth about 0.
      EXPECT_NEAR(st.max_cost(), brute_max_split(xs), 1e-9 * (1 + brute_max_split(xs)));
    }
    // in-use counts strictly increase and the last point is (S, N)
    for (const auto* side : {&st.increase, &st.decrease}) {
      for (unsigned long long i = 1; i < side->size; ++i) {
        EXPECT_LT(side->hull[i - 1].count, side->hull[i].count);
      }
      EXPECT_EQ(side->hull[side->size - 1].count, side->count);
      EXPECT_EQ(side->hull[side->size - 1].sum, side->sum);
    }
  }
}

// For two values the only split is worth (4 - 1)^2 / 2 = 4.5. Equality passes. A single
// observation passes even -1e300, because there is nothing to judge.
TEST(GaussianMean, TwoObservationsPassExactlyUpToHalfSquaredDifference) {
  GaussianMean t;
  t.update(1.0);
  EXPECT_EQ(t.statistic(), 0.0);
  EXPECT_TRUE(t.passes(-1e300));  // no split point yet
  t.update(4.0);
  EXPECT_DOUBLE_EQ(t.statistic(), 4.5);
  EXPECT_TRUE(t.passes(4.5));
  EXPECT_FALSE(t.passes(4.49));
}

// On finite data, passes(gamma) must be exactly statistic() <= gamma: statistic() scans every
// hull entry for split points, passes only the interior ones, so a wrong bound shows here. The
// threshold is taken at the statistic and one ulp below it, at every prefix.
TEST(GaussianMean, PassesAgreesWithStatisticAtEveryPrefix) {
  std::mt19937_64 rng(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int stream = 0; stream < 40; ++stream) {
    GaussianMean t;
    // The streams cycle through jumps of 0, 1.5, 3 and 4.5 after 30 observations, so both flat and
    // clearly split data are covered.
    const double jump = (stream % 4) * 1.5;
    for (int k = 0; k < 60; ++k) {
      t.update(noise(rng) + (k >= 30 ? jump : 0.0));
      const double s = t.statistic();
      ASSERT_TRUE(t.passes(s)) << "stream " << stream << " length " << k + 1;
      // At a statistic of 0 there may be no interior split at all, and then a negative threshold
      // passes as well, so the step below is tried only for positive values.
      if (s > 0.0) {
        ASSERT_FALSE(t.passes(std::nextafter(s, -1.0)))
            << "stream " << stream << " length " << k + 1;
      }
    }
  }
}

TEST(GaussianMean, StepSegmentAndThresholds) {
  GaussianMean t;
  for (double x : {0.0, 0.0, 10.0, 10.0}) t.update(x);
  EXPECT_DOUBLE_EQ(t.statistic(), 100.0);
  EXPECT_TRUE(t.passes(100.0));
  EXPECT_FALSE(t.passes(99.9));
}

// Equal values leave no interior hull point, hence nothing that could exceed even -1. With {1, 2}
// there is a split worth 0.5, which does.
TEST(GaussianMean, EqualValuesPassEvenANegativeThreshold) {
  GaussianMean t;
  for (int i = 0; i < 5; ++i) t.update(3.0);
  EXPECT_TRUE(t.passes(-1.0));
  GaussianMean u;
  for (double x : {1.0, 2.0}) u.update(x);
  EXPECT_FALSE(u.passes(-1.0));
}

TEST(GaussianMean, NonFiniteSplitValueFailsPassesButNotStatistic) {
  GaussianMean t;
  const double big = std::numeric_limits<double>::max();
  // The squares of these sums overflow, so a split value comes out infinite or NaN. passes must
  // reject it even at the largest finite threshold.
  for (double x : {big, -big, big}) t.update(x);
  EXPECT_FALSE(t.passes(std::numeric_limits<double>::max()));
}

namespace {
// Neither stub overrides passes, so calls to it reach the default in TestBase with a statistic the
// test controls.
struct NanStatistic : TestBase {
  void update(double) override {}
  double statistic() const override { return std::nan(""); }
};
struct FixedStatistic : TestBase {
  double value;
  explicit FixedStatistic(double v) : value(v) {}
  void update(double) override {}
  double statistic() const override { return value; }
};
}  // namespace

TEST(TestBase, DefaultPassesNeedsAFiniteStatisticNotAboveGamma) {
  NanStatistic nan_test;
  EXPECT_FALSE(nan_test.passes(1e300));
  EXPECT_TRUE(FixedStatistic(2.0).passes(2.0));
  EXPECT_FALSE(FixedStatistic(2.0).passes(1.9));
  // Infinity is not above infinity, so only the demand for a finite statistic rejects this case.
  EXPECT_FALSE(FixedStatistic(std::numeric_limits<double>::infinity())
                   .passes(std::numeric_limits<double>::infinity()));
  // A comparison with NaN is false, and the default must turn that into a rejection.
  EXPECT_FALSE(FixedStatistic(1.0).passes(std::nan("")));
}

// Equal values whose sums round keep no split worth anything, at any threshold of 0 or more.
TEST(GaussianFocusState, EqualValuesHoldNoSplit) {
  // Repeated addition of such values is inexact: 0.1 + 0.1 + 0.1 is slightly more than 0.3 in
  // doubles. Points that should lie on one line can then be off by a rounding error, and this must
  // not show up as a small positive split value.
  for (double v : {0.1, 1.0 / 3.0, 3.14159e-5, 7e10 / 3.0, -0.7}) {
    changepoint::GaussianFocusState state;
    GaussianMean test;
    for (int i = 0; i < 37; ++i) {
      state.update(v);
      test.update(v);
      EXPECT_EQ(state.max_cost(), 0.0) << v << " after " << i + 1;
      EXPECT_TRUE(test.passes(0.0)) << v << " after " << i + 1;
    }
  }
}
