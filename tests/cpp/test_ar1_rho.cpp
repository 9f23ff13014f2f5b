#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ar1_rho.h"

namespace {

std::vector<double> ar1(unsigned long long n, double rho, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(n);
  double prev = 0.0;
  for (auto& v : x) v = prev = rho * prev + noise(rng);
  return x;
}

std::string message_of(std::vector<double> const& x) {
  try {
    qtm_detail::robust_ar1_rho(x);
  } catch (std::runtime_error const& e) {
    return e.what();
  }
  return "";
}

}  // namespace

// Long AR(1) series: the estimate lies near the coefficient, and rounding the data to one
// decimal hardly moves it (the medians of the differences fall on the decimal lattice, whose
// differences binary holds only up to rounding; the trimmed means then take over).
TEST(RobustAr1Rho, EstimatesTheCoefficientOnRawAndDecimalSeries) {
  for (double rho : {-0.6, 0.0, 0.5, 0.8, 0.95}) {
    const std::vector<double> x = ar1(40000, rho, 3);
    const double raw = qtm_detail::robust_ar1_rho(x);
    EXPECT_NEAR(raw, rho, 0.07) << rho;
    std::vector<double> decimal = x;
    for (auto& v : decimal) v = std::round(v * 10.0) / 10.0;
    EXPECT_NEAR(qtm_detail::robust_ar1_rho(decimal), raw, 0.05) << "one decimal " << rho;
  }
}

// Only absolute differences enter: reversing the series or scaling it by a power of two gives
// the same estimate bit for bit.
TEST(RobustAr1Rho, InvariantUnderReversalAndExactScaling) {
  const std::vector<double> x = ar1(999, 0.4, 8);
  std::vector<double> reversed(x.rbegin(), x.rend()), scaled = x;
  for (auto& v : scaled) v *= 8.0;
  const double rho = qtm_detail::robust_ar1_rho(x);
  EXPECT_EQ(qtm_detail::robust_ar1_rho(reversed), rho);
  EXPECT_EQ(qtm_detail::robust_ar1_rho(scaled), rho);
}

TEST(RobustAr1Rho, ClipsAtTheBoundsAndRefusesWhatCannotBeEstimated) {
  std::vector<double> alternating(50), trend(50);
  for (int i = 0; i < 50; ++i) {
    alternating[i] = i % 2 == 0 ? 1.0 : -1.0;
    trend[i] = static_cast<double>(i) * i;
  }
  EXPECT_EQ(qtm_detail::robust_ar1_rho(alternating), -qtm_detail::kAr1RhoBound);
  EXPECT_EQ(qtm_detail::robust_ar1_rho(trend), qtm_detail::kAr1RhoBound);
  EXPECT_EQ(message_of({1.0, 2.0}), "AR(1) estimation requires at least 3 observations");
  const std::string constant = "Cannot estimate AR(1) correlation from constant or non-finite data";
  EXPECT_EQ(message_of(std::vector<double>(20, 4.0)), constant);
  EXPECT_EQ(message_of({1.0, std::numeric_limits<double>::infinity(), 3.0, 2.0}), constant);
}

// Against sorting: odd and even counts, ties, NaN ordered last.
TEST(RobustAr1Rho, MedianBySelectionMatchesSorting) {
  std::mt19937 rng(4);
  for (int rep = 0; rep < 300; ++rep) {
    std::vector<double> v(1 + rng() % 40);
    for (auto& e : v) e = static_cast<double>(rng() % 7);
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t c = sorted.size();
    const double want = c % 2 == 1 ? sorted[c / 2] : (sorted[c / 2 - 1] + sorted[c / 2]) / 2.0;
    EXPECT_EQ(qtm_detail::median_by_selection(v), want) << rep;
  }
  std::vector<double> with_nan = {3.0, std::nan(""), 1.0};
  EXPECT_EQ(qtm_detail::median_by_selection(with_nan), 3.0);
}
