#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "eager_choice.h"
#include "pruned_program_runs.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_policy_mean_variants.h"
#include "qtm_pruned_policy_scale.h"
#include "qtm_pruned_policy_split_gain.h"
#include "qtm_tables_equal.h"
#include "segment_cost.h"
#include "segment_test_gamma.h"
#include "segment_test_gaussian_mean.h"

using namespace qtm_detail;

namespace {

using qtm_detail::QtmTables;

QtmTables literal(std::vector<double> const& x, double gamma, std::string const& rule) {
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  return qtm_detail::qtm_run<GaussianMean>(x, gamma, qtm_detail::qtm_rule(rule), cost);
}

using Stages = qtm_detail::PrunedMeanProgram::Stages;

QtmTables pruned(std::vector<double> const& x, double gamma, std::string const& rule,
                 Stages* seen = nullptr, double allowance = 1.0) {
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  qtm_detail::PrunedMeanProgram program(x, gamma, qtm_detail::qtm_rule(rule), cost, allowance);
  return run_counting_stages(program, seen);
}

// Series shapes: change-free, few and many mean shifts, outliers, ties from rounding.
std::vector<double> series(std::mt19937& rng, unsigned long long n, int shape) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<unsigned long long> where(0, n > 0 ? n - 1 : 0);
  std::vector<double> x(n);
  double level = 0.0;
  const unsigned long long c1 = where(rng), c2 = where(rng);
  for (unsigned long long i = 0; i < n; ++i) {
    if (shape == 1 && (i == c1 || i == c2)) level += 2.5 * noise(rng);
    if (shape == 2 && i % 37 == 0) level = 3.0 * noise(rng);
    double v = level + noise(rng);
    if (shape == 3 && i % 50 == 7) v += 12.0;
    if (shape == 4) v = std::round(v);
    x[i] = v;
  }
  return x;
}

}  // namespace

// Thresholds from far below to far above the default 4 log n (unit noise), n from 1 up.
TEST(PrunedMeanProgram, MatchesTheLiteralProgramOnRandomSeries) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<unsigned long long> length(1, 400);
  const double factors[] = {0.25, 1.0, 2.0, 4.0, 8.0, 40.0};
  Stages seen;
  for (int rep = 0; rep < 1500; ++rep) {
    const unsigned long long n = rep < 40 ? static_cast<unsigned long long>(rep + 1) : length(rng);
    const int shape = rep % 5;
    const std::vector<double> x = series(rng, n, shape);
    const double gamma = factors[rep % 6] * std::log(static_cast<double>(n) + 1.0) + 1e-3;
    for (const char* rule : {"both", "right"}) {
      const std::string what = std::string(rule) + " rep " + std::to_string(rep);
      expect_same_tables(literal(x, gamma, rule), pruned(x, gamma, rule, &seen), what);
    }
  }
  // every stage settled some judgements, so each was compared with the literal program
  EXPECT_GT(seen.groups, 0u);
  EXPECT_GT(seen.bands, 0u);
  EXPECT_GT(seen.candidates, 0u);
  EXPECT_GT(seen.exact, 0u);
}

// Long series with few changes, where the bounds settle almost everything.
TEST(PrunedMeanProgram, MatchesTheLiteralProgramOnLongSeries) {
  std::mt19937 rng(5);
  for (int rep = 0; rep < 6; ++rep) {
    const unsigned long long n = 3000 + 500 * rep;
    const std::vector<double> x = series(rng, n, rep % 2 == 0 ? 0 : 1);
    const double gamma = (rep < 3 ? 4.0 : 2.0) * std::log(static_cast<double>(n));
    for (const char* rule : {"both", "right"}) {
      expect_same_tables(literal(x, gamma, rule), pruned(x, gamma, rule),
                         std::string(rule) + " long " + std::to_string(rep));
    }
  }
}

// A huge rounding allowance leaves every decision to the literal test objects, which must then
// reproduce the candidate program too.
TEST(PrunedMeanProgram, LiteralFallbackMatches) {
  std::mt19937 rng(3);
  Stages seen;
  for (int rep = 0; rep < 60; ++rep) {
    const std::vector<double> x = series(rng, 20 + 3 * rep, rep % 5);
    const double gamma = (1.0 + rep % 4) * 3.0;
    for (const char* rule : {"both", "right"}) {
      expect_same_tables(literal(x, gamma, rule), pruned(x, gamma, rule, &seen, 1e30),
                         std::string(rule) + " fallback " + std::to_string(rep));
    }
  }
  EXPECT_GT(seen.literal, 0u);
}

