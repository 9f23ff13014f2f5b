// Where the long loops poll for a user interrupt. Outside R the poll only counts (see
// interrupt_stub.cpp); every loop counts its work towards the shared budget, so a run that does W
// units of work in steps of at most S units polls at least W / (kPollWork + S) times, and the
// user never waits for more than about kPollWork units between two polls. Passes that cost more
// than plain arithmetic count kSplitWork or kFocusWork units each.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "classical.h"
#include "fed_segment_test.h"
#include "interrupt.h"
#include "qtm_candidate_queue.h"
#include "qtm_dynamic_program.h"
#include "scan_consistency_sharp.h"
#include "scan_verzelen.h"
#include "segment_cost.h"
#include "segment_test_ar1.h"
#include "segment_test_gaussian_mean_dyadic.h"
#include "segment_test_gaussian_mean_variants.h"
#include "segment_test_rank.h"
#include "smuce.h"

using namespace qtm_detail;

namespace qtm_detail {
extern unsigned long long interrupt_polls;
}

namespace {

using qtm_detail::kFocusWork;
using qtm_detail::kPollWork;
using qtm_detail::kSplitWork;

unsigned long long polls_during(std::function<void()> const& run) {
  qtm_detail::interrupt_polls = 0;
  run();
  return qtm_detail::interrupt_polls;
}

// The fewest polls a run of `work` units in steps of at most `step` units can make.
unsigned long long fewest_polls(double work, double step) {
  return static_cast<unsigned long long>(work / (static_cast<double>(kPollWork) + step));
}

// n(n+1)/2: the work of a loop whose step t costs about t units
double triangle(double n) {
  return n * (n + 1.0) / 2.0;
}

std::vector<double> noise(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> z;
  std::vector<double> x(n);
  for (double& v : x) v = z(gen);
  return x;
}

}  // namespace

TEST(InterruptPoll, PollsOnceTheBudgetIsSpentAndStartsAgain) {
  qtm_detail::work_since_poll = 0;
  qtm_detail::interrupt_polls = 0;
  qtm_detail::poll_interrupt(kPollWork - 1);
  EXPECT_EQ(qtm_detail::interrupt_polls, 0u);
  qtm_detail::poll_interrupt(1);
  EXPECT_EQ(qtm_detail::interrupt_polls, 1u);
  EXPECT_EQ(qtm_detail::work_since_poll, 0u);
  // one step of any size polls at most once
  qtm_detail::poll_interrupt(10 * kPollWork);
  EXPECT_EQ(qtm_detail::interrupt_polls, 2u);
  for (unsigned long long i = 0; i < 3 * kPollWork; ++i) qtm_detail::poll_interrupt(1);
  EXPECT_EQ(qtm_detail::interrupt_polls, 5u);
}

TEST(InterruptPoll, ClassicalProceduresPollAsTheyGo) {
  const std::size_t n = 3000;
  const std::vector<double> x = noise(n, 1);
  EXPECT_GE(polls_during([&] { qtm_detail::optimal_partitioning(x, 10.0); }),
            fewest_polls(triangle(n), n));
  // column c takes the ends k = c+1..n, each with k - c splits
  const std::vector<double> y(x.begin(), x.begin() + 1000);
  const std::size_t K = 10;
  double work = 0;
  for (std::size_t c = 1; c < K; ++c) work += triangle(1000.0 - c);
  EXPECT_GE(polls_during([&] { qtm_detail::segment_neighbourhood(y, K); }),
            fewest_polls(work, 1000));
  EXPECT_GE(fewest_polls(work, 1000), 4u);
}

TEST(InterruptPoll, SmucePollsAsItGoes) {
  // on a flat series every start stays feasible, so the rescanning program's end e scans e + 1
  // starts
  const std::vector<double> y(3000, 0.0);
  for (bool dyadic : {false, true}) {
    EXPECT_GE(polls_during([&] {
                qtm_detail::smuce_segmentation(y.data(), y.size(), 1.0, 1.0, dyadic, 1, true);
              }),
              fewest_polls(triangle(3000), 3000))
        << "dyadic = " << dyadic;
  }
  // the tracked program counts a share of a poll at every end however little it rescans
  const std::vector<double> flat(200000, 0.0);
  for (bool dyadic : {false, true}) {
    EXPECT_GE(polls_during([&] {
                qtm_detail::smuce_segmentation(flat.data(), flat.size(), 1.0, 1.0, dyadic);
              }),
              fewest_polls(64.0 * flat.size(), flat.size()))
        << "dyadic = " << dyadic;
  }
}

