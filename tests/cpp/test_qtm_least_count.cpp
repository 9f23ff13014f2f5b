#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "eager_choice.h"
#include "qtm_dynamic_program.h"
#include "qtm_least_count.h"
#include "qtm_pruned_policy_ar1.h"
#include "qtm_pruned_policy_split_gain.h"
#include "qtm_tables_equal.h"
#include "segment_cost.h"
#include "segment_test_ar1.h"
#include "segment_test_gaussian_mean.h"

using namespace qtm_detail;

namespace {

using qtm_detail::least_count_choice;
using qtm_detail::LeastCountChooser;
using qtm_detail::StepChoice;

// Shapes: noise, a few mean shifts, a constant series, integers (ties), an offset of 1e8,
// outliers, tiny and huge scales, a two-valued series.
std::vector<double> series(std::mt19937& rng, unsigned long long n, int shape) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(n);
  double level = 0.0;
  for (unsigned long long i = 0; i < n; ++i) {
    if (shape == 1 && rng() % 300 == 0) level += 2.0 * noise(rng);
    double v = level + noise(rng);
    switch (shape) {
      case 2:
        v = 3.0;
        break;
      case 3:
        v = std::round(2.0 * v);
        break;
      case 4:
        v = 1e8 + v;
        break;
      case 5:
        if (rng() % 40 == 0) v += 25.0;
        break;
      case 6:
        v *= 1e-150;
        break;
      case 7:
        v *= 1e120;
        break;
      case 8:
        v = static_cast<double>(rng() % 2);
        break;
      default:
        break;
    }
    x[i] = v;
  }
  return x;
}

// Drives the choice as the pruned programs do under "both": the live starts move on at random,
// and each choice becomes the table entry of the next start. The chooser must give the literal
// scan's choice at every step, bit for bit.
template <class Cost>
void drive_cost(Cost const& cost, unsigned long long n, double move, std::mt19937& rng,
                std::string const& what, unsigned long long& scanned,
                unsigned long long& evaluated) {
  std::vector<unsigned long long> counts(n + 1, 0);
  std::vector<double> table(n + 1, 0.0);
  qtm_detail::LeastCountChooserFor<Cost> chooser(cost, n);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  unsigned long long first = 0;
  for (unsigned long long t = 1; t <= n; ++t) {
    if (t >= 2 && unit(rng) < move) first += rng() % (t - first);
    auto offered = [&](unsigned long long s) { return table[s] + cost(s, t); };
    const StepChoice a = least_count_choice(counts, first, t, offered);
    const StepChoice b = chooser.choose(counts, table, first, t, offered);
    ASSERT_EQ(a.value, b.value) << what << " at " << t;
    ASSERT_EQ(a.count, b.count) << what << " at " << t;
    ASSERT_EQ(a.start, b.start) << what << " at " << t;
    unsigned long long members = 0;
    while (first + members < t && counts[first + members] == counts[first]) ++members;
    scanned += members;
    evaluated += chooser.survivors() > 0 ? chooser.survivors() : members;
    counts[t] = a.count;
    table[t] = a.value;
  }
}

void drive(std::vector<double> const& x, unsigned long long order, double rho, double move,
           std::mt19937& rng, std::string const& what, unsigned long long& scanned,
           unsigned long long& evaluated) {
  const qtm_detail::SegmentCost cost(x, order, rho);
  drive_cost(cost, x.size(), move, rng, what, scanned, evaluated);
}

}  // namespace

TEST(LeastCountChooser, MatchesTheLiteralScanStepByStep) {
  EagerChoice eager;
  std::mt19937 rng(23);
  const double rhos[] = {0.0, 0.5, -0.7, 0.95};
  const double moves[] = {0.002, 0.01, 0.05, 0.3};
  unsigned long long scanned = 0, evaluated = 0;
  for (int run = 0; run < 900; ++run) {
    const unsigned long long n = run < 10 ? run + 1 : 2 + rng() % 1500;
    const int shape = run % 9;
    const unsigned long long order = run % 3 == 2 ? 1 : 0;
    const double rho = order == 1 ? rhos[rng() % 4] : 0.0;
    const std::vector<double> x = series(rng, n, shape);
    // the pruning is measured where it can act: noise, shifts and offsets (ties, constant runs
    // and extreme scales keep every member)
    unsigned long long s = 0, e = 0;
    drive(x, order, rho, moves[rng() % 4], rng,
          "run " + std::to_string(run) + " shape " + std::to_string(shape), s, e);
    if (shape <= 1 || shape == 4) {
      scanned += s;
      evaluated += e;
    }
    if (HasFatalFailure()) return;
  }
  // the survivors' path was taken, and it dropped most members
  EXPECT_LT(evaluated * 3, scanned);
}

