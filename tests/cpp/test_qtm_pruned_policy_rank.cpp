#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qtm_dynamic_program.h"
#include "qtm_pruned_policy_rank.h"
#include "qtm_rule.h"
#include "qtm_tables_equal.h"
#include "segment_cost.h"
#include "segment_test_rank.h"

using namespace qtm_detail;

namespace {

using qtm_detail::PrunedWilcoxonProgram;
using qtm_detail::SplitSumBounds;
using Stages = qtm_detail::PrunedStages;

// Every split sum D_u(s, t), u = s..t-1 (D_s = 0), from the pairs' signs.
std::vector<std::int64_t> brute_split_sums(std::vector<double> const& x, unsigned long long s,
                                           unsigned long long t) {
  std::vector<std::int64_t> d(t - s, 0);
  for (unsigned long long u = s + 1; u < t; ++u) {
    for (unsigned long long i = s; i < u; ++i) {
      for (unsigned long long j = u; j < t; ++j) d[u - s] += (x[i] > x[j]) - (x[i] < x[j]);
    }
  }
  return d;
}

std::int64_t brute_largest(std::vector<double> const& x, unsigned long long s,
                           unsigned long long t) {
  std::int64_t best = 0;
  for (std::int64_t v : brute_split_sums(x, s, t))
    best = std::max<std::int64_t>(best, v < 0 ? -v : v);
  return best;
}

// Series with ties, shifts, tiny and huge values and constant stretches.
std::vector<double> series(std::mt19937& rng, unsigned long long n, int shape) {
  std::normal_distribution<double> z;
  std::uniform_int_distribution<int> small(0, 3);
  std::vector<double> x(n);
  for (unsigned long long i = 0; i < n; ++i) {
    const double step = (i * 3 / std::max(n, 1ULL)) % 2 == 1 ? 1.5 : 0.0;
    switch (shape) {
      case 0:
        x[i] = z(rng);
        break;
      case 1:
        x[i] = small(rng) + 2.0 * step;  // many ties
        break;
      case 2:
        x[i] = (z(rng) + step) * 1e-300;
        break;
      case 3:
        x[i] = (z(rng) + step) * 1e100;
        break;
      case 4:
        x[i] = i % 50 < 20 ? 7.0 : z(rng) + step;  // constant stretches
        break;
      default:
        x[i] = z(rng) + 3.0 * step;
    }
  }
  return x;
}

qtm_detail::QtmTables literal(std::vector<double> const& x, double gamma, const char* rule) {
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  return qtm_detail::qtm_run<WilcoxonCost>(x, gamma, qtm_detail::qtm_rule(rule), cost);
}

qtm_detail::QtmTables pruned(std::vector<double> const& x, double gamma, const char* rule,
                             std::vector<Stages>* seen = nullptr) {
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  PrunedWilcoxonProgram p(x, gamma, qtm_detail::qtm_rule(rule), cost);
  qtm_detail::QtmTables tables = p.run(1);
  if (seen != nullptr) seen->push_back(p.stages());
  return tables;
}

// The pruned program against the literal one under both rules, every table bit for bit.
void expect_rules_agree(std::vector<double> const& x, double gamma, std::string const& what,
                        std::vector<Stages>* seen = nullptr) {
  for (const char* rule : {"both", "right"}) {
    expect_same_tables(literal(x, gamma, rule), pruned(x, gamma, rule, seen),
                       std::string(rule) + " " + what);
  }
}

}  // namespace

// The decomposition the bounds rest on: D_k(s, t) = D_s(o, k) + D_k(o, t) - D_s(o, t).
TEST(RankSplitSums, ThreeStretchIdentity) {
  std::mt19937 rng(3);
  const std::vector<double> x = series(rng, 40, 1);
  for (unsigned long long o = 0; o < 8; ++o) {
    for (unsigned long long s = o; s < 14; ++s) {
      for (unsigned long long t = s + 2; t <= 40; t += 5) {
        const auto dst = brute_split_sums(x, s, t), dot = brute_split_sums(x, o, t);
        for (unsigned long long k = s; k < t; ++k) {
          // D_s(o, k): the split at s of (o, k], zero when k = s
          const std::int64_t dso = k == s ? 0 : brute_split_sums(x, o, k)[s - o];
          ASSERT_EQ(dst[k - s], dso + dot[k - o] - dot[s - o]) << o << " " << s << " " << k;
        }
      }
    }
  }
}

