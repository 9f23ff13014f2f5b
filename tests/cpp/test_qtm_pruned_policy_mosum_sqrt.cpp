#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qtm_dynamic_program.h"
#include "qtm_pruned_policy_mosum_sqrt.h"
#include "qtm_tables_equal.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean_variants.h"

using namespace qtm_detail;

namespace {

using qtm_detail::PrunedMosumSqrtProgram;
using qtm_detail::QtmTables;

// Change-free, a few shifts, a shift every 40 observations, outliers, ties from rounding, a
// large offset; the noise's scale from tiny to large.
std::vector<double> mosum_series(std::mt19937& rng, unsigned long long n, int shape, double sd) {
  std::normal_distribution<double> noise(0.0, sd);
  std::uniform_int_distribution<unsigned long long> where(0, n > 0 ? n - 1 : 0);
  const unsigned long long c1 = where(rng), c2 = where(rng);
  std::vector<double> x(n);
  double level = 0.0;
  for (unsigned long long i = 0; i < n; ++i) {
    if (shape == 1 && (i == c1 || i == c2)) level += 1.5 * sd * (rng() % 2 ? 1.0 : -1.0);
    if (shape == 2 && i % 40 == 0) level = 2.0 * sd * noise(rng) / sd;
    double v = level + noise(rng);
    if (shape == 3 && i % 53 == 9) v += 15.0 * sd;
    if (shape == 4) v = std::round(v / sd);
    if (shape == 5) v += 1e6;
    x[i] = v;
  }
  return x;
}

// How many judgements each stage settled over several runs.
struct Seen {
  unsigned long long groups = 0, bands = 0, exact = 0, literal = 0;
  bool every_stage() const { return groups > 0 && bands > 0 && exact > 0 && literal > 0; }
};

QtmTables pruned(std::vector<double> const& x, double gamma, double sigma2, Seen& seen,
                 double allowance = 1.0) {
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  PrunedMosumSqrtProgram program(x, gamma, cost, sigma2, allowance);
  QtmTables tables = program.run(1);
  seen.groups += program.stages().groups;
  seen.bands += program.stages().bands;
  seen.exact += program.stages().exact;
  seen.literal += program.stages().literal;
  return tables;
}

QtmTables literal(std::vector<double> const& x, double gamma, double sigma2) {
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  return qtm_detail::qtm_run<GaussianMeanMosumSqrt>(x, gamma, qtm_detail::QtmRule::kBoth, cost,
                                                    sigma2);
}

}  // namespace

// Random series of every shape, n from 1 up, thresholds from far below to above the default
// (about 0 to 10 at alpha = 0.05), sigma2 at the noise's variance or off it; a share of the runs
// with a widened allowance, which leaves more candidates to the test itself.
TEST(PrunedMosumSqrtProgram, MatchesTheLiteralProgram) {
  std::mt19937 rng(41);
  const double gammas[] = {-30.0, -3.0, 0.0, 2.0, 6.0, 15.0, 60.0};
  const double scales[] = {1.0, 1.0, 1e-3, 40.0};
  Seen seen;
  for (int rep = 0; rep < 500; ++rep) {
    const unsigned long long n = rep < 20 ? rep + 1 : random_length(rng, rep) % 700 + 1;
    const double sd = scales[rng() % 4];
    const int shape = static_cast<int>(rng() % 6);
    const std::vector<double> x = mosum_series(rng, n, shape, sd);
    const double sigma2 = sd * sd * (rep % 3 == 0 ? 1.0 : 0.3 + (rng() % 40) / 10.0);
    const double gamma = gammas[rng() % 7];
    const double allowance = rep % 5 == 4 ? 1e6 : 1.0;
    const std::string what = "rep " + std::to_string(rep) + " n " + std::to_string(n) + " shape " +
                             std::to_string(shape) + " gamma " + std::to_string(gamma);
    ASSERT_TRUE(PrunedMosumSqrtProgram::applicable(x, gamma, sigma2)) << what;
    expect_same_tables(pruned(x, gamma, sigma2, seen, allowance), literal(x, gamma, sigma2), what);
  }
  EXPECT_TRUE(seen.every_stage()) << seen.groups << " " << seen.bands << " " << seen.exact << " "
                                  << seen.literal;
}

// Long change-free stretches and a few shifts: the bandwidths' groups settle most steps.
TEST(PrunedMosumSqrtProgram, MatchesTheLiteralProgramOnLongSegments) {
  std::mt19937 rng(43);
  Seen seen;
  for (int rep = 0; rep < 6; ++rep) {
    const unsigned long long n = 1200 + 300 * static_cast<unsigned long long>(rep);
    const std::vector<double> x = mosum_series(rng, n, rep % 2, 1.0);
    const double gamma = rep % 3 == 0 ? 0.0 : 4.0;
    expect_same_tables(pruned(x, gamma, 1.0, seen), literal(x, gamma, 1.0),
                       "long rep " + std::to_string(rep));
  }
  EXPECT_GT(seen.groups, seen.literal);
}

TEST(PrunedMosumSqrtProgram, Applicability) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(PrunedMosumSqrtProgram::applicable({1.0, 2.0, 3.0}, 1.0, 1.0));
  EXPECT_FALSE(PrunedMosumSqrtProgram::applicable({1.0, 2.0, 3.0}, inf, 1.0));
  EXPECT_FALSE(PrunedMosumSqrtProgram::applicable({1.0, 2.0, 3.0}, 1.0, 0.0));
  EXPECT_FALSE(PrunedMosumSqrtProgram::applicable({1.0, 2.0, 3.0}, 1.0, 1e-250));
  EXPECT_FALSE(PrunedMosumSqrtProgram::applicable({1.0, inf, 3.0}, 1.0, 1.0));
  EXPECT_FALSE(PrunedMosumSqrtProgram::applicable({1.0, 1e140, 3.0}, 1.0, 1.0));
}