// The length-penalised variants (rule "both"), with their own gain limits.
TEST(PrunedVariants, MatchTheLiteralProgram) {
  using qtm_detail::PrunedProgram;
  std::mt19937 rng(23);
  std::uniform_int_distribution<unsigned long long> length(2, 300);
  for (int rep = 0; rep < 400; ++rep) {
    const unsigned long long n = length(rng);
    const std::vector<double> x = series(rng, n, rep % 5);
    const qtm_detail::SegmentCost cost(x, 0, 0.0);
    const double sigma2 = rep % 3 == 0 ? 0.5 : 1.0;
    const double gamma = (rep % 4) - 1.0;  // -1 .. 2: negative thresholds are allowed here
    const std::string what = "rep " + std::to_string(rep);
    {
      qtm_detail::FocusLilGainLimit lim{{}, gamma, sigma2};
      expect_same_tables(qtm_detail::qtm_run<GaussianMeanFocusLIL>(
                             x, gamma, qtm_detail::QtmRule::kBoth, cost, sigma2),
                         PrunedProgram<GaussianMeanFocusLIL, qtm_detail::FocusLilGainLimit>(
                             x, gamma, qtm_detail::QtmRule::kBoth, cost, lim)
                             .run(1),
                         "lil " + what);
    }
    {
      const double series_length = static_cast<double>(n);
      qtm_detail::LengthOnlyGainLimit lim{{}, gamma, sigma2, series_length};
      expect_same_tables(qtm_detail::qtm_run<GaussianMeanLengthOnly>(
                             x, gamma, qtm_detail::QtmRule::kBoth, cost, sigma2, series_length),
                         PrunedProgram<GaussianMeanLengthOnly, qtm_detail::LengthOnlyGainLimit>(
                             x, gamma, qtm_detail::QtmRule::kBoth, cost, lim)
                             .run(1),
                         "lengthonly " + what);
    }
    {
      const double a = GaussianMeanBothCalibrated::kDefaultA;
      const double b = rep % 2 ? GaussianMeanBothCalibrated::kDefaultB : -2.0;
      const double c = GaussianMeanBothCalibrated::kDefaultC;
      qtm_detail::CalibratedGainLimit lim{{}, gamma, sigma2, a, b, c};
      expect_same_tables(qtm_detail::qtm_run<GaussianMeanBothCalibrated>(
                             x, gamma, qtm_detail::QtmRule::kBoth, cost, sigma2, a, b, c),
                         PrunedProgram<GaussianMeanBothCalibrated, qtm_detail::CalibratedGainLimit>(
                             x, gamma, qtm_detail::QtmRule::kBoth, cost, lim)
                             .run(1),
                         "calibrated " + what);
    }
  }
}