// The whole pruned programs against the literal one, with the survivors' path taken from the
// first repeated set on: few-change series, where the sets of the least count grow long.
TEST(LeastCountChooser, PrunedProgramsMatchTheLiteralProgram) {
  EagerChoice eager;
  std::mt19937 rng(31);
  for (int run = 0; run < 300; ++run) {
    const unsigned long long n = 1 + rng() % 1200;
    const int shape = run % 6 == 0 ? 3 : run % 2;
    const std::vector<double> x = series(rng, n, shape);
    const double gamma = (0.5 + (rng() % 16) / 2.0) * std::log(static_cast<double>(n) + 1.0) + 1e-3;
    const qtm_detail::SegmentCost cost(x, 0, 0.0);
    qtm_detail::PrunedMeanProgram program(x, gamma, qtm_detail::QtmRule::kBoth, cost);
    expect_same_tables(
        qtm_detail::qtm_run<GaussianMean>(x, gamma, qtm_detail::QtmRule::kBoth, cost),
        program.run(1), "mean run " + std::to_string(run));
    if (HasFatalFailure()) return;
  }
  for (int run = 0; run < 200; ++run) {
    const unsigned long long n = 1 + rng() % 600;
    const std::vector<double> x = series(rng, n, run % 2);
    const double rho = run % 3 == 0 ? 0.0 : 0.6;
    const double gamma = (1.0 + (rng() % 8)) * std::log(static_cast<double>(n) + 1.0);
    const qtm_detail::SegmentCost cost(x, 1, rho);
    qtm_detail::PrunedAR1Program<AR1FocusMeanChange> program(x, gamma, qtm_detail::QtmRule::kBoth,
                                                             cost, rho, 1.0);
    expect_same_tables(qtm_detail::qtm_run<AR1FocusMeanChange>(x, gamma, qtm_detail::QtmRule::kBoth,
                                                               cost, rho, 1.0),
                       program.run(1), "AR(1) run " + std::to_string(run));
    if (HasFatalFailure()) return;
  }
}

// The scale tests' cost (the likelihood of a scale, on squares for the variance test and on the
// values for the rate test): the same step-by-step agreement, on Gaussian data with mean shifts
// and variance changes, with exact zeros (the floor of the cost, where the sieve stands down),
// tiny and huge scales, and two-valued data (ties).
TEST(LeastCountChooser, ScaleCostMatchesTheLiteralScanStepByStep) {
  EagerChoice eager;
  std::mt19937 rng(29);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double moves[] = {0.002, 0.01, 0.05, 0.3};
  unsigned long long scanned = 0, evaluated = 0;
  for (int run = 0; run < 600; ++run) {
    const unsigned long long n = run < 10 ? run + 1 : 2 + rng() % 1500;
    const int shape = run % 6;
    std::vector<double> x(n);
    double level = 0.0, scale = 1.0;
    for (unsigned long long i = 0; i < n; ++i) {
      if (shape == 1 && rng() % 300 == 0) level += 2.0 * noise(rng);
      if (shape == 2 && rng() % 300 == 0) scale = std::exp(noise(rng));
      double v = scale * (level + noise(rng));
      if (shape == 3 && rng() % 50 == 0) v = 0.0;
      if (shape == 4) v *= run % 2 == 0 ? 1e-100 : 1e100;
      if (shape == 5) v = 1.0 + static_cast<double>(rng() % 2);
      x[i] = v;
    }
    const bool squared = run % 3 != 2;
    if (!squared) {
      for (double& v : x) v = std::fabs(v);
    }
    const qtm_detail::ScaleCost cost(x, squared);
    unsigned long long s = 0, e = 0;
    drive_cost(cost, n, moves[rng() % 4], rng,
               "run " + std::to_string(run) + " shape " + std::to_string(shape), s, e);
    if (shape <= 2) {
      scanned += s;
      evaluated += e;
    }
    if (HasFatalFailure()) return;
  }
  // the survivors' path was taken, and it dropped most members
  EXPECT_LT(evaluated * 3, scanned);
}
