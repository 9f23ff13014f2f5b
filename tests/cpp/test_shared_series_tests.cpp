#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "copying_segment_tests.h"
#include "qtm_dynamic_program.h"
#include "range_order_statistics.h"
#include "segment_cost.h"
#include "segment_test_ar1.h"
#include "segment_test_gaussian_mean_variants.h"
#include "segment_test_quantile.h"
#include "segment_test_rank.h"
#include "series_view.h"

using namespace qtm_detail;

namespace {

using qtm_detail::QtmTables;

// Every table bit for bit, the costs compared as bit patterns.
void expect_identical(QtmTables const& got, QtmTables const& want, std::string const& what) {
  // A size mismatch must return from this helper here, because the comparison below reads as many
  // bytes from both tables as the wanted one holds.
  ASSERT_EQ(got.cost_table.size(), want.cost_table.size()) << what;
  // Comparing bytes is stricter than == on doubles: it tells 0.0 from -0.0 and notices a
  // difference in the last bit.
  EXPECT_EQ(0, std::memcmp(got.cost_table.data(), want.cost_table.data(),
                           want.cost_table.size() * sizeof(double)))
      << what;
  EXPECT_EQ(got.segment_counts, want.segment_counts) << what;
  EXPECT_EQ(got.last_starts, want.last_starts) << what;
  EXPECT_EQ(got.nb, want.nb) << what;
  EXPECT_EQ(got.last_index_set, want.last_index_set) << what;
}

// Series with changes, ties, outliers and an offset, of lengths 1 to 140.
std::vector<double> random_series(std::mt19937_64& rng, int rep) {
  // The first twelve repetitions give the lengths 1 to 12, where windows and splits are scarce;
  // later ones draw from 20 to 140.
  const std::size_t n = rep < 12 ? static_cast<std::size_t>(rep + 1) : 20 + rng() % 121;
  std::normal_distribution<double> noise;
  std::vector<double> x(n);
  const double jump = 3.0 * noise(rng);
  for (std::size_t i = 0; i < n; ++i) x[i] = noise(rng) + (i >= n / 2 ? jump : 0.0);
  switch (rep % 4) {
    case 1:
      // Rounds to multiples of one half, so 0.3 becomes 0.5. Small negative values such as -0.2
      // become -0.0, so ties between the two zeros can occur as well.
      for (double& v : x) v = std::round(2.0 * v) / 2.0;  // many ties
      break;
    case 2:
      for (double& v : x) v = std::round(v);
      x[rng() % n] = 40.0;  // an outlier among ties
      break;
    case 3:
      for (double& v : x) v += 1e6;  // a large offset
      break;
    default:
      break;
  }
  return x;
}

// Runs the copying test and the shared-series test under one rule and expects the same tables.
template <class Copying, class Shared, class... Args>
void expect_same_program(std::vector<double> const& x, double gamma, std::string const& rule,
                         std::string const& what, Args... args) {
  // Both runs share this cost, so a difference in the tables has to come from the decisions of the
  // tests. The extra arguments are passed on without being moved, since the second run needs them
  // intact.
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  const QtmTables want =
      qtm_detail::qtm_run<Copying>(x, gamma, qtm_detail::qtm_rule(rule), cost, args...);
  const QtmTables got =
      qtm_detail::qtm_run<Shared>(x, gamma, qtm_detail::qtm_rule(rule), cost, args...);
  expect_identical(got, want,
                   what + " rule " + rule + " n " + std::to_string(x.size()) + " gamma " +
                       std::to_string(gamma));
}

}  // namespace

