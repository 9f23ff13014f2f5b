#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "fed_segment_test.h"
#include "segment_test_gaussian_mean_variants.h"

using namespace qtm_detail;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<double> steps(std::initializer_list<std::pair<int, double>> runs) {
  std::vector<double> xs;
  for (auto const& r : runs) xs.insert(xs.end(), r.first, r.second);
  return xs;
}

// C_i = (i (n - i) / n) (left mean - right mean)^2, from plain means.
double brute_cusum(const std::vector<double>& xs, std::size_t i) {
  const std::size_t n = xs.size();
  double left = 0.0, right = 0.0;
  for (std::size_t j = 0; j < n; ++j) (j < i ? left : right) += xs[j];
  const double d = left / i - right / (n - i);
  return static_cast<double>(i) * static_cast<double>(n - i) / n * d * d;
}

double brute_max_cusum(const std::vector<double>& xs, std::size_t from, std::size_t to) {
  double best = -kInf;
  for (std::size_t i = from; i <= to; ++i) best = std::max(best, brute_cusum(xs, i));
  return best;
}

// A segment of n noisy observations with a jump of `jump` after a random split.
std::vector<double> random_segment(std::mt19937& rng, std::size_t n, double jump) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<std::size_t> at(1, n - 1);
  const std::size_t split = at(rng);
  std::vector<double> xs(n);
  for (std::size_t j = 0; j < n; ++j) xs[j] = noise(rng) + (j >= split ? jump : 0.0);
  return xs;
}

}  // namespace

// The first stage of a scanning test must accept only what the scan accepts, and `passes` must
// be the scan's decision away from rounding of gamma.
template <class Test>
void expect_quick_stage_sound(const Test& t, const char* what) {
  const double stat = t.statistic();
  for (double offset : {-3.0, -1.0, -1e-6, 1e-6, 0.3, 1.0, 5.0, 50.0}) {
    const double gamma = stat + offset;
    if (t.accepts_without_scan(gamma)) {
      EXPECT_GE(gamma, stat) << what << " offset " << offset;
    }
    EXPECT_EQ(t.passes(gamma), gamma >= stat) << what << " offset " << offset;
  }
}

TEST(GaussianMeanVariants, QuickStageNeverAcceptsWhatTheScanRejects) {
  std::mt19937 rng(42);
  for (std::size_t n : {2, 3, 4, 7, 10, 25, 60}) {
    for (double jump : {0.0, 1.0, 4.0}) {
      const auto xs = random_segment(rng, n, jump);
      expect_quick_stage_sound(fed<GaussianMeanMSL>(xs, 2.0), "msl");
      expect_quick_stage_sound(fed<GaussianMeanMSFamily>(xs, 2.0, 80, 1.0, 0.5), "refined");
      expect_quick_stage_sound(fed<GaussianMeanMSFamily>(xs, 2.0, 80, -1.0, 0.0), "beta < 0");
      expect_quick_stage_sound(fed<GaussianMeanRMin>(xs, 0.5, 1, 0.0), "rmin 1");
      expect_quick_stage_sound(fed<GaussianMeanRMin>(xs, 0.5, 2, 0.2), "rmin 2, 0.2");
    }
  }
}

