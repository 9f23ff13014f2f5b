#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "eager_choice.h"
#include "qtm_dynamic_program.h"
#include "qtm_least_count.h"
#include "qtm_pruned_policy_ar1.h"
#include "qtm_pruned_policy_multiscale.h"
#include "qtm_pruned_policy_scale.h"
#include "qtm_pruned_policy_split_gain.h"
#include "qtm_tables_equal.h"
#include "segment_cost.h"
#include "segment_test_ar1.h"
#include "segment_test_gamma.h"
#include "segment_test_gaussian_mean.h"
#include "segment_test_gaussian_mean_variants.h"

using namespace qtm_detail;

// The pruned engines with a minimum segment length m > 1 against the literal candidate program
// with the same m: every table bit for bit, or the same failure.

namespace {

using qtm_detail::kNotReached;
using qtm_detail::QtmRule;
using qtm_detail::QtmTables;
using qtm_detail::SegmentCost;
using qtm_detail::StepChoice;

// Noise around a few mean levels held for random stretches, some of them shorter than m, so
// that positions m - 1 steps past a change are often unreachable.
std::vector<double> stretches(std::mt19937& rng, unsigned long long n, double jump) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(n);
  double level = 0.0;
  for (unsigned long long i = 0; i < n; ++i) {
    if (rng() % 25 == 0) level = jump * noise(rng);
    x[i] = level + noise(rng);
  }
  return x;
}

// The tables, or the message of the failure, of one run.
struct Outcome {
  bool failed = false;
  std::string message;
  QtmTables tables{0};
};

Outcome outcome(std::function<QtmTables()> const& run) {
  Outcome o;
  try {
    o.tables = run();
  } catch (std::runtime_error const& e) {
    o.failed = true;
    o.message = e.what();
  }
  return o;
}

void expect_same_outcome(std::function<QtmTables()> const& literal,
                         std::function<QtmTables()> const& pruned, std::string const& what,
                         unsigned long long& compared) {
  const Outcome a = outcome(literal), b = outcome(pruned);
  ASSERT_EQ(a.failed, b.failed) << what << ": " << a.message << " / " << b.message;
  if (a.failed) {
    EXPECT_EQ(a.message, b.message) << what;
    return;
  }
  ++compared;
  expect_same_tables(a.tables, b.tables, what);
}

// The literal choice under "both" with a minimum length m, written out: among the starts
// first..t-m that some segmentation reaches, the least count, then the least finite value in
// increasing start order; unreached when there is none, a failure when no value is finite.
template <class Offered>
StepChoice window_choice(std::vector<unsigned long long> const& counts, unsigned long long first,
                         unsigned long long t, unsigned long long m, Offered offered) {
  StepChoice c;
  for (unsigned long long s = first; s + m <= t; ++s) {
    if (counts[s] != kNotReached && counts[s] + 1 < c.count) c.count = counts[s] + 1;
  }
  if (c.count == kNotReached) return c;
  for (unsigned long long s = first; s + m <= t; ++s) {
    if (counts[s] == kNotReached || counts[s] + 1 != c.count) continue;
    const double u = offered(s);
    if (qtm_detail::is_finite(u) && u < c.value) {
      c.value = u;
      c.start = s;
    }
  }
  if (!qtm_detail::is_finite(c.value)) throw std::runtime_error("no finite value");
  return c;
}

}  // namespace

// The window chooser against the choice written out, with counts in no order: the starts move
// on at random, and the count each position records is the choice's, or at random another
// count or none, so that the least count falls as well as rises along the window.
TEST(LeastCountWindow, MatchesTheLiteralChoiceStepByStep) {
  EagerChoice eager(true);
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  unsigned long long builds = 0;
  for (int run = 0; run < 600; ++run) {
    const unsigned long long n = run < 10 ? run + 1 : 2 + rng() % 900;
    const unsigned long long m = 2 + rng() % 9;
    const double move = run % 3 == 0 ? 0.002 : 0.05;
    const double scramble = run % 4 == 0 ? 0.0 : 0.1;
    const std::vector<double> x = stretches(rng, n, 3.0);
    const SegmentCost cost(x, 0, 0.0);
    std::vector<unsigned long long> counts(n + 1, 0);
    std::vector<double> table(n + 1, 0.0);
    qtm_detail::LeastCountWindow<SegmentCost> window(cost, n);
    unsigned long long first = 0;
    for (unsigned long long t = 1; t <= n; ++t) {
      if (t >= 2 && unit(rng) < move) first += rng() % (t - first);
      auto offered = [&](unsigned long long s) { return table[s] + cost(s, t); };
      const StepChoice a = window_choice(counts, first, t, m, offered);
      const StepChoice b = window.choose(counts, table, first, t, m, offered);
      const std::string what = "run " + std::to_string(run) + " at " + std::to_string(t);
      ASSERT_EQ(a.value, b.value) << what;
      ASSERT_EQ(a.count, b.count) << what;
      ASSERT_EQ(a.start, b.start) << what;
      counts[t] = a.count;
      table[t] = a.count == kNotReached ? std::numeric_limits<double>::infinity() : a.value;
      if (a.count != kNotReached && unit(rng) < scramble) {
        counts[t] = unit(rng) < 0.5 ? kNotReached : rng() % (a.count + 2);
      }
    }
    builds += window.builds();
  }
  EXPECT_GT(builds, 0u);  // the survivors' path was taken
}