namespace {

// Positive series for the scale tests: exponential data with scale changes (none, two, one
// every 37), outliers, values rounded onto a grid (ties), and tiny values next to large ones.
std::vector<double> scale_series(std::mt19937& rng, unsigned long long n, int shape) {
  std::exponential_distribution<double> unit(1.0);
  std::uniform_int_distribution<unsigned long long> where(0, n > 0 ? n - 1 : 0);
  std::vector<double> x(n);
  double scale = 1.0;
  const unsigned long long c1 = where(rng), c2 = where(rng);
  for (unsigned long long i = 0; i < n; ++i) {
    if (shape == 1 && (i == c1 || i == c2)) scale *= 4.0 * unit(rng) + 0.1;
    if (shape == 2 && i % 37 == 0) scale = 5.0 * unit(rng) + 0.05;
    double v = scale * unit(rng);
    if (shape == 3 && i % 50 == 7) v *= 40.0;
    if (shape == 4) v = std::round(4.0 * v) / 4.0 + 0.25;
    if (shape == 5 && i % 29 == 3) v *= 1e-6;
    x[i] = v;
  }
  return x;
}

// Gaussian data for the variance test as qtm() gives it: change-free, two changes of the
// standard deviation, one every 37, outliers, values on a grid of 0.5 (ties, and many exact
// zeros once centred), and values near zero (1e-6 to 1e-160 and exact zeros) among ordinary
// ones, at the end of the series too; every other series centred on its median, which makes
// the middle observation an exact zero at odd lengths.
std::vector<double> variance_series(std::mt19937& rng, unsigned long long n, int shape,
                                    bool centre) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<unsigned long long> where(0, n > 0 ? n - 1 : 0);
  std::uniform_int_distribution<int> pick(0, 4);
  std::vector<double> x(n);
  double sd = 1.0;
  const unsigned long long c1 = where(rng), c2 = where(rng);
  const double tiny[] = {1e-6, 3e-9, 1e-13, 1e-160, 0.0};
  for (unsigned long long i = 0; i < n; ++i) {
    if (shape == 1 && (i == c1 || i == c2)) sd *= std::exp(1.2 * noise(rng));
    if (shape == 2 && i % 37 == 0) sd = std::exp(noise(rng));
    double v = sd * noise(rng);
    if (shape == 3 && i % 50 == 7) v *= 25.0;
    if (shape == 4) v = std::round(2.0 * v) / 2.0;
    if (shape == 5 && (i % 41 == 9 || i + 1 == n)) v = (v < 0 ? -1.0 : 1.0) * tiny[pick(rng)];
    x[i] = v;
  }
  if (centre && n > 0) {
    std::vector<double> sorted = x;
    std::sort(sorted.begin(), sorted.end());
    const double median =
        n % 2 ? sorted[n / 2] : sorted[n / 2 - 1] + (sorted[n / 2] - sorted[n / 2 - 1]) / 2.0;
    for (double& v : x) v -= median;
  }
  return x;
}

// The cost a scale test's program chooses by: least squares, or the test's own likelihood.
template <class Cost, class Test>
Cost cost_for(std::vector<double> const& x) {
  if constexpr (std::is_same_v<Cost, qtm_detail::ScaleCost>) {
    return Cost(x, std::is_same_v<Test, GaussianVariance>);
  } else {
    return Cost(x, 0, 0.0);
  }
}

// The scale tests on both engines, on the series `make(rng, n, rep)`, at thresholds from far
// below to far above the default.
template <class Program, class Test, class Make, class Cost = qtm_detail::SegmentCost>
void expect_scale_engines_agree(int reps, unsigned long long shortest, unsigned long long longest,
                                unsigned seed, Make make) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<unsigned long long> length(shortest, longest);
  const double factors[] = {0.25, 0.5, 1.0, 2.0, 4.0, 20.0};
  typename Program::Stages seen;
  for (int rep = 0; rep < reps; ++rep) {
    const unsigned long long n =
        rep < 30 && shortest == 1 ? static_cast<unsigned long long>(rep + 1) : length(rng);
    const std::vector<double> x = make(rng, n, rep);
    const double gamma = factors[rep % 6] * std::log(static_cast<double>(n) + 1.0) + 1e-3;
    const Cost cost = cost_for<Cost, Test>(x);
    ASSERT_TRUE(Program::applicable(x, gamma)) << "rep " << rep;
    for (const char* rule : {"both", "right"}) {
      Program program(x, gamma, qtm_detail::qtm_rule(rule), cost);
      const std::string what = std::string(rule) + " rep " + std::to_string(rep);
      expect_same_tables(qtm_detail::qtm_run<Test>(x, gamma, qtm_detail::qtm_rule(rule), cost),
                         program.run(1), what);
      seen.groups += program.stages().groups;
      seen.bands += program.stages().bands;
      seen.candidates += program.stages().candidates;
      seen.exact += program.stages().exact;
      seen.literal += program.stages().literal;
      seen.recalled += program.stages().recalled;
    }
  }
  EXPECT_GT(seen.groups, 0u);
  EXPECT_GT(seen.bands, 0u);
  EXPECT_GT(seen.candidates, 0u);
  EXPECT_GT(seen.exact, 0u);
  EXPECT_GT(seen.recalled, 0u);
}

}  // namespace

