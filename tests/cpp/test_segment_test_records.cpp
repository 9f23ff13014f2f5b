#include <gtest/gtest.h>

#include <random>
#include <type_traits>
#include <vector>

#include "segment_test_ar1.h"
#include "segment_test_gamma.h"
#include "segment_test_gaussian_mean.h"
#include "segment_test_gaussian_mean_dyadic.h"
#include "segment_test_gaussian_mean_variants.h"
#include "segment_test_quantile.h"
#include "segment_test_rank.h"
#include "segment_test_variance_cost.h"

using namespace qtm_detail;

namespace {

// The programs hold their tests by value and only ever move them; the copies are deleted once, in
// TestBase, instead of in every class.
template <class... T>
constexpr bool all_move_only() {
  return ((!std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T> &&
           std::is_move_constructible_v<T> && std::is_move_assignable_v<T>)&&...);
}

static_assert(
    all_move_only<AR1ExactMeanChange, AR1FocusMeanChange, GammaRate, GaussianVariance, GaussianMean,
                  GaussianMeanDyadic, GaussianMeanMSL, GaussianMeanMSFamily, GaussianMeanRMin,
                  GaussianMeanFocusLIL, GaussianMeanLengthOnly, GaussianMeanBothCalibrated,
                  GaussianMeanMosum, GaussianMeanMosumAdaptive, GaussianMeanMosumSqrt, QuantileCost,
                  QuantileCostExact, VarianceCost, WilcoxonCost, MedianMoodCost>(),
    "segment tests are move-only");

// A moved test carries its state: in a vector that reallocates, and through move assignment,
// which releases the state it replaces. The AR(1) FOCuS test owns a state handle and moves it by
// hand; the others move by default.
TEST(SegmentTestRecords, MovesKeepTheirState) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(200);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = noise(rng) + (i >= 120 ? 1.5 : 0.0);

  std::vector<AR1FocusMeanChange> held;
  std::vector<double> statistics;
  for (std::size_t s = 0; s < 40; ++s) {
    AR1FocusMeanChange test(0.4, 1.0);
    for (std::size_t i = s; i < x.size(); ++i) test.update(x[i]);
    statistics.push_back(test.statistic());
    held.push_back(std::move(test));  // reallocates now and then
  }
  for (std::size_t s = 0; s < held.size(); ++s) {
    EXPECT_EQ(held[s].statistic(), statistics[s]) << "start " << s;
  }
  AR1FocusMeanChange assigned(0.4, 1.0);
  assigned.update(x[0]);
  assigned = std::move(held.back());
  EXPECT_EQ(assigned.statistic(), statistics.back());
  EXPECT_EQ(assigned.count, x.size() - 39);
  assigned.update(x[0]);  // the moved state is still live
  EXPECT_EQ(assigned.count, x.size() - 38);
  EXPECT_GE(assigned.statistic(), 0.0);
}

}  // namespace
