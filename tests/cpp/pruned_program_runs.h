#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qtm_dynamic_program.h"
#include "qtm_pruned_driver.h"
#include "qtm_tables_equal.h"

// Runs a pruned program and, when `seen` is given, adds to it how many judgements each of the
// program's stages settled, so that a test can check that every stage was compared.
template <class Program>
qtm_detail::QtmTables run_counting_stages(Program& program, qtm_detail::PrunedStages* seen) {
  qtm_detail::QtmTables tables = program.run(1);
  if (seen != nullptr) {
    qtm_detail::PrunedStages const& s = program.stages();
    seen->groups += s.groups;
    seen->bands += s.bands;
    seen->candidates += s.candidates;
    seen->exact += s.exact;
    seen->literal += s.literal;
    seen->witnessed += s.witnessed;
  }
  return tables;
}

// Every stage of the bounds, and the literal test objects when `literal`, settled some judgement
// of the runs counted in `seen`: each was compared with the literal program.
inline void expect_every_stage(qtm_detail::PrunedStages const& seen, bool literal) {
  EXPECT_GT(seen.groups, 0u);
  EXPECT_GT(seen.bands, 0u);
  EXPECT_GT(seen.candidates, 0u);
  EXPECT_GT(seen.exact, 0u);
  if (literal) EXPECT_GT(seen.literal, 0u);
}

// The tables of `literal(rule)` and `pruned(rule)` agree under both pruned rules.
template <class Literal, class Pruned>
void expect_rules_agree(Literal literal, Pruned pruned, std::string const& what) {
  for (const char* rule : {"both", "right"}) {
    expect_same_tables(literal(rule), pruned(rule), std::string(rule) + " " + what);
  }
}

// Series of n observations in one of five shapes: change-free noise (0), mean shifts (1), scale
// shifts (2), outliers (3), and small integers (4), whose statistics often equal an integer
// threshold exactly.
inline std::vector<double> shaped_series(std::mt19937& rng, unsigned long long n, int shape) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<int> small(0, 5);
  std::vector<double> x(n);
  double level = 0.0, sd = 1.0;
  for (unsigned long long i = 0; i < n; ++i) {
    if (shape == 1 && i % 47 == 0) level = 2.5 * noise(rng);
    if (shape == 2 && i % 53 == 0) sd = std::exp(noise(rng));
    double v = level + sd * noise(rng);
    if (shape == 3 && i % 25 == 4) v += 12.0;
    if (shape == 4) v = small(rng);
    x[i] = v;
  }
  return x;
}
