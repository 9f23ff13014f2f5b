#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pruned_program_runs.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_policy_quantile.h"
#include "qtm_tables_equal.h"
#include "segment_cost.h"
#include "segment_test_quantile.h"

using namespace qtm_detail;

namespace {

using qtm_detail::PrunedStages;
using qtm_detail::QtmTables;

// The segment costs come from `costed` (by default the series itself).
QtmTables literal(std::vector<double> const& x, double gamma, std::string const& rule, double tau,
                  std::vector<double> const* costed = nullptr) {
  const qtm_detail::SegmentCost cost(costed != nullptr ? *costed : x, 0, 0.0);
  return qtm_detail::qtm_run<QuantileCostExact>(x, gamma, qtm_detail::qtm_rule(rule), cost, tau);
}

QtmTables pruned(std::vector<double> const& x, double gamma, std::string const& rule, double tau,
                 PrunedStages* seen, std::vector<double> const* costed = nullptr) {
  const qtm_detail::SegmentCost cost(costed != nullptr ? *costed : x, 0, 0.0);
  qtm_detail::PrunedQuantileExactProgram program(x, gamma, qtm_detail::qtm_rule(rule), cost, tau);
  return run_counting_stages(program, seen);
}

}  // namespace

TEST(PrunedQuantileExactProgram, MatchesTheLiteralProgramOnRandomSeries) {
  std::mt19937 rng(31);
  PrunedStages seen;
  const double taus[] = {0.25, 0.1, 0.5, 0.37, 0.01};
  const double gammas[] = {0.5, 1.0, 2.0, 3.0, 8.0, 2.0};
  for (int rep = 0; rep < 1200; ++rep) {
    const unsigned long long n = random_length(rng, rep);
    const std::vector<double> x = shaped_series(rng, n, rep % 5);
    const double tau = taus[rep % 5], gamma = gammas[rep % 6];
    expect_rules_agree([&](const char* r) { return literal(x, gamma, r, tau); },
                       [&](const char* r) { return pruned(x, gamma, r, tau, &seen); },
                       "rep " + std::to_string(rep));
  }
  expect_every_stage(seen, false);
}

// Spreads that overflow to infinity fail the literal test; the bounds must not pass them. (The
// costs, which such values would overflow, come from the series before it is blown up.)
TEST(PrunedQuantileExactProgram, InfiniteSpreadsFail) {
  std::mt19937 rng(37);
  PrunedStages seen;
  for (int rep = 0; rep < 40; ++rep) {
    const std::vector<double> plain = shaped_series(rng, 20 + 7 * rep, rep % 4);
    std::vector<double> x = plain;
    for (double& v : x) v = v > 0.0 ? 1.7e308 : v < -1.0 ? -1.7e308 : v;
    expect_rules_agree([&](const char* r) { return literal(x, 1e308, r, 0.25, &plain); },
                       [&](const char* r) { return pruned(x, 1e308, r, 0.25, &seen, &plain); },
                       "overflow " + std::to_string(rep));
  }
}

// Long series near the threshold, where bands fail and wait, their eighths and cells take over,
// and thresholds follow the series for hundreds of steps.
TEST(PrunedQuantileExactProgram, MatchesTheLiteralProgramOnLongSeries) {
  std::mt19937 rng(39);
  PrunedStages seen;
  const double gammas[] = {2.6, 3.2, 2.9, 8.0};
  for (int rep = 0; rep < 4; ++rep) {
    const std::vector<double> x = shaped_series(rng, 2500, rep % 3);
    expect_rules_agree([&](const char* r) { return literal(x, gammas[rep], r, 0.25); },
                       [&](const char* r) { return pruned(x, gammas[rep], r, 0.25, &seen); },
                       "long " + std::to_string(rep));
  }
  expect_every_stage(seen, false);
}
