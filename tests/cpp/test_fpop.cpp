/*
 * Compares functional pruning with plain optimal partitioning on a long noisy series, checks the
 * value chosen for centring, and counts how often the long loops poll for an interrupt. Polling is
 * observed through counters in qtm_detail that are shared by all callers, so each test sets them
 * to zero before it measures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "classical.h"
#include "fpop.h"
#include "interrupt.h"

namespace qtm_detail {
extern unsigned long long interrupt_polls;
}

namespace {

std::vector<double> blocks_with_noise(std::size_t n, std::size_t block, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise;
  std::vector<double> x(n);
  // Integer division gives the block number, and its remainder by 3 makes the levels cycle through
  // 0, 2 and 4.
  for (std::size_t i = 0; i < n; ++i) x[i] = noise(gen) + 2.0 * static_cast<double>(i / block % 3);
  return x;
}

}  // namespace

TEST(FunctionalPruning, SameOptimumAsOptimalPartitioningOnALongSeries) {
  const std::vector<double> x = blocks_with_noise(3000, 250, 7);
  for (double beta : {0.0, 2.0 * std::log(3000.0), 500.0}) {
    const auto op = qtm_detail::optimal_partitioning(x, beta);
    const auto fp = qtm_detail::functional_pruning(x, beta);
    // The chosen last starts must agree exactly, while costs may differ by rounding. A penalty of
    // 0 makes splits free and 500 makes them rare.
    EXPECT_EQ(fp.last, op.last) << "beta = " << beta;
    for (std::size_t j = 0; j < x.size(); ++j) {
      ASSERT_NEAR(fp.cost[j], op.cost[j], 1e-9 * (1.0 + std::fabs(op.cost[j])))
          << "beta = " << beta << ", j = " << j;
    }
  }
}

TEST(FunctionalPruning, CentringReferenceIsTheObservationNearestTheMean) {
  const std::vector<double> x = {4.0, -3.0, 1.25, 0.5, 7.0, 1.5};  // mean 1.875
  EXPECT_EQ(qtm_detail::centring_reference(x.data(), x.size()), 1.5);
  const std::vector<double> tie = {3.0, 1.0, 0.0, 4.0};  // mean 2: 3 and 1 as near, 3 first
  EXPECT_EQ(qtm_detail::centring_reference(tie.data(), tie.size()), 3.0);
  const std::vector<double> big = {1e308, 1.6e308, 1.7e308};  // a plain mean overflows
  EXPECT_EQ(qtm_detail::centring_reference(big.data(), big.size()), 1.6e308);
}

// At most 4096 steps between polls, and a poll per step once one step's work fills the budget.
TEST(InterruptPolls, AfterEnoughStepsOrWork) {
  // Work left over from an earlier test would bring the first poll forward and spoil the exact
  // count.
  qtm_detail::work_since_poll = 0;
  qtm_detail::interrupt_polls = 0;
  for (int i = 0; i < 3 * 4096; ++i) qtm_detail::poll_interrupt(qtm_detail::kStepWork);
  EXPECT_EQ(qtm_detail::interrupt_polls, 3u);
  qtm_detail::interrupt_polls = 0;
  for (int i = 0; i < 10; ++i) qtm_detail::poll_interrupt(qtm_detail::kPollWork);
  EXPECT_EQ(qtm_detail::interrupt_polls, 10u);
}

TEST(InterruptPolls, PeltAndFunctionalPruningPoll) {
  const std::vector<double> x = blocks_with_noise(50000, 1000, 8);
  qtm_detail::interrupt_polls = 0;
  qtm_detail::functional_pruning(x, 2.0 * std::log(50000.0));
  // Integer division makes this at least 12 polls for 50000 steps.
  EXPECT_GE(qtm_detail::interrupt_polls, 50000u / 4096u);
  qtm_detail::interrupt_polls = 0;
  qtm_detail::pelt(x, 2.0 * std::log(50000.0));
  EXPECT_GE(qtm_detail::interrupt_polls, 50000u / 4096u);
}
