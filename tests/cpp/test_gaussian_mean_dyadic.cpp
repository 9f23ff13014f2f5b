#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qtm_dynamic_program.h"
#include "qtm_pruned_policy_dyadic.h"
#include "qtm_tables_equal.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean.h"
#include "segment_test_gaussian_mean_dyadic.h"

using namespace qtm_detail;

using qtm_detail::dyadic_band;
using qtm_detail::dyadic_band_count;

TEST(DyadicBands, CountIsFloorLog2AndAtLeastOne) {
  const unsigned long long want[] = {1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4};
  for (unsigned long long n = 1; n <= 16; ++n) EXPECT_EQ(dyadic_band_count(n), want[n - 1]) << n;
  EXPECT_EQ(dyadic_band_count(1000), 9u);
  EXPECT_EQ(dyadic_band_count(1ULL << 40), 40u);
  EXPECT_EQ(dyadic_band_count((1ULL << 40) - 1), 39u);
}

TEST(DyadicBands, LengthsOfASeriesOf1000) {
  struct Range {
    unsigned long long lo, hi, band;
  };
  // Band b holds lengths above 1000 / 2^(b+1) and up to 1000 / 2^b: 63 is above 62.5, so it is in
  // band 3. The last band also takes what is shorter, so length 1 stays in band 8 of 9.
  const Range ranges[] = {{501, 1000, 0}, {251, 500, 1}, {126, 250, 2}, {63, 125, 3}, {32, 62, 4},
                          {16, 31, 5},    {8, 15, 6},    {4, 7, 7},     {1, 3, 8}};
  for (Range r : ranges) {
    for (unsigned long long m = r.lo; m <= r.hi; ++m) {
      EXPECT_EQ(dyadic_band(m, 1000, 9), r.band) << m;
    }
  }
  for (unsigned long long m = 1; m <= 3; ++m) EXPECT_EQ(dyadic_band(m, 3, 1), 0u);
}

TEST(GaussianMeanDyadic, JudgesEachLengthAgainstItsBand) {
  // n = 8: lengths 1..2 in band 2, 3..4 in band 1, 5..8 in band 0
  GaussianMeanDyadic test({30.0, 20.0, 10.0}, 8);
  const double want[] = {10, 10, 20, 20, 30, 30, 30, 30};
  const std::vector<double> x = {0, 5, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    test.update(x[i]);
    EXPECT_EQ(test.count, static_cast<unsigned long long>(i + 1));
    // The threshold follows the current count, so it changes as the segment grows from length 2 to
    // 3 and from 4 to 5.
    EXPECT_EQ(test.threshold(), want[i]) << i;
  }
  GaussianMeanDyadic pair({30.0, 20.0, 12.5}, 8);
  pair.update(0);
  pair.update(5);  // gain 12.5, the band-2 value: equality passes
  EXPECT_TRUE(pair.passes(0.0));
  GaussianMeanDyadic tight({30.0, 20.0, 12.4}, 8);
  tight.update(0);
  tight.update(5);
  EXPECT_FALSE(tight.passes(1e9));  // the threshold given to passes plays no part
  EXPECT_DOUBLE_EQ(tight.statistic(), 12.5);
}

TEST(GaussianMeanDyadic, EqualBandsReproduceThePlainTestUnderBoth) {
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int rep = 0; rep < 20; ++rep) {
    const unsigned long long n = 5 + rep * 7;
    std::vector<double> x(n);
    for (unsigned long long i = 0; i < n; ++i) x[i] = noise(rng) + (i > n / 3 ? 2.5 : 0.0);
    const qtm_detail::SegmentCost cost(x, 0, 0.0);
    const double gamma = 3.0 + rep % 4;
    // With the same value in each band the length no longer matters, so segmentations must match
    // the plain test exactly.
    std::vector<double> bands(dyadic_band_count(n), gamma);
    unsigned long long len = n;
    // The 0.0 in the threshold's place has no effect on the dyadic test; its thresholds come from
    // bands, with len as the series length.
    const auto dyadic = qtm_detail::qtm_run<GaussianMeanDyadic>(x, 0.0, qtm_detail::QtmRule::kBoth,
                                                                cost, bands, len);
    const auto plain =
        qtm_detail::qtm_run<GaussianMean>(x, gamma, qtm_detail::QtmRule::kBoth, cost);
    EXPECT_EQ(dyadic.last_starts, plain.last_starts) << n;
    EXPECT_EQ(dyadic.segment_counts, plain.segment_counts) << n;
    EXPECT_EQ(dyadic.nb, plain.nb) << n;
  }
}

namespace {

// A series of one of five shapes: change-free, a few large shifts, a shift every 40, rounded to
// whole numbers (ties), and tiny values far from zero.
std::vector<double> dyadic_series(std::mt19937& rng, unsigned long long n, int shape) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(n);
  double level = 0.0;
  for (unsigned long long i = 0; i < n; ++i) {
    if (shape == 1 && i % (n / 3 + 1) == n / 3) level += 3.0 * noise(rng);
    if (shape == 2 && i % 40 == 0) level = 3.0 * noise(rng);
    double v = level + noise(rng);
    if (shape == 3) v = std::round(2.0 * v);
    if (shape == 4) v = 1e6 + 1e-7 * v;
    x[i] = v;
  }
  return x;
}

}  // namespace

// The pruned program computes the candidate program's tables bit for bit, band thresholds drawn
// around the split gains of each shape; a large rounding allowance hands every decision near a
// threshold to the literal test objects, which must agree as well.
TEST(PrunedDyadicProgram, TablesAreTheCandidateProgramsOnRandomSeries) {
  std::mt19937 rng(37);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  qtm_detail::PrunedStages seen;
  for (int i = 0; i < 300; ++i) {
    const int shape = i % 5;
    const unsigned long long n = random_length(rng, i);
    std::vector<double> x = dyadic_series(rng, n, shape);
    const double scale = shape == 4 ? 1e-14 : 1.0;
    std::vector<double> bands(dyadic_band_count(n));
    for (double& g : bands) g = scale * (0.5 + 14.0 * unit(rng));
    if (i % 7 == 0) std::fill(bands.begin(), bands.end(), bands[0]);
    const qtm_detail::SegmentCost cost(x, 0, 0.0);
    unsigned long long len = n;
    const auto want = qtm_detail::qtm_run<GaussianMeanDyadic>(x, 0.0, qtm_detail::QtmRule::kBoth,
                                                              cost, bands, len);
    for (double allowance : {1.0, 1e6}) {
      qtm_detail::PrunedDyadicProgram program(x, bands, cost, allowance);
      expect_same_tables(
          program.run(1), want,
          "series " + std::to_string(i) + ", allowance " + std::to_string(allowance));
      seen.groups += program.stages().groups;
      seen.exact += program.stages().exact;
      seen.literal += program.stages().literal;
    }
  }
  // every stage decided some candidates
  EXPECT_GT(seen.groups, 0u);
  EXPECT_GT(seen.exact, 0u);
  EXPECT_GT(seen.literal, 0u);
}