// Exponential data for the rate test; for the variance test the square roots of the same
// series with random signs, and Gaussian series as qtm() gives them.
auto rate_data = [](std::mt19937& rng, unsigned long long n, int rep) {
  return scale_series(rng, n, rep % 6);
};
auto signed_roots = [](std::mt19937& rng, unsigned long long n, int rep) {
  std::vector<double> x = scale_series(rng, n, rep % 6);
  std::bernoulli_distribution flip(0.5);
  for (double& v : x) v = (flip(rng) ? 1.0 : -1.0) * std::sqrt(v);
  return x;
};
auto gaussian_data = [](std::mt19937& rng, unsigned long long n, int rep) {
  return variance_series(rng, n, (rep / 6) % 6, rep % 2 == 0);
};

// How many series of which lengths each comparison draws, and from which seed.
struct Runs {
  int reps;
  unsigned long long shortest, longest;
  unsigned seed;
};

void expect_all_scale_engines_agree(Runs rate, Runs roots, Runs gaussian) {
  using qtm_detail::PrunedRateProgram;
  using qtm_detail::PrunedVarianceProgram;
  expect_scale_engines_agree<PrunedRateProgram, GammaRate>(rate.reps, rate.shortest, rate.longest,
                                                           rate.seed, rate_data);
  expect_scale_engines_agree<PrunedVarianceProgram, GaussianVariance>(
      roots.reps, roots.shortest, roots.longest, roots.seed, signed_roots);
  expect_scale_engines_agree<PrunedVarianceProgram, GaussianVariance>(
      gaussian.reps, gaussian.shortest, gaussian.longest, gaussian.seed, gaussian_data);
}

TEST(PrunedScalePrograms, MatchTheLiteralProgramOnRandomSeries) {
  expect_all_scale_engines_agree({700, 1, 300, 31}, {700, 1, 300, 37}, {1200, 1, 400, 53});
}

TEST(PrunedScalePrograms, MatchTheLiteralProgramOnLongSeries) {
  expect_all_scale_engines_agree({3, 2000, 2500, 41}, {3, 2000, 2500, 43}, {8, 1500, 3001, 59});
}

// The same with the tests' own likelihood as the cost between candidates.
TEST(PrunedScalePrograms, MatchTheLiteralProgramWithTheirOwnCost) {
  using qtm_detail::PrunedRateLikelihoodProgram;
  using qtm_detail::PrunedVarianceLikelihoodProgram;
  using qtm_detail::ScaleCost;
  expect_scale_engines_agree<PrunedRateLikelihoodProgram, GammaRate, decltype(rate_data),
                             ScaleCost>(700, 1, 300, 71, rate_data);
  expect_scale_engines_agree<PrunedVarianceLikelihoodProgram, GaussianVariance,
                             decltype(signed_roots), ScaleCost>(700, 1, 300, 73, signed_roots);
  expect_scale_engines_agree<PrunedVarianceLikelihoodProgram, GaussianVariance,
                             decltype(gaussian_data), ScaleCost>(1200, 1, 400, 79, gaussian_data);
  expect_scale_engines_agree<PrunedVarianceLikelihoodProgram, GaussianVariance,
                             decltype(gaussian_data), ScaleCost>(8, 1500, 3001, 83, gaussian_data);
}

// The same with the least-count choice sifting every repeated set, so that the sieve of the
// likelihood cost decides the choices of these short series.
TEST(PrunedScalePrograms, MatchTheLiteralProgramWithTheirOwnCostSifted) {
  using qtm_detail::PrunedRateLikelihoodProgram;
  using qtm_detail::PrunedVarianceLikelihoodProgram;
  using qtm_detail::ScaleCost;
  EagerChoice eager;
  expect_scale_engines_agree<PrunedRateLikelihoodProgram, GammaRate, decltype(rate_data),
                             ScaleCost>(500, 1, 400, 171, rate_data);
  expect_scale_engines_agree<PrunedVarianceLikelihoodProgram, GaussianVariance,
                             decltype(gaussian_data), ScaleCost>(800, 1, 600, 179, gaussian_data);
}