// gamma above the bound by more than the tolerance: accepted without a scan; between the
// statistic and the bound: accepted by the scan; below the statistic: rejected by the scan.
TEST(GaussianMeanVariants, QuickBoundRegimes) {
  // the largest CUSUM sits at split 3 of 12, away from the middle, so statistic < bound
  const auto xs = steps({{3, 0.0}, {9, 2.0}});
  const double sigma2 = 1.5, sigma = std::sqrt(sigma2);
  const double cusum = std::sqrt(brute_max_cusum(xs, 1, 11)) / sigma;
  const double msl_bound = cusum - std::sqrt(2.0 * (std::log(12.0 / 6.0) + 1.0));
  const double rmin_bound = brute_max_cusum(xs, 1, 11) / sigma2;
  auto msl = fed<GaussianMeanMSL>(xs, sigma2);
  auto rmin = fed<GaussianMeanRMin>(xs, sigma2, 4, 0.0);  // split 3 is excluded
  ASSERT_LT(msl.statistic(), msl_bound - 1e-3);
  ASSERT_LT(rmin.statistic(), rmin_bound - 1e-3);
  for (double margin : {1e-9, 1e-3}) {
    EXPECT_TRUE(msl.accepts_without_scan(msl_bound + margin));
    EXPECT_TRUE(rmin.accepts_without_scan(rmin_bound + margin));
  }
  const double msl_mid = 0.5 * (msl.statistic() + msl_bound);
  const double rmin_mid = 0.5 * (rmin.statistic() + rmin_bound);
  EXPECT_FALSE(msl.accepts_without_scan(msl_mid));
  EXPECT_TRUE(msl.passes(msl_mid));
  EXPECT_FALSE(rmin.accepts_without_scan(rmin_mid));
  EXPECT_TRUE(rmin.passes(rmin_mid));
  EXPECT_FALSE(msl.passes(msl.statistic() - 1e-9));
  EXPECT_FALSE(rmin.passes(rmin.statistic() - 1e-9));
  EXPECT_TRUE(msl.passes(msl.statistic()));
  EXPECT_TRUE(rmin.passes(rmin.statistic()));
}

TEST(GaussianMeanVariants, TwoObservationScansUseTheSingleSplit) {
  const double sigma2 = 4.0;
  const double want =
      std::fabs(1.0 - 6.0) * std::sqrt(0.5) / 2.0 - std::sqrt(2.0 * (std::log(2.0) + 1.0));
  EXPECT_DOUBLE_EQ(fed<GaussianMeanMSL>({1.0, 6.0}, sigma2).statistic(), want);
  EXPECT_DOUBLE_EQ(fed<GaussianMeanMSFamily>({1.0, 6.0}, sigma2, 2, 1.0, 0.5).statistic(), want);
  EXPECT_EQ(fresh_over<GaussianMeanMSL>({}, sigma2).statistic(), -kInf);
  EXPECT_EQ(fed<GaussianMeanMSL>({5.0}, sigma2).statistic(), -kInf);
}

TEST(GaussianMeanVariants, RefinedPenaltyMatchesMslOnTheWholeSeries) {
  std::mt19937 rng(7);
  const auto xs = random_segment(rng, 30, 1.5);
  const double msl = fed<GaussianMeanMSL>(xs, 1.3).statistic();
  EXPECT_EQ(fed<GaussianMeanMSFamily>(xs, 1.3, 30, 1.0, 0.5).statistic(), msl);
  EXPECT_EQ(fed<GaussianMeanMSFamily>(xs, 1.3, 500, 1.0, 0.0).statistic(), msl);
  // a longer series adds nu ln(N/n) to every penalty
  EXPECT_LT(fed<GaussianMeanMSFamily>(xs, 1.3, 500, 1.0, 0.5).statistic(), msl);
}

