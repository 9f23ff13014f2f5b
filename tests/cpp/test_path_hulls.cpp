#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "path_hulls.h"
#include "qtm_series_scale.h"

namespace {

// SquareMaxima against a scan of every stretch: block ends, stretches inside one block, across
// many, empty ones, and a series whose length is no multiple of the block.
TEST(SquareMaxima, AgreesWithAScanOfEveryStretch) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (std::size_t n : {1u, 31u, 32u, 33u, 100u, 257u}) {
    std::vector<double> x(n);
    for (double& v : x) v = normal(rng);
    x[n / 2] = -40.0;  // a far value in the middle
    const qtm_detail::SquareMaxima maxima(x);
    for (unsigned long long s = 0; s <= n; ++s) {
      for (unsigned long long t = s; t <= n; ++t) {
        double want = 0.0;
        for (unsigned long long i = s; i < t; ++i) want = std::max(want, x[i] * x[i]);
        ASSERT_EQ(maxima.largest(s, t), want) << n << " " << s << " " << t;
      }
    }
  }
  EXPECT_EQ(qtm_detail::SquareMaxima().largest(0, 0), 0.0);
}

// After a value 3e9 (square 9e18, whose unit in the last place is 2048) the plain prefix sums of
// the squares lose the small values behind it; the compensated ones keep every part's sum to
// a few units of its own last place.
TEST(PathSums, CompensatedPartSumsStayExactBesideAFarValue) {
  std::mt19937_64 rng(11);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> y{9e18};
  for (int i = 0; i < 300; ++i) {
    const double v = normal(rng);
    y.push_back(v * v);
  }
  const qtm_detail::PathSums plain(y);
  const qtm_detail::PathSums compensated(y, true);
  bool plain_off = false;
  for (unsigned long long s = 1; s < y.size(); s += 7) {
    for (unsigned long long t = s + 1; t <= y.size(); t += 5) {
      long double want = 0.0L;
      for (unsigned long long i = s; i < t; ++i) want += y[i];
      const double w = static_cast<double>(want);
      EXPECT_NEAR(compensated.exact_sum(s, t), w, 1e-14 * w + 1e-9) << s << " " << t;
      EXPECT_EQ(plain.exact_sum(s, t), plain.sum(s, t));
      plain_off = plain_off || std::fabs(plain.sum(s, t) - w) > 0.5 * w;
    }
  }
  EXPECT_TRUE(plain_off);  // the fixture does show the fault
}

// The factor 2^k: 0 within the limits, the magnitude brought into [1/2, 1) beyond them, and for
// a series with sigma2 the joint factor, or 0 where no factor brings both within the limits.
TEST(SeriesScale, ExponentsWithinAndBeyondTheLimits) {
  using qtm_detail::series_scale_exponent;
  EXPECT_EQ(series_scale_exponent({1.0, -3.0}), 0);
  EXPECT_EQ(series_scale_exponent({0.0, 0.0}), 0);
  EXPECT_EQ(series_scale_exponent({std::ldexp(0.5, 200)}), 0);
  EXPECT_EQ(series_scale_exponent({std::ldexp(0.75, 201)}), -201);
  EXPECT_EQ(series_scale_exponent({std::ldexp(-0.5, -520), 1e-300}), 520);
  EXPECT_EQ(series_scale_exponent({1.0, 2.0}, 1.0), 0);
  // near 2^-521 with sigma2 near 2^-1042 (subnormal): both near 1 after the factor
  const int k = series_scale_exponent({std::ldexp(0.75, -521)}, std::ldexp(1.0, -1042));
  EXPECT_EQ(k, 521);
  // sigma2 alone beyond its limit: the factor centres both exponents
  EXPECT_EQ(series_scale_exponent({1.5}, std::ldexp(1.0, -500)), 125);
  // x / sqrt(sigma2) itself beyond the limits: left as given
  EXPECT_EQ(series_scale_exponent({1e150}, 5e-324), 0);
  EXPECT_EQ(series_scale_exponent({std::ldexp(1.0, 300)}, -1.0), -301);
  const std::vector<double> scaled = qtm_detail::scaled_series({3.0, -0.25}, -2);
  EXPECT_EQ(scaled, (std::vector<double>{0.75, -0.0625}));
}

}  // namespace