// Values near zero at the end of a segment: the literal test's running sums may round a right
// part of tiny squares to zero (a ratio it skips) or to a few units in the last place (a large
// ratio), which only the literal test knows; and an exact zero first or last.
TEST(PrunedScalePrograms, VarianceTailsOfTinyValuesMatch) {
  using qtm_detail::PrunedVarianceProgram;
  std::mt19937 rng(61);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double ends[] = {0.0, 1e-300, 1e-160, 1e-14, 4e-12, 1e-9, 1e-6, 1e-3};
  for (int rep = 0; rep < 64; ++rep) {
    const unsigned long long n = 50 + 97 * static_cast<unsigned long long>(rep % 8);
    std::vector<double> x(n);
    for (double& v : x) v = noise(rng);
    // one to three tiny values at a few places, and at the start and the end of the series
    const unsigned long long places[] = {0, n / 3, n / 2, n - 3};
    for (unsigned long long at : places) {
      for (unsigned long long k = 0; k <= static_cast<unsigned long long>(rep % 3); ++k) {
        if (at + k < n) x[at + k] = ends[(rep + at + k) % 8] * (k % 2 ? -1.0 : 1.0);
      }
    }
    x[n - 1] = ends[rep % 8];
    const double gamma = (rep % 4 == 0 ? 40.0 : 1.0 + rep % 4) * std::log(static_cast<double>(n));
    const qtm_detail::SegmentCost cost(x, 0, 0.0);
    ASSERT_TRUE(PrunedVarianceProgram::applicable(x, gamma));
    for (const char* rule : {"both", "right"}) {
      expect_same_tables(
          qtm_detail::qtm_run<GaussianVariance>(x, gamma, qtm_detail::qtm_rule(rule), cost),
          PrunedVarianceProgram(x, gamma, qtm_detail::qtm_rule(rule), cost).run(1),
          std::string(rule) + " tail rep " + std::to_string(rep));
    }
  }
}

// One far value among the older starts (first, or a few hundred observations in) makes the sum
// of every range that holds it, and so its tail of right parts set apart, large: the newer
// starts of such a range take their own tail. Gaussian data with a shift of variance or none,
// the far value 1e4 to 3e9 times the noise, thresholds around the default.
TEST(PrunedScalePrograms, FarValueAmongOlderStartsMatches) {
  using qtm_detail::PrunedRateProgram;
  using qtm_detail::PrunedVarianceProgram;
  std::mt19937 rng(67);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double far[] = {1e4, 3e6, 3e9};
  PrunedVarianceProgram::Stages seen;
  for (int rep = 0; rep < 18; ++rep) {
    const unsigned long long n = 300 + 150 * static_cast<unsigned long long>(rep % 6);
    std::vector<double> x(n);
    for (unsigned long long i = 0; i < n; ++i)
      x[i] = noise(rng) * (rep % 2 && i > n / 2 ? 3.0 : 1.0);
    x[rep % 3 == 0 ? 0 : 1 + rep % 200] = far[rep % 3];
    const double gamma = (2.0 + rep % 3) * std::log(static_cast<double>(n));
    const qtm_detail::SegmentCost cost(x, 0, 0.0);
    std::vector<double> rates(x);
    for (double& v : rates) v = v * v;
    const qtm_detail::SegmentCost rate_cost(rates, 0, 0.0);
    ASSERT_TRUE(PrunedVarianceProgram::applicable(x, gamma));
    for (const char* rule : {"both", "right"}) {
      const std::string what = std::string(rule) + " far value rep " + std::to_string(rep);
      PrunedVarianceProgram program(x, gamma, qtm_detail::qtm_rule(rule), cost);
      expect_same_tables(
          qtm_detail::qtm_run<GaussianVariance>(x, gamma, qtm_detail::qtm_rule(rule), cost),
          program.run(1), what);
      seen.exact += program.stages().exact;
      expect_same_tables(
          qtm_detail::qtm_run<GammaRate>(rates, gamma, qtm_detail::qtm_rule(rule), rate_cost),
          PrunedRateProgram(rates, gamma, qtm_detail::qtm_rule(rule), rate_cost).run(1), what);
    }
  }
  EXPECT_GT(seen.exact, 0u);
}