TEST(GaussianMeanVariants, RMinSideLengthAndScannedSplits) {
  const auto t = fresh_over<GaussianMeanRMin>({}, 1.0, 3, 0.1);
  EXPECT_EQ(t.min_side(50), 5u);  // max(ceil(5.0), 3)
  EXPECT_EQ(t.min_side(5), 3u);   // max(ceil(0.5), 3)
  EXPECT_EQ(fresh_over<GaussianMeanRMin>({}, 1.0, 3, 0.0).min_side(1000), 3u);
  EXPECT_EQ(fresh_over<GaussianMeanRMin>({}, 1.0, 0, 0.0).r_min, 1u);

  // a jump after 4 of 50 observations: the best split (4) lies outside 5..45
  std::mt19937 rng(3);
  auto xs = random_segment(rng, 50, 0.0);
  for (int j = 0; j < 4; ++j) xs[j] += 6.0;
  auto r = fed<GaussianMeanRMin>(xs, 2.0, 3, 0.1);
  EXPECT_NEAR(r.statistic(), brute_max_cusum(xs, 5, 45) / 2.0, 1e-10);
  EXPECT_LT(r.statistic(), brute_max_cusum(xs, 1, 49) / 2.0);

  // five observations need m = 3 on both sides: nothing to test, whatever the jump
  auto short_one = fed<GaussianMeanRMin>({0.0, 0.0, 50.0, 50.0, 50.0}, 1.0, 3, 0.1);
  EXPECT_EQ(short_one.statistic(), -kInf);
  EXPECT_TRUE(short_one.passes(-1e6));
  auto six = fed<GaussianMeanRMin>({0.0, 0.0, 0.0, 50.0, 50.0, 50.0}, 1.0, 3, 0.1);
  EXPECT_DOUBLE_EQ(six.statistic(), 1.5 * 2500.0);
  EXPECT_FALSE(six.passes(100.0));

  std::mt19937 rng2(9);
  const auto ys = random_segment(rng2, 20, 2.0);
  EXPECT_EQ(fed<GaussianMeanRMin>(ys, 1.0, 0, 0.0).statistic(),
            fed<GaussianMeanRMin>(ys, 1.0, 1, 0.0).statistic());
}

TEST(GaussianMeanVariants, FocusLilCorrection) {
  struct Case {
    std::vector<double> xs;
    double max_cusum;  // C at the step, by hand
    double l;
  };
  const Case cases[] = {
      {{0.0, 2.0}, 2.0, 1.0},                    // f = 1, g = 2: L = max(1, 1)
      {steps({{5, 0.0}, {5, 1.0}}), 2.5, 3.0},   // f = 3, g = 4: L = max(2.5, 3)
      {steps({{8, 0.0}, {8, 2.0}}), 16.0, 4.0},  // f = g = 4
  };
  for (const Case& c : cases) {
    for (double sigma2 : {1.0, 2.5}) {
      const double stat = fed<GaussianMeanFocusLIL>(c.xs, sigma2).statistic();
      EXPECT_NEAR(stat, c.max_cusum / sigma2 - 8.0 * std::log1p(std::log(c.l)), 1e-12)
          << "n = " << c.xs.size();
    }
  }
  // the correction at n = 10 is about 5.93
  EXPECT_NEAR(2.5 - fed<GaussianMeanFocusLIL>(cases[1].xs, 1.0).statistic(), 5.93, 0.005);
  EXPECT_TRUE(fed<GaussianMeanFocusLIL>({7.0}, 1.0).passes(-1e6));
}

TEST(GaussianMeanVariants, CalibratedCurveStartsAtTenObservations) {
  const double a = GaussianMeanBothCalibrated::kDefaultA;
  const double b = GaussianMeanBothCalibrated::kDefaultB;
  const double c = GaussianMeanBothCalibrated::kDefaultC;
  auto nine = fed<GaussianMeanBothCalibrated>(steps({{4, 0.0}, {5, 100.0}}), 1.0, a, b, c);
  EXPECT_EQ(nine.statistic(), -kInf);
  EXPECT_TRUE(nine.passes(-1e6));
  // n = 10 with the defaults: M / sigma2 - about 14.0
  auto ten = fed<GaussianMeanBothCalibrated>(steps({{5, 0.0}, {5, 4.0}}), 2.0, a, b, c);
  EXPECT_NEAR(40.0 / 2.0 - ten.statistic(), 14.0, 0.05);
  EXPECT_TRUE(ten.passes(ten.statistic()));
  EXPECT_FALSE(ten.passes(ten.statistic() - 1e-9));
}