// The tests reading the shared series decide exactly as the tests that copied their segment:
// every rule, thresholds from accepting almost nothing to accepting almost everything.
TEST(SharedSeriesTests, TablesMatchTheCopyingTestsUnderEveryRule) {
  std::mt19937_64 rng(17);
  for (int rep = 0; rep < 60; ++rep) {
    const std::vector<double> x = random_series(rng, rep);
    const unsigned long long n = x.size();
    for (std::string const rule : {"both", "right", "none"}) {
      for (double g : {-0.5, 0.7, 2.0}) {
        expect_same_program<copying::GaussianMeanMSL, GaussianMeanMSL>(x, g, rule, "msl", 1.3);
        expect_same_program<copying::GaussianMeanMSFamily, GaussianMeanMSFamily>(
            x, g, rule, "ms family", 1.3, n, 1.0, 0.5);
        expect_same_program<copying::GaussianMeanMSFamily, GaussianMeanMSFamily>(
            x, g, rule, "ms family, beta < 0", 0.8, n, -1.0, 0.0);
        expect_same_program<copying::GaussianMeanMosumAdaptive, GaussianMeanMosumAdaptive>(
            x, g, rule, "mosum adaptive", 1.3);
      }
      for (double g : {1.0, 6.0, 15.0}) {
        expect_same_program<copying::GaussianMeanRMin, GaussianMeanRMin>(x, g, rule, "rmin", 1.3,
                                                                         1ULL, 0.0);
        expect_same_program<copying::GaussianMeanRMin, GaussianMeanRMin>(x, g, rule, "rmin 3, 0.2",
                                                                         1.3, 3ULL, 0.2);
        expect_same_program<copying::GaussianMeanMosum, GaussianMeanMosum>(x, g, rule, "mosum",
                                                                           1.3);
        // The shift turns the thresholds 1, 6 and 15 into -4, 1 and 10, so this test also meets a
        // negative one.
        expect_same_program<copying::GaussianMeanMosumSqrt, GaussianMeanMosumSqrt>(
            x, g - 5.0, rule, "mosum sqrt", 1.3, 0.01);
        expect_same_program<copying::MedianMoodCost, MedianMoodCost>(x, g, rule, "mood");
        for (bool profile : {false, true}) {
          expect_same_program<copying::AR1ExactMeanChange, AR1ExactMeanChange>(
              x, 2.0 * g, rule, profile ? "ar1 profiled" : "ar1", 0.4, 1.3, profile);
        }
      }
      for (double g : {0.3, 1.5, 4.0}) {
        // The level sets which order statistics are subtracted: for the values 1 to 5, level 0.25
        // takes 4 - 2 = 2, while at 0.5 both quantiles are the same value and the spread is 0.
        expect_same_program<copying::QuantileCostExact, QuantileCostExact>(x, g, rule, "quantile",
                                                                           0.25);
        expect_same_program<copying::QuantileCostExact, QuantileCostExact>(x, g, rule, "median",
                                                                           0.5);
      }
    }
  }
}

// k-th smallest of every stretch against a sorted copy, on values with many ties and both zeros.
TEST(RangeOrderStatistics, AgreesWithSortingEveryStretch) {
  std::mt19937_64 rng(5);
  // The sizes include 63, 64 and 65 to cover both sides of a power of two, and 130 to go just past
  // twice 64.
  for (std::size_t n : {1, 2, 3, 63, 64, 65, 130}) {
    std::uniform_int_distribution<int> draw(-3, 3);
    std::vector<double> x(n);
    // Values come from a grid of seven, -1.5 to 1.5 in steps of 0.5, so longer series must repeat
    // them. A first draw of 0 picks a signed zero; otherwise a second draw sets the value.
    for (double& v : x) v = draw(rng) == 0 ? (rng() % 2 ? 0.0 : -0.0) : 0.5 * draw(rng);
    const qtm_detail::RangeOrderStatistics order(x);
    ASSERT_EQ(order.size(), n);
    for (std::size_t from = 0; from < n; ++from) {
      // Stretches are half-open and start at one element, so an empty one, which has no k-th
      // smallest, is never asked for.
      for (std::size_t to = from + 1; to <= n; ++to) {
        std::vector<double> part(x.begin() + from, x.begin() + to);
        std::sort(part.begin(), part.end());
        for (std::size_t k = 0; k < part.size(); ++k) {
          // Here == is the right comparison: the two zeros count as equal, so either may be
          // returned for a rank they share.
          ASSERT_EQ(order.kth_smallest(from, to, k), part[k])
              << "n " << n << " [" << from << ", " << to << ") k " << k;
        }
      }
    }
  }
}

// The prefix sums rebuilt from the view are those a test summing as it is fed would hold.
TEST(SeriesView, PrefixSumsAreThoseOfAnOrderedRunningSum) {
  std::mt19937_64 rng(8);
  std::normal_distribution<double> noise;
  std::vector<double> x(300);
  // A large level with tiny noise exposes rounding: near 1e8 doubles are about 1.5e-8 apart, but
  // near 3e10, the plain sum of all 300 values, about 4e-6.
  for (double& v : x) v = 1e8 + noise(rng) * 1e-3;
  const qtm_detail::SeriesView view(x);
  for (std::size_t start : {0, 7, 150}) {
    const std::size_t count = x.size() - start;
    std::vector<double> running{0.0};
    // Subtracting the first value before adding keeps the sums small. The additions must run in
    // this order, since another grouping could round differently and fail the bitwise comparison.
    for (std::size_t i = 0; i < count; ++i)
      running.push_back(running.back() + (x[start + i] - x[start]));
    const std::vector<double>& rebuilt = view.prefix_sums(start, count, x[start]);
    ASSERT_EQ(rebuilt.size(), count + 1);
    EXPECT_EQ(0, std::memcmp(rebuilt.data(), running.data(), running.size() * sizeof(double)));
  }
}