// A huge allowance leaves every decision to the literal test objects; a negative or non-finite
// path value, or a path near overflow, keeps the literal program.
TEST(PrunedScalePrograms, LiteralFallbackAndApplicability) {
  using qtm_detail::PrunedRateProgram;
  using qtm_detail::PrunedVarianceProgram;
  std::mt19937 rng(47);
  PrunedRateProgram::Stages seen;
  for (int rep = 0; rep < 40; ++rep) {
    const std::vector<double> x = scale_series(rng, 20 + 3 * rep, rep % 6);
    const double gamma = (1.0 + rep % 4) * 2.0;
    const qtm_detail::SegmentCost cost(x, 0, 0.0);
    for (const char* rule : {"both", "right"}) {
      PrunedRateProgram program(x, gamma, qtm_detail::qtm_rule(rule), cost, 1e30);
      expect_same_tables(qtm_detail::qtm_run<GammaRate>(x, gamma, qtm_detail::qtm_rule(rule), cost),
                         program.run(1), std::string(rule) + " fallback " + std::to_string(rep));
      seen.literal += program.stages().literal;
    }
    const std::vector<double> z = variance_series(rng, 21 + 3 * rep, rep % 6, true);
    const qtm_detail::SegmentCost z_cost(z, 0, 0.0);
    for (const char* rule : {"both", "right"}) {
      PrunedVarianceProgram program(z, gamma, qtm_detail::qtm_rule(rule), z_cost, 1e30);
      expect_same_tables(
          qtm_detail::qtm_run<GaussianVariance>(z, gamma, qtm_detail::qtm_rule(rule), z_cost),
          program.run(1), std::string(rule) + " variance fallback " + std::to_string(rep));
      seen.literal += program.stages().literal;
    }
  }
  EXPECT_GT(seen.literal, 0u);
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> refused = {
      {1.0, -1.0, 2.0}, {1.0, inf, 2.0}, {1.0, std::nan(""), 2.0}, {1e300, 1e300}};
  for (auto const& x : refused) {
    EXPECT_FALSE(PrunedRateProgram::applicable(x, 5.0)) << x[1];
    // the variance test squares: a negative value is fine there
    if (!(x[1] < 0.0)) {
      EXPECT_FALSE(PrunedVarianceProgram::applicable(x, 5.0)) << x[1];
    }
  }
  // zeros are settled by the literal tests where they matter
  EXPECT_TRUE(PrunedRateProgram::applicable({1.0, 0.0, 2.0}, 5.0));
  EXPECT_TRUE(PrunedVarianceProgram::applicable({1.0, 0.0, 2.0}, 5.0));
  EXPECT_TRUE(PrunedRateProgram::applicable({1.0, 2.0}, 5.0));
  EXPECT_FALSE(PrunedRateProgram::applicable({1.0, 2.0}, inf));
  // 1e200 squared overflows
  EXPECT_TRUE(PrunedVarianceProgram::applicable({-1.0, 2.0}, 5.0));
  EXPECT_FALSE(PrunedVarianceProgram::applicable({1e200, 2.0}, 5.0));
}

// The split ratio of (0, n] at d, from sums taken in long double.
double brute_scale_ratio(std::vector<double> const& y, unsigned long long d) {
  long double left = 0.0L, right = 0.0L;
  for (unsigned long long i = 0; i < y.size(); ++i) (i < d ? left : right) += y[i];
  const long double k = d, rest = y.size() - d, count = y.size();
  return static_cast<double>(k * std::log(k / left) + rest * std::log(rest / right) -
                             count * std::log(count / (left + right)));
}

