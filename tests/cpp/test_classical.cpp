/*
 * Compares fast routines for the classical change-in-mean recursion with slower ones that must
 * give the same result. The first test sets a block-wise scan over candidate origins against a
 * plain loop, down to the value stored for each candidate. The second runs pruned and unpruned
 * partitioning on one series and requires identical tables. Results are compared with ==, so even
 * a reordered sum can count as a difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "classical.h"

using qtm_detail::Choice;
using qtm_detail::Origins;
using qtm_detail::SegmentEnd;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// The candidate values one at a time, with the running strict minimum from +inf.
Choice scalar_scan(const Origins& o, const SegmentEnd& e, double beta, std::vector<double>& v) {
  // An index equal to o.size means that nothing was chosen: NaN and +inf both fail the strict
  // comparison below, and among equal values the earliest index stays.
  Choice best{kInf, o.size};
  for (std::size_t i = 0; i < o.size; ++i) {
    const double d = e.sum - o.sum[i];
    v[i] = ((e.sum_sq - o.sum_sq[i]) + o.cost[i]) - d * d / (e.position - o.position[i]) + beta;
    if (v[i] < best.value) best = Choice{v[i], i};
  }
  return best;
}

}  // namespace

// Costs drawn from a few values make exact ties within and across blocks; NaN and +inf costs
// must never be chosen.
TEST(ClassicalOrigins, BlockedScanMatchesOneAtATime) {
  std::mt19937 gen(5);
  const double pool[] = {0.0, 1.0, 2.0, kInf, std::nan("")};
  std::uniform_int_distribution<int> pick(0, 4);
  for (std::size_t m = 0; m <= 300; m += (m < 20 ? 1 : 37)) {
    for (int rep = 0; rep < 20; ++rep) {
      std::vector<double> pos(m), sum(m, 0.0), sum_sq(m, 0.0), cost(m);
      for (std::size_t i = 0; i < m; ++i) {
        pos[i] = static_cast<double>(i);
        cost[i] = pool[rep % 2 == 0 ? pick(gen) % 3 : pick(gen)];
      }
      const Origins o{pos.data(), sum.data(), sum_sq.data(), cost.data(), m};
      // With all sums zero a value is just the cost plus 0.5, so equal costs tie exactly; the end
      // position m keeps every divisor at least 1.
      const SegmentEnd e{static_cast<double>(m), 0.0, 0.0};
      std::vector<double> want_v(m + 1), got_v(m + 1);
      const Choice want = scalar_scan(o, e, 0.5, want_v);
      const Choice got = qtm_detail::offer_origins(o, e, 0.5, got_v.data());
      ASSERT_EQ(got.index, want.index) << "m = " << m << ", rep = " << rep;
      if (want.index < m) {
        ASSERT_EQ(got.value, want.value);
      }
      for (std::size_t i = 0; i < m; ++i) {
        ASSERT_TRUE(got_v[i] == want_v[i] || (std::isnan(got_v[i]) && std::isnan(want_v[i])));
      }
    }
  }
}

TEST(ClassicalPelt, SameTablesAsOptimalPartitioningOnALongSeries) {
  std::mt19937 gen(6);
  std::normal_distribution<double> noise;
  std::vector<double> x(3000);
  // The mean cycles through 0, 1 and 2 in runs of 250 observations.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = noise(gen) + static_cast<double>(i / 250 % 3);
  for (double beta : {0.0, 2.0 * std::log(3000.0), 500.0}) {
    const auto op = qtm_detail::optimal_partitioning(x, beta);
    const auto pelt = qtm_detail::pelt(x, beta);
    EXPECT_EQ(op.last, pelt.last) << "beta = " << beta;
    EXPECT_EQ(op.cost, pelt.cost) << "beta = " << beta;
  }
}