// Fed from its origin and settled at random positions from the exact split sums, the bounds hold
// every statistic they claim to: max |D| of the stretch and of all its suffixes.
TEST(RankSplitSums, BoundsHoldBetweenAndAfterSettling) {
  std::mt19937 rng(11);
  std::bernoulli_distribution settle_now(0.3);
  for (int rep = 0; rep < 60; ++rep) {
    const std::vector<double> x = series(rng, 70, rep % 6);
    const unsigned long long o = rep % 5;
    SplitSumBounds b(o);
    std::int64_t history = 0;
    for (unsigned long long t = o + 1; t <= x.size(); ++t) {
      b.extend(t);
      history = std::max(history, brute_largest(x, o, t));
      if (settle_now(rng)) {
        const auto d = brute_split_sums(x, o, t);
        b.settle(std::max<std::int64_t>(0, *std::max_element(d.begin(), d.end())),
                 std::min<std::int64_t>(0, *std::min_element(d.begin(), d.end())));
        ASSERT_EQ(b.largest(), brute_largest(x, o, t));
      }
      ASSERT_GE(b.largest(), brute_largest(x, o, t)) << rep << " at " << t;
      std::int64_t suffixes = 0;
      for (unsigned long long s = o; s + 1 < t; ++s) {
        suffixes = std::max(suffixes, brute_largest(x, s, t));
      }
      ASSERT_GE(b.suffix_bound(), suffixes) << rep << " at " << t;
      ASSERT_GE(b.suffix_bound(), history) << rep << " at " << t;
    }
  }
}

// Lengths from 1 to a few hundred on every shape, gamma from a small to a large multiple of
// n^1.5 (the scale of the statistic).
TEST(PrunedWilcoxonProgram, MatchesTheLiteralProgramOnRandomSeries) {
  std::mt19937 rng(29);
  std::uniform_int_distribution<unsigned long long> length(31, 220);
  // gamma / n^1.5 for the shapes in turn
  const double factors[] = {0.02, 0.08, 0.15, 0.3, 0.6, 1.2};
  std::vector<Stages> runs;
  for (int rep = 0; rep < 300; ++rep) {
    const unsigned long long n = rep < 30 ? rep + 1 : length(rng);
    const double scale = std::pow(static_cast<double>(n), 1.5);
    expect_rules_agree(series(rng, n, rep % 6), factors[rep % 6] * scale + 0.25,
                       "rep " + std::to_string(rep), &runs);
  }
  // groups, bands, single starts and exact verdicts: every stage settled some judgements, so
  // each was compared with the literal program
  for (auto field : {&Stages::groups, &Stages::bands, &Stages::candidates, &Stages::exact}) {
    unsigned long long settled = 0;
    for (Stages const& r : runs) settled += r.*field;
    EXPECT_GT(settled, 0u);
  }
}

// Half-integer thresholds sit exactly on attainable statistics (max |D| / 2), where the literal
// comparison decides ties; a threshold of one quarter passes no two distinct values.
TEST(PrunedWilcoxonProgram, MatchesOnThresholdsAtAttainableValues) {
  std::mt19937 rng(7);
  for (int rep = 0; rep < 200; ++rep) {
    const double gamma = rep % 10 == 0 ? 0.25 : 0.5 * static_cast<double>(rep % 97);
    expect_rules_agree(series(rng, 2 + rep % 60, rep % 2 == 0 ? 1 : 4), gamma,
                       "tie rep " + std::to_string(rep));
  }
}

// Long series where the stretches' histories and the nodes' shifted bounds settle most steps.
TEST(PrunedWilcoxonProgram, MatchesTheLiteralProgramOnLongSeries) {
  std::mt19937 rng(5);
  const int shapes[] = {0, 1, 5, 0};
  for (int rep = 0; rep < 4; ++rep) {
    const unsigned long long n = 1000 + 300 * rep;
    const double gamma = (rep < 2 ? 0.6 : 0.25) * std::pow(static_cast<double>(n), 1.5);
    expect_rules_agree(series(rng, n, shapes[rep]), gamma, "long " + std::to_string(rep));
  }
}

// With a minimum length the bounds judge the same segments; only the choice between them
// changes, in the driver.
TEST(PrunedWilcoxonProgram, MatchesTheLiteralProgramWithAMinimumLength) {
  std::mt19937 rng(41);
  for (int rep = 0; rep < 60; ++rep) {
    const unsigned long long n = 20 + 7 * rep;
    const std::vector<double> x = series(rng, n, rep % 6);
    const double gamma = (rep % 2 == 0 ? 0.05 : 0.3) * std::pow(static_cast<double>(n), 1.5);
    const unsigned long long min_length = 2 + rep % 9;
    const qtm_detail::SegmentCost cost(x, 0, 0.0);
    for (const char* rule : {"both", "right"}) {
      const qtm_detail::QtmRule r = qtm_detail::qtm_rule(rule);
      expect_same_tables(
          qtm_detail::qtm_run_min_length<WilcoxonCost>(x, gamma, r, cost, min_length),
          PrunedWilcoxonProgram(x, gamma, r, cost).run(min_length),
          std::string(rule) + " min_length rep " + std::to_string(rep));
    }
  }
}

TEST(PrunedWilcoxonProgram, Applicability) {
  EXPECT_TRUE(PrunedWilcoxonProgram::applicable({1.0, -INFINITY, 2.0, INFINITY}));
  EXPECT_FALSE(PrunedWilcoxonProgram::applicable({1.0, NAN, 2.0}));
}