// ScaleScan's largest ratio against every split of the segment, as it grows from its fixed end,
// with values near zero at the fixed end, in the middle and at the moving end (the parts whose
// sums are tiny next to the segment's, yet far above the path sums' absolute error); a scan of
// gridded values drops collinear points and is then not certain.
TEST(PrunedScalePrograms, ScaleScanFindsTheLargestRatio) {
  std::mt19937 rng(67);
  std::exponential_distribution<double> unit(1.0);
  const double tiny[] = {1e-3, 1e-9, 1e-14, 1e-17, 4e-12};
  for (int rep = 0; rep < 40; ++rep) {
    const bool gridded = rep % 5 == 4;
    std::vector<double> y(60 + rep);
    for (double& v : y) v = gridded ? 1.0 + std::floor(2.0 * unit(rng)) : unit(rng);
    if (!gridded) {
      y[0] = tiny[rep % 5];
      y[y.size() / 2] = tiny[(rep + 2) % 5];
      y[y.size() - 1] = tiny[(rep + 1) % 5];
    }
    // the fixed end is after the last value: the scan reads y backwards, as for a left range
    const unsigned long long n = y.size();
    qtm_detail::ScalePath path(y);
    qtm_detail::ScaleScan scan;
    scan.clear(0x1p-99 * path.sum(0, n));
    for (unsigned long long len = 1; len <= n; ++len) {
      scan.extend(path.sum(n - len, n));
      const double got =
          scan.max_ratio([&](unsigned long long d) { return path.sum(n - len, n - d); });
      std::vector<double> seg(y.begin() + static_cast<long>(n - len), y.end());
      std::reverse(seg.begin(), seg.end());  // position d: the d values next to the fixed end
      double want = 0.0;
      for (unsigned long long d = 1; d < len; ++d) want = std::max(want, brute_scale_ratio(seg, d));
      ASSERT_NEAR(got, want, 1e-9 * (1.0 + want)) << "rep " << rep << " length " << len;
    }
    EXPECT_EQ(scan.certain(), !gridded) << "rep " << rep;
  }
}

// The bounds of the between-parts ratio without logarithms bracket it, and the deviances from
// any common mean bound it from above.
TEST(PrunedScalePrograms, BetweenRatioBounds) {
  struct Case {
    double n1, m1, n2, m2;
  };
  const Case cases[] = {{1, 1.0, 1, 1.0},       {1, 1e-12, 500, 1.0},  {3, 4.0, 7, 0.5},
                        {1000, 1.01, 10, 0.99}, {64, 1e-300, 64, 1.0}, {5, 1e10, 2, 1.0}};
  for (Case const& c : cases) {
    const double exact = qtm_detail::scale_between(c.n1, c.m1, c.n2, c.m2);
    EXPECT_LE(qtm_detail::scale_between_lower(c.n1, c.m1, c.n2, c.m2), exact)
        << c.n1 << " " << c.m1;
    EXPECT_GE(qtm_detail::scale_between_upper(c.n1, c.m1, c.n2, c.m2), exact)
        << c.n1 << " " << c.m1;
    for (double mu : {c.m1, c.m2, 0.5 * (c.m1 + c.m2), 3.0}) {
      EXPECT_GE(
          qtm_detail::scale_deviance(c.n1, c.m1, mu) + qtm_detail::scale_deviance(c.n2, c.m2, mu),
          exact * (1.0 - 1e-12))
          << c.n1 << " " << c.m1 << " mu " << mu;
    }
  }
}

// Long Gaussian series with values near zero planted at many starts: on long segments their
// starts are what the group bounds and the block hulls' margins could not settle, and their
// test objects decide instead. Change-free and with two changes of scale, at a threshold near
// qtm()'s default and at a low one.
TEST(PrunedScalePrograms, VarianceStartsNearZeroOnLongSeriesMatch) {
  using qtm_detail::PrunedVarianceProgram;
  std::mt19937 rng(71);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double tiny[] = {3e-4, 1e-6, 2e-9, 1e-12};
  for (int rep = 0; rep < 4; ++rep) {
    const unsigned long long n = 3000 + rep;
    std::vector<double> x(n);
    for (unsigned long long i = 0; i < n; ++i) {
      const double sd = rep % 2 == 1 && i >= n / 3 && i < 2 * n / 3 ? 2.0 : 1.0;
      x[i] = sd * noise(rng);
      if (i % 53 == 11) x[i] = (x[i] < 0 ? -1.0 : 1.0) * tiny[(i / 53) % 4];
    }
    const double gamma = (rep < 2 ? 3.0 : 1.5) * std::log(static_cast<double>(n));
    const qtm_detail::SegmentCost cost(x, 0, 0.0);
    ASSERT_TRUE(PrunedVarianceProgram::applicable(x, gamma));
    for (const char* rule : {"both", "right"}) {
      expect_same_tables(
          qtm_detail::qtm_run<GaussianVariance>(x, gamma, qtm_detail::qtm_rule(rule), cost),
          PrunedVarianceProgram(x, gamma, qtm_detail::qtm_rule(rule), cost).run(1),
          std::string(rule) + " near-zero starts rep " + std::to_string(rep));
    }
  }
}