// The Gaussian mean and AR(1) programs under "both" and "right", with the chooser's thresholds
// at their defaults and lowered, thresholds from small (many unreachable positions, often no
// admissible long segmentation) to large.
TEST(PrunedMinLength, MeanAndAR1ProgramsMatchTheLiteralProgram) {
  std::mt19937 rng(43);
  unsigned long long compared = 0;
  for (int run = 0; run < 500; ++run) {
    EagerChoice eager(run % 2 == 1);
    const unsigned long long n = run % 50 == 0 ? 2000 + rng() % 1000 : 1 + rng() % 400;
    const unsigned long long m = 2 + rng() % (run % 5 == 0 ? 30 : 6);
    const std::vector<double> x = stretches(rng, n, 1.0 + run % 4);
    const double gamma = (0.5 + (rng() % 12)) * std::log(static_cast<double>(n) + 1.0) + 1e-3;
    for (QtmRule rule : {QtmRule::kBoth, QtmRule::kRight}) {
      const std::string what = std::string(rule == QtmRule::kBoth ? "both" : "right") + " run " +
                               std::to_string(run) + " m " + std::to_string(m);
      const SegmentCost cost(x, 0, 0.0);
      expect_same_outcome(
          [&] { return qtm_detail::qtm_run_min_length<GaussianMean>(x, gamma, rule, cost, m); },
          [&] { return qtm_detail::PrunedMeanProgram(x, gamma, rule, cost).run(m); },
          "mean " + what, compared);
      if (HasFatalFailure()) return;
      if (run % 3 != 0) continue;
      const double rho = 0.5;
      const SegmentCost ar1_cost(x, 1, rho);
      expect_same_outcome(
          [&] {
            return qtm_detail::qtm_run_min_length<AR1FocusMeanChange>(x, gamma, rule, ar1_cost, m,
                                                                      rho, 1.0);
          },
          [&] {
            return qtm_detail::PrunedAR1Program<AR1FocusMeanChange>(x, gamma, rule, ar1_cost, rho,
                                                                    1.0)
                .run(m);
          },
          "AR(1) " + what, compared);
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(compared, 500u);  // most runs found a segmentation, so tables were compared
}

// The scale programs (gamma rate and Gaussian variance) and a multiscale variant under "both".
TEST(PrunedMinLength, ScaleAndMultiscaleProgramsMatchTheLiteralProgram) {
  std::mt19937 rng(47);
  std::exponential_distribution<double> wait(1.0);
  unsigned long long compared = 0;
  for (int run = 0; run < 300; ++run) {
    EagerChoice eager(run % 2 == 1);
    const unsigned long long n = 1 + rng() % 300;
    const unsigned long long m = 2 + rng() % 6;
    const std::vector<double> levels = stretches(rng, n, 1.0);
    std::vector<double> rates(n), centred(n);
    for (unsigned long long i = 0; i < n; ++i) rates[i] = wait(rng) * std::exp(levels[i] / 2.0);
    const double gamma = (0.5 + (rng() % 10)) * std::log(static_cast<double>(n) + 1.0);
    const std::string what = "run " + std::to_string(run) + " m " + std::to_string(m);
    const SegmentCost cost(rates, 0, 0.0);
    for (QtmRule rule : {QtmRule::kBoth, QtmRule::kRight}) {
      expect_same_outcome(
          [&] { return qtm_detail::qtm_run_min_length<GammaRate>(rates, gamma, rule, cost, m); },
          [&] { return qtm_detail::PrunedRateProgram(rates, gamma, rule, cost).run(m); },
          "rate " + what, compared);
      if (HasFatalFailure()) return;
    }
    const std::vector<double> x = stretches(rng, n, 3.0);
    const SegmentCost mean_cost(x, 0, 0.0);
    const double threshold = 1.0 + (rng() % 8) / 2.0;
    expect_same_outcome(
        [&] {
          return qtm_detail::qtm_run_min_length<GaussianMeanMSL>(x, threshold, QtmRule::kBoth,
                                                                 mean_cost, m, 1.0);
        },
        [&] {
          return qtm_detail::pruned_multiscale_tables<qtm_detail::MslKind>(
              x, qtm_detail::MslPenalty{1.0}, threshold, mean_cost, 0.0, 1.0, nullptr, 0.0, 0.0, m);
        },
        "msl " + what, compared);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(compared, 300u);
}