TEST(InterruptPoll, ScansAndQueuesPollAsTheyGo) {
  const std::size_t n = 250;
  const std::vector<double> x = noise(n, 2);
  // without the bound every segment of length m goes through its m - 1 splits
  double work = 0;
  for (double m = 2; m <= n; ++m) work += (n - m + 1) * m * kSplitWork;
  const double step = n * static_cast<double>(kFocusWork);
  EXPECT_GE(fewest_polls(work, step), 8u);
  EXPECT_GE(polls_during([&] { qtm_detail::verzelen_statistic(x, 1.0, n, false); }),
            fewest_polls(work, step));
  EXPECT_GE(polls_during([&] { qtm_detail::consistency_sharp_statistic(x, 1.0, n, false); }),
            fewest_polls(work, step));
  // nothing is rejected at a huge gamma: the queue at position t holds t candidates
  const std::vector<double> z = noise(1000, 3);
  const qtm_detail::SegmentCost cost(z, 0, 0.0);
  const unsigned long long fewest = fewest_polls(triangle(1000) * kFocusWork, 1000 * kFocusWork);
  EXPECT_GE(fewest, 8u);
  EXPECT_GE(polls_during([&] { qtm_detail::verzelen_queue_tables(z, 1e300, 1.0, cost); }), fewest);
  EXPECT_GE(polls_during([&] { qtm_detail::consistency_sharp_queue_tables(z, 1e300, 1.0, cost); }),
            fewest);
}

TEST(InterruptPoll, TestsThatScanTheirWholeSegmentPollAsTheyGo) {
  const std::size_t n = 3000;
  const std::vector<double> x = noise(n, 4);
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  const unsigned long long fewest = fewest_polls(triangle(n), n);
  EXPECT_GE(fewest, 4u);
  // the rank-sum test scans its segment when its bound cannot settle a judgement, which at gamma
  // 0 is every judgement
  EXPECT_GE(polls_during([&] {
              WilcoxonCost w = fresh_over<WilcoxonCost>(x);
              for (double v : x) {
                w.update(v);
                EXPECT_EQ(w.passes(0.0), w.statistic() <= 0.0);
              }
            }),
            fewest);
  // under "none" with a huge gamma the first candidate is judged at every position
  EXPECT_GE(polls_during([&] {
              qtm_detail::qtm_run<MedianMoodCost>(x, 1e300, qtm_detail::QtmRule::kNone, cost);
            }),
            fewest);
  double rho = 0.3, sigma2 = 1.0;
  bool profile = false;
  EXPECT_GE(polls_during([&] {
              qtm_detail::qtm_run<AR1ExactMeanChange>(x, 1e300, qtm_detail::QtmRule::kNone, cost,
                                                      rho, sigma2, profile);
            }),
            fewest);
  double variance = 1.0;
  EXPECT_GE(polls_during([&] {
              qtm_detail::qtm_run<GaussianMeanMosumSqrt>(x, 1e300, qtm_detail::QtmRule::kNone, cost,
                                                         variance);
            }),
            fewest);
  // the dyadic procedure feeds every live candidate every observation; none is rejected here
  const std::vector<double> y(x.begin(), x.begin() + 1000);
  const qtm_detail::SegmentCost y_cost(y, 0, 0.0);
  std::vector<double> bands(qtm_detail::dyadic_band_count(y.size()), 1e300);
  unsigned long long length = y.size();
  const unsigned long long fewest_dyadic =
      fewest_polls(triangle(1000) * kFocusWork, 1000 * kFocusWork);
  EXPECT_GE(fewest_dyadic, 8u);
  EXPECT_GE(polls_during([&] {
              qtm_detail::qtm_run<GaussianMeanDyadic>(y, 0.0, qtm_detail::QtmRule::kBoth, y_cost,
                                                      bands, length);
            }),
            fewest_dyadic);
}
