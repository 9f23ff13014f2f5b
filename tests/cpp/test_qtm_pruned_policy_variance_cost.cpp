#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pruned_program_runs.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_policy_variance_cost.h"
#include "qtm_tables_equal.h"
#include "segment_cost.h"
#include "segment_test_variance_cost.h"

using namespace qtm_detail;

namespace {

using qtm_detail::PrunedStages;
using qtm_detail::QtmTables;

QtmTables literal(std::vector<double> const& x, double gamma, std::string const& rule) {
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  return qtm_detail::qtm_run<VarianceCost>(x, gamma, qtm_detail::qtm_rule(rule), cost);
}

QtmTables pruned(std::vector<double> const& x, double gamma, std::string const& rule,
                 PrunedStages* seen, double allowance = 1.0) {
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  qtm_detail::PrunedVarianceCostProgram program(x, gamma, qtm_detail::qtm_rule(rule), cost,
                                                allowance);
  return run_counting_stages(program, seen);
}

}  // namespace

TEST(PrunedVarianceCostProgram, MatchesTheLiteralProgramOnRandomSeries) {
  std::mt19937 rng(41);
  PrunedStages seen;
  const double gammas[] = {0.5, 1.0, 2.0, 4.0, 12.0};
  for (int rep = 0; rep < 1200; ++rep) {
    const unsigned long long n = random_length(rng, rep);
    const std::vector<double> x = shaped_series(rng, n, rep % 5);
    const double gamma = gammas[(rep / 5) % 5];
    expect_rules_agree([&](const char* r) { return literal(x, gamma, r); },
                       [&](const char* r) { return pruned(x, gamma, r, &seen); },
                       "rep " + std::to_string(rep));
  }
  expect_every_stage(seen, true);
}

// A huge rounding allowance leaves every decision to the literal test objects.
TEST(PrunedVarianceCostProgram, LiteralFallbackMatches) {
  std::mt19937 rng(43);
  PrunedStages seen;
  for (int rep = 0; rep < 80; ++rep) {
    const std::vector<double> x = shaped_series(rng, 10 + 4 * rep, rep % 5);
    const double gamma = 0.5 + rep % 4;
    expect_rules_agree([&](const char* r) { return literal(x, gamma, r); },
                       [&](const char* r) { return pruned(x, gamma, r, &seen, 1e30); },
                       "fallback " + std::to_string(rep));
  }
  EXPECT_GT(seen.literal, 0u);
  EXPECT_EQ(seen.exact, 0u);
}

// Scaling the series by a power of two scales every variance exactly: the same decisions at the
// scaled gamma, down to subnormal squares and up to values near overflow of the squares.
TEST(PrunedVarianceCostProgram, MatchesTheLiteralProgramAtExtremeScales) {
  std::mt19937 rng(47);
  PrunedStages seen;
  for (int e : {-530, -300, 300, 480}) {
    for (int rep = 0; rep < 30; ++rep) {
      std::vector<double> x = shaped_series(rng, 30 + 17 * rep, rep % 5);
      for (double& v : x) v = std::ldexp(v, e);
      const double gamma = std::ldexp(1.0 + rep % 3, 2 * e);
      for (const char* rule : {"both", "right"}) {
        expect_same_tables(literal(x, gamma, rule), pruned(x, gamma, rule, &seen),
                           std::string(rule) + " scale " + std::to_string(e));
      }
    }
  }
}