TEST(GaussianMeanVariants, LengthOnlyThreshold) {
  const auto xs = steps({{5, 0.0}, {5, 1.0}});  // M = 2.5
  auto t = fed<GaussianMeanLengthOnly>(xs, 0.5, 10.0);
  EXPECT_DOUBLE_EQ(t.statistic(), 5.0);
  const double q = 2.0;  // 2 ln(e N / n) with N = n
  const double edge = std::sqrt(5.0) - std::sqrt(q);
  EXPECT_TRUE(t.passes(edge + 1e-9));
  EXPECT_FALSE(t.passes(edge - 1e-9));
  // below -sqrt(q) the squared threshold would grow again; nothing passes there
  EXPECT_FALSE(t.passes(-10.0));
  EXPECT_FALSE(fed<GaussianMeanLengthOnly>(std::vector<double>(10, 3.0), 0.5, 10.0).passes(-10.0));
  // a segment longer than e N makes 2 ln(e N / n) negative
  EXPECT_FALSE(fed<GaussianMeanLengthOnly>({1.0, 1.0, 1.0}, 0.5, 1.0).passes(1e6));
}

TEST(GaussianMeanVariants, MosumMiddleSplit) {
  const auto jump19 = steps({{9, 0.0}, {10, 100.0}});
  EXPECT_TRUE(fed<GaussianMeanMosum>(jump19, 1.0).passes(0.0));
  EXPECT_TRUE(fed<GaussianMeanMosumAdaptive>(jump19, 1.0).passes(-1e6));
  const auto xs = steps({{10, 0.0}, {10, 1.0}});  // C_10 = 5
  EXPECT_DOUBLE_EQ(fed<GaussianMeanMosum>(xs, 2.0).statistic(), 2.5);
  // only the middle split counts: equal halves hide two jumps
  EXPECT_DOUBLE_EQ(fed<GaussianMeanMosum>(steps({{5, 0.0}, {10, 5.0}, {5, 0.0}}), 1.0).statistic(),
                   0.0);

  auto adaptive = fed<GaussianMeanMosumAdaptive>(xs, 1.0);  // q = 2 at n = 20
  const double edge = std::sqrt(5.0) - std::sqrt(2.0);
  EXPECT_TRUE(adaptive.passes(edge + 1e-9));
  EXPECT_FALSE(adaptive.passes(edge - 1e-9));
  EXPECT_FALSE(adaptive.passes(-10.0));
}

TEST(GaussianMeanVariants, MosumSqrtBandwidthAndCriticalValue) {
  EXPECT_EQ(fed<GaussianMeanMosumSqrt>({0.0, 0.0, 90.0}, 1.0).statistic(), -kInf);  // w = 2 > n/2
  EXPECT_TRUE(fed<GaussianMeanMosumSqrt>({0.0, 0.0, 90.0}, 1.0).passes(-1e6));
  EXPECT_GT(fed<GaussianMeanMosumSqrt>({0.0, 0.0, 90.0, 90.0}, 1.0).statistic(), 100.0);

  // n = 16: w = 4, positions 4..12; a step after 12 gives V_12 = 4 / sqrt(8), V = 2. The critical
  // value depends on n only, so it cancels against a flat series of the same length.
  const double step = fed<GaussianMeanMosumSqrt>(steps({{12, 0.0}, {4, 1.0}}), 1.0).statistic();
  const double flat = fed<GaussianMeanMosumSqrt>(std::vector<double>(16, 0.0), 1.0).statistic();
  EXPECT_NEAR(step - flat, 2.0, 1e-12);
  const double scaled = fed<GaussianMeanMosumSqrt>(steps({{12, 0.0}, {4, 1.0}}), 4.0).statistic();
  EXPECT_NEAR(scaled - flat, 0.5, 1e-12);

  // n = 100: w = 10 and c is about 4.73
  const double flat100 = fed<GaussianMeanMosumSqrt>(std::vector<double>(100, 3.0), 1.0).statistic();
  EXPECT_NEAR(std::sqrt(-flat100), 4.73, 0.005);
}
