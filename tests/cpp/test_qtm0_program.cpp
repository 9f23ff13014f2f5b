#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qtm0_program.h"
#include "qtm_dynamic_program.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean.h"

using namespace qtm_detail;

using qtm_detail::qtm0_run;
using qtm_detail::QtmRule;

namespace {

// The Gaussian mean test of a whole segment, as a caller-supplied test.
struct GaussianMeanJudge {
  double gamma;
  bool operator()(double const* first, unsigned long long length) const {
    // A fresh test per call keeps observations of one segment out of the next, at the price of
    // rereading the whole segment.
    GaussianMean test;
    for (unsigned long long i = 0; i < length; ++i) test.update(first[i]);
    return test.passes(gamma);
  }
};

}  // namespace

TEST(Qtm0Program, AgreesWithTheCandidateProgramUnderEachRule) {
  std::mt19937 rng(9);
  std::normal_distribution<double> noise(0.0, 1.0);
  // One program gets the rule by name and the other by enum, so the name lookup is checked too.
  const std::pair<const char*, QtmRule> rules[] = {
      {"none", QtmRule::kNone}, {"right", QtmRule::kRight}, {"both", QtmRule::kBoth}};
  for (int rep = 0; rep < 12; ++rep) {
    const unsigned long long n = 4 + rep * 5;
    std::vector<double> x(n);
    // The mean jumps between 0 and 3 every 9 observations, so n = 4 and 9 have no change and
    // longer series do.
    for (unsigned long long i = 0; i < n; ++i) x[i] = noise(rng) + ((i / 9) % 2 ? 3.0 : 0.0);
    const qtm_detail::SegmentCost cost(x, 0, 0.0);
    for (auto const& rule : rules) {
      const auto want =
          qtm_detail::qtm_run<GaussianMean>(x, 2.5, qtm_detail::qtm_rule(rule.first), cost);
      const auto got = qtm0_run(x, rule.second, false, GaussianMeanJudge{2.5});
      EXPECT_EQ(got.last_starts, want.last_starts) << rule.first << " n = " << n;
      EXPECT_EQ(got.segment_counts, want.segment_counts) << rule.first << " n = " << n;
      for (unsigned long long t = 0; t <= n; ++t) {
        // Starts and counts must match exactly, but costs only up to rounding, relative to their
        // size.
        EXPECT_NEAR(got.cost_table[t], want.cost_table[t], 1e-8 * (1 + want.cost_table[t]));
      }
    }
  }
}

TEST(Qtm0Program, BothNeverChoosesASegmentContainingARejectedOne) {
  // With the usual statistic n1 n2/(n1 + n2) times the squared mean gap, {3, 9} gives 18 > 16 and
  // is rejected, while {8, 3} gives 12.5 and the whole series at most about 8.2.
  const std::vector<double> x = {8, 3, 9};
  const auto both = qtm0_run(x, QtmRule::kBoth, false, GaussianMeanJudge{16});
  EXPECT_EQ(qtm_detail::reconstruct_changepoints(both.last_starts),
            (std::vector<unsigned long long>{2, 3}));
  // Starts 0 and 1 are gone because their segments ending at 3 contain {3, 9}.
  EXPECT_EQ(both.last_index_set, (std::vector<unsigned long long>{3, 2}));
  const auto none = qtm0_run(x, QtmRule::kNone, false, GaussianMeanJudge{16});
  EXPECT_EQ(qtm_detail::reconstruct_changepoints(none.last_starts),
            std::vector<unsigned long long>{3});
}

TEST(Qtm0Program, PruningDropsDominatedCandidatesAndKeepsTheAnswer) {
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> digit(0, 9);
  unsigned long long fired = 0;
  for (int rep = 0; rep < 200; ++rep) {
    std::vector<double> x(3 + rep % 6);
    for (double& v : x) v = digit(rng);
    const GaussianMeanJudge judge{0.5 + rep % 20};
    for (QtmRule rule : {QtmRule::kNone, QtmRule::kRight, QtmRule::kBoth}) {
      const auto plain = qtm0_run(x, rule, false, judge);
      const auto pruned = qtm0_run(x, rule, true, judge);
      EXPECT_EQ(pruned.last_starts, plain.last_starts);
      EXPECT_EQ(pruned.segment_counts, plain.segment_counts);
      unsigned long long plain_calls = 0, pruned_calls = 0;
      for (unsigned long long v : plain.nb) plain_calls += v;
      for (unsigned long long v : pruned.nb) pruned_calls += v;
      EXPECT_LE(pruned_calls, plain_calls);
      // Counts the runs where pruning saved calls; with none, the comparisons above would hold
      // trivially.
      fired += pruned_calls < plain_calls;
    }
  }
  EXPECT_GT(fired, 0u);
}

TEST(Qtm0Program, OptionChecksInOrder) {
  EXPECT_THROW(qtm_detail::qtm0_rule({}, "bogus"), std::runtime_error);
  try {
    // Both arguments are bad here, so the message shows that the data are checked before the rule.
    qtm_detail::qtm0_rule({}, "bogus");
  } catch (std::runtime_error const& e) {
    EXPECT_STREQ(e.what(), "'data' must contain at least one observation.");
  }
  try {
    qtm_detail::qtm0_rule({1.0}, "None");
    // Without this, a call that does not throw would pass unnoticed.
    ADD_FAILURE() << "an unknown rule was accepted";
  } catch (std::runtime_error const& e) {
    EXPECT_STREQ(e.what(), "Invalid value for 'subtests'. Must be 'both', 'right', or 'none'.");
  }
  EXPECT_EQ(qtm_detail::qtm0_rule({1.0}, "right"), QtmRule::kRight);
}
