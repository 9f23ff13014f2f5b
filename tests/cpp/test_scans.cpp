/*
 * Compares the queue procedures of two scan tests with slower, direct computations. A seeded noisy
 * series with level shifts goes both to a queue procedure and to the candidate dynamic program,
 * whose test rescans its own observations at every judgement, and the resulting tables must agree.
 * Further tests require the same scan statistic with the pruning flag on and off, and a refusal of
 * series whose length is not the calibrated one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "qtm_candidate_queue.h"
#include "qtm_dynamic_program.h"
#include "qtm_empirical_both.h"
#include "scan_consistency_sharp.h"
#include "scan_verzelen.h"
#include "segment_cost.h"

namespace {

using qtm_detail::QtmTables;
using qtm_detail::SegmentCost;

enum class Scan { kVerzelen, kSharp };

// Judges one segment by every split of its own observations, with no prefix table, no centring
// and no pruning: the plain definition of the two scan values.
class DirectScanTest {
 public:
  DirectScanTest(Scan scan, double sigma2, double n_total)
      : scan_(scan), sigma2_(sigma2), n_total_(n_total) {}

  void update(double x) { xs_.push_back(x); }

  // Rescans every split on each call. With fewer than two observations there is no split, so the
  // result is minus infinity and passes every finite threshold, negative ones included.
  double statistic() const {
    const double m = static_cast<double>(xs_.size());
    double total = 0.0;
    for (double x : xs_) total += x;
    double best = -std::numeric_limits<double>::infinity(), left = 0.0;
    for (std::size_t k = 1; k < xs_.size(); ++k) {
      left += xs_[k - 1];
      const double kd = static_cast<double>(k);
      const double z = (left / kd - (total - left) / (m - kd)) / std::sqrt(sigma2_);
      const double w = kd * (m - kd) / m;
      // Equals log(n_total / w), so balanced splits pay the least. Since w is at most m / 4, the
      // logarithm is positive as long as m does not exceed n_total, which the square root below
      // relies on.
      const double pen = std::log(n_total_ * m / (kd * (m - kd)));
      // For the values 40, 42 with sigma2 1 and n_total 160, z = -2, w = 0.5 and pen = log 320,
      // about 5.77: kVerzelen gives 0.5 - 11.54 = -11.04 and kSharp 1.41 - 3.40 = -1.98.
      const double v = scan_ == Scan::kVerzelen ? w * z * z / 4 - 2 * pen
                                                : std::fabs(z) * std::sqrt(w) - std::sqrt(2 * pen);
      best = std::max(best, v);
    }
    return best;
  }

  bool passes(double gamma) const { return statistic() <= gamma; }

 private:
  Scan scan_;
  double sigma2_;
  double n_total_;
  std::vector<double> xs_;
};

std::vector<double> piecewise_series(unsigned long long n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(n);
  // The integer division makes blocks of 37 values whose levels cycle through 40, 42.5 and 45.
  for (unsigned long long i = 0; i < n; ++i) x[i] = noise(gen) + 2.5 * ((i / 37) % 3) + 40.0;
  return x;
}

QtmTables queue_tables(Scan scan, std::vector<double> const& x, double gamma, double sigma2,
                       SegmentCost const& cost) {
  return scan == Scan::kVerzelen
             ? qtm_detail::verzelen_queue_tables(x, gamma, sigma2, cost)
             : qtm_detail::consistency_sharp_queue_tables(x, gamma, sigma2, cost);
}

}  // namespace

// The queue procedures must make the same segmentation as the candidate dynamic program under the
// rule "both" with a test that scans its whole segment directly: both admit a segment exactly
// when none of its sub-segments has a value above gamma.
TEST(ScanQueues, AgreeWithTheBothRuleOverADirectSegmentTest) {
  struct Case {
    Scan scan;
    double gamma;
    double sigma2;
  };
  // Negative thresholds still tell segments apart because the penalty pulls values below zero: at
  // n 160 and sigma2 1 two equal values score -11.54 under kVerzelen, so -9.0 admits a pair as
  // long as its values differ by no more than about 4.5.
  const Case cases[] = {{Scan::kVerzelen, 0.5, 1.0}, {Scan::kVerzelen, -9.0, 1.0},
                        {Scan::kVerzelen, 4.0, 2.0}, {Scan::kSharp, 0.3, 1.0},
                        {Scan::kSharp, -2.9, 1.0},   {Scan::kSharp, 1.5, 0.5}};
  unsigned seed = 1;
  for (Case const& c : cases) {
    const std::vector<double> x = piecewise_series(160, seed++);
    const SegmentCost cost(x, 0, 0.0);
    const QtmTables got = queue_tables(c.scan, x, c.gamma, c.sigma2, cost);
    const QtmTables want =
        qtm_detail::qtm_run<DirectScanTest>(x, c.gamma, qtm_detail::QtmRule::kBoth, cost, c.scan,
                                            c.sigma2, static_cast<double>(x.size()));
    EXPECT_EQ(got.last_starts, want.last_starts) << "gamma " << c.gamma;
    EXPECT_EQ(got.segment_counts, want.segment_counts) << "gamma " << c.gamma;
    EXPECT_EQ(got.nb, want.nb) << "gamma " << c.gamma;
    EXPECT_EQ(got.last_index_set, want.last_index_set) << "gamma " << c.gamma;
    for (std::size_t t = 0; t < x.size(); ++t) {
      EXPECT_NEAR(got.cost_table[t], want.cost_table[t], 1e-9 * (1 + want.cost_table[t]));
    }
  }
}

TEST(ScanStatistics, PruningNeverChangesTheStatistic) {
  for (unsigned seed = 10; seed < 14; ++seed) {
    const std::vector<double> x = piecewise_series(220, seed);
    for (double sigma2 : {0.3, 1.0, 4.0}) {
      const int n = static_cast<int>(x.size());
      // Equality is exact because pruning may only skip splits that cannot raise the maximum; a
      // tolerance would hide a wrongly skipped split.
      EXPECT_EQ(qtm_detail::verzelen_statistic(x, sigma2, n, true),
                qtm_detail::verzelen_statistic(x, sigma2, n, false));
      EXPECT_EQ(qtm_detail::consistency_sharp_statistic(x, sigma2, 3 * n, true),
                qtm_detail::consistency_sharp_statistic(x, sigma2, 3 * n, false));
    }
  }
}

TEST(EmpiricalBoth, OnlyTheCalibratedLengthIsAccepted) {
  // 999 and 1001 lie on either side of the required 1000, so a check for only a minimum or only a
  // maximum length would be caught.
  for (std::size_t n : {1u, 999u, 1001u}) {
    const std::vector<double> x(n, 1.0);
    const SegmentCost cost(x, 0, 0.0);
    try {
      qtm_detail::empirical_both_queue_tables(x, 0.0, 1.0, cost);
      ADD_FAILURE() << "length " << n << " accepted";
    } catch (std::runtime_error const& e) {
      EXPECT_STREQ(e.what(),
                   "subtests = 'both_empirical' requires data of length 1000 (the calibrated "
                   "series length).");
    }
  }
}
