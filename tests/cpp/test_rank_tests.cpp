#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "fed_segment_test.h"
#include "segment_test_quantile.h"
#include "segment_test_rank.h"
#include "segment_test_variance_cost.h"

using namespace qtm_detail;

namespace {

// Brute-force statistics of a whole segment, each from its definition.
double brute_exact_spread(std::vector<double> xs, double tau) {
  std::sort(xs.begin(), xs.end());
  const double a = static_cast<double>(xs.size() - 1);
  return xs[static_cast<std::size_t>(std::floor((1 - tau) * a))] -
         xs[static_cast<std::size_t>(std::floor(tau * a))];
}

double brute_variance(const std::vector<double>& xs) {
  double mean = 0.0, ss = 0.0;
  for (double x : xs) mean += x;
  mean /= static_cast<double>(xs.size());
  for (double x : xs) ss += (x - mean) * (x - mean);
  return ss / static_cast<double>(xs.size());
}

// max over splits of |U - n_L n_R / 2|, U counting (left > right) pairs and ties as one half
double brute_wilcoxon(const std::vector<double>& xs) {
  const std::size_t m = xs.size();
  double best = 0.0;
  for (std::size_t k = 1; k < m; ++k) {
    double u = 0.0;
    for (std::size_t i = 0; i < k; ++i) {
      for (std::size_t j = k; j < m; ++j) u += xs[i] > xs[j] ? 1.0 : xs[i] == xs[j] ? 0.5 : 0.0;
    }
    best = std::max(best, std::fabs(u - 0.5 * static_cast<double>(k * (m - k))));
  }
  return best;
}

// max over splits of sum (observed - expected)^2 / expected over the 2x2 table of side by
// (below, above) the upper median, values at the median left out
double brute_mood(const std::vector<double>& xs) {
  const std::size_t m = xs.size();
  if (m <= 1) return 0.0;
  std::vector<double> sorted = xs;
  std::sort(sorted.begin(), sorted.end());
  const double med = sorted[m / 2];
  double best = 0.0;
  for (std::size_t k = 1; k < m; ++k) {
    double table[2][2] = {{0, 0}, {0, 0}};
    for (std::size_t i = 0; i < m; ++i) {
      if (xs[i] != med) table[i < k ? 0 : 1][xs[i] < med ? 0 : 1] += 1.0;
    }
    const double rows[2] = {table[0][0] + table[0][1], table[1][0] + table[1][1]};
    const double cols[2] = {table[0][0] + table[1][0], table[0][1] + table[1][1]};
    const double total = rows[0] + rows[1];
    if (rows[0] == 0 || rows[1] == 0 || cols[0] == 0 || cols[1] == 0) continue;
    double chi = 0.0;
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 2; ++c) {
        const double e = rows[r] * cols[c] / total;
        chi += (table[r][c] - e) * (table[r][c] - e) / e;
      }
    }
    best = std::max(best, chi);
  }
  return best;
}

}  // namespace

TEST(RankTests, WorkedValues) {
  EXPECT_EQ(fed<VarianceCost>({4}).statistic(), 0.0);
  EXPECT_EQ(fed<VarianceCost>({1, 3}).statistic(), 1.0);
  EXPECT_EQ(fed<VarianceCost>({1, 3}).m2, 2.0);
  EXPECT_TRUE(fed<VarianceCost>({0, 2}).passes(1.0));
  EXPECT_FALSE(fed<VarianceCost>({0, 3}).passes(1.0));

  for (const auto& order : std::vector<std::vector<double>>{{1, 2, 3, 4, 5}, {4, 2, 5, 1, 3}}) {
    const auto t = fed<QuantileCostExact>(order, 0.25);
    EXPECT_EQ(t.lower_value(), 2.0);
    EXPECT_EQ(t.upper_value(), 4.0);
    EXPECT_EQ(t.statistic(), 2.0);
  }
  const auto q = fed<QuantileCost>({5, 1, 3}, 0.25);
  EXPECT_EQ(q.lower_value(), 3.0);
  EXPECT_EQ(q.upper_value(), 5.0);
  EXPECT_EQ(q.statistic(), 2.0);

  // D_0 = sign(2 - 1) = 1; then D_0 = 1 + sign(2 - 3) = 0 and D_1 = sign(2 - 3) + sign(1 - 3) = -2
  WilcoxonCost w = fresh_over<WilcoxonCost>({2, 1, 3});
  w.update(2);
  w.update(1);
  EXPECT_EQ(w.statistic(), 0.5);
  w.update(3);
  EXPECT_EQ(w.statistic(), 1.0);
  EXPECT_EQ(fed<WilcoxonCost>({1, 2}).statistic(), 0.5);

  EXPECT_EQ(fed<MedianMoodCost>({1, 2}).statistic(), 0.0);
  EXPECT_DOUBLE_EQ(fed<MedianMoodCost>({1, 2, 3, 4, 5, 6}).statistic(), 5.0);
  const auto constant = fed<MedianMoodCost>({7, 7, 7, 7});
  EXPECT_EQ(constant.statistic(), 0.0);
  EXPECT_TRUE(constant.passes(0.0));
}

TEST(RankTests, EmptyTestsHaveNoStatisticAndFail) {
  EXPECT_TRUE(std::isnan(QuantileCost(0.25).statistic()));
  EXPECT_TRUE(std::isnan(fresh_over<QuantileCostExact>({}, 0.25).statistic()));
  EXPECT_TRUE(std::isnan(VarianceCost().statistic()));
  EXPECT_TRUE(std::isnan(fresh_over<WilcoxonCost>({}).statistic()));
  EXPECT_FALSE(VarianceCost().passes(1e300));
  EXPECT_EQ(fresh_over<MedianMoodCost>({}).statistic(), 0.0);
}

TEST(RankTests, HalfQuantileSpreadIsZero) {
  std::mt19937_64 rng(2);
  std::normal_distribution<double> draw;
  std::vector<double> xs(200);
  for (double& x : xs) x = draw(rng);
  QuantileCost p2(0.5);
  QuantileCostExact exact = fresh_over<QuantileCostExact>(xs, 0.5);
  for (double x : xs) {
    p2.update(x);
    exact.update(x);
    ASSERT_EQ(p2.statistic(), 0.0);
    ASSERT_EQ(exact.statistic(), 0.0);
  }
}

TEST(RankTests, StatisticsAgreeWithBruteForceAfterEveryObservation) {
  std::mt19937_64 rng(9);
  for (int rep = 0; rep < 6; ++rep) {
    std::uniform_int_distribution<int> draw(0, 2 + 3 * rep);  // many ties in the early reps
    std::vector<double> all(45);
    for (int m = 1; m <= 45; ++m) all[m - 1] = 0.5 * draw(rng) + (m > 25 ? rep : 0);
    QuantileCostExact exact = fresh_over<QuantileCostExact>(all, 0.2);
    VarianceCost var;
    WilcoxonCost wil = fresh_over<WilcoxonCost>(all);
    MedianMoodCost mood = fresh_over<MedianMoodCost>(all);
    std::vector<double> xs;
    for (int m = 1; m <= 45; ++m) {
      const double x = all[m - 1];
      xs.push_back(x);
      exact.update(x);
      var.update(x);
      wil.update(x);
      mood.update(x);
      ASSERT_EQ(exact.statistic(), brute_exact_spread(xs, 0.2)) << "rep " << rep << ", m " << m;
      ASSERT_NEAR(var.statistic(), brute_variance(xs), 1e-12 * (1 + brute_variance(xs)));
      ASSERT_EQ(wil.statistic(), brute_wilcoxon(xs)) << "rep " << rep << ", m " << m;
      ASSERT_NEAR(mood.statistic(), brute_mood(xs), 1e-12 * (1 + brute_mood(xs)))
          << "rep " << rep << ", m " << m;
    }
  }
}

namespace {

// The rank-sum test as first written: one split sum per observation of the segment, each
// updated at every observation, and the statistic kept exact. The reference for the bounded test.
class SplitSumWilcoxon final : public TestBase {
 public:
  using Series = qtm_detail::SeriesView;

  Series const* series;
  unsigned long long start;
  std::int32_t count = 0;
  // entry k: sum of sign(v_j - v_t) over j <= k < t, which is 2 U_k - n_L n_R
  std::vector<std::int64_t> split_sums;
  std::int64_t max_abs = 0;

  SplitSumWilcoxon(Series const& s, unsigned long long first) : series(&s), start(first) {}
  void update(double x) override {
    const std::size_t m = static_cast<std::size_t>(count);
    qtm_detail::poll_interrupt(m + 1);
    // s runs over the sign of every earlier value against x; split j gains the signs of v_0..v_j
    double const* values = series->from(start);
    std::int64_t* sums = split_sums.data();
    std::int64_t s = 0, largest = 0;
    for (std::size_t j = 0; j + 1 < m; ++j) {
      s += (values[j] > x) - (values[j] < x);
      sums[j] += s;
      largest = std::max<std::int64_t>(largest, std::llabs(sums[j]));
    }
    ++count;
    if (m > 0) {  // the newest split, after every earlier value
      s += (values[m - 1] > x) - (values[m - 1] < x);
      split_sums.push_back(s);
      largest = std::max<std::int64_t>(largest, std::llabs(s));
    }
    max_abs = largest;
  }
  double statistic() const override {
    return count == 0 ? NAN : 0.5 * static_cast<double>(max_abs);
  }
};

}  // namespace

// Every decision of the bounded test, at thresholds on both sides of the exact statistic and far
// from it, in any order of judgements, is the reference's; so are the programs' tables.
TEST(RankTests, BoundedRankSumTestDecidesAsTheSplitSums) {
  std::mt19937_64 rng(31);
  int tracked = 0, bounded_only = 0;  // observations met with and without the split sums
  for (int rep = 0; rep < 8; ++rep) {
    std::uniform_int_distribution<int> draw(0, rep < 3 ? 3 : 1000);  // ties in the early reps
    std::vector<double> all(400);
    for (std::size_t i = 0; i < all.size(); ++i) {
      all[i] = draw(rng) + (rep % 2 && i >= 250 ? 400.0 : 0.0) + (rep == 7 ? 1e8 : 0.0);
    }
    WilcoxonCost bounded = fresh_over<WilcoxonCost>(all);
    SplitSumWilcoxon reference = fresh_over<SplitSumWilcoxon>(all);
    std::uniform_int_distribution<int> skip(0, 5);
    for (std::size_t m = 1; m <= all.size(); ++m) {
      (bounded.tracks_splits() ? tracked : bounded_only) += 1;
      bounded.update(all[m - 1]);
      reference.update(all[m - 1]);
      if (skip(rng) > 0 && m < all.size()) continue;  // judged now and then, as candidates are
      const double exact = reference.statistic();
      // the last threshold asked decides whether the split sums move with the next observations
      std::vector<double> gammas = {exact - 0.5,
                                    exact,
                                    exact + 0.5,
                                    2.0 * exact,
                                    0.25 * exact,
                                    -1.0,
                                    std::numeric_limits<double>::quiet_NaN()};
      std::shuffle(gammas.begin(), gammas.end(), rng);
      for (double gamma : gammas) {
        ASSERT_EQ(bounded.passes(gamma), reference.passes(gamma))
            << "rep " << rep << ", m " << m << ", gamma " << gamma;
      }
      ASSERT_EQ(bounded.statistic(), exact) << "rep " << rep << ", m " << m;
    }
  }
  // both ways of following the observations were taken
  EXPECT_GT(tracked, 100);
  EXPECT_GT(bounded_only, 100);
  for (int rep = 0; rep < 8; ++rep) {
    std::normal_distribution<double> noise;
    std::vector<double> x(200);
    const std::size_t change = 60 * (1 + rep % 3);
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = std::round(4.0 * noise(rng)) + (i >= change ? rep % 4 : 0.0);
    }
    const qtm_detail::SegmentCost cost(x, 0, 0.0);
    for (auto rule :
         {qtm_detail::QtmRule::kBoth, qtm_detail::QtmRule::kRight, qtm_detail::QtmRule::kNone}) {
      for (double gamma : {40.0, 300.0, 800.0 + 150.0 * rep}) {
        const auto got = qtm_detail::qtm_run<WilcoxonCost>(x, gamma, rule, cost);
        const auto want = qtm_detail::qtm_run<SplitSumWilcoxon>(x, gamma, rule, cost);
        ASSERT_EQ(got.cost_table, want.cost_table) << "rep " << rep << ", gamma " << gamma;
        ASSERT_EQ(got.segment_counts, want.segment_counts);
        ASSERT_EQ(got.last_starts, want.last_starts);
        ASSERT_EQ(got.nb, want.nb);
        ASSERT_EQ(got.last_index_set, want.last_index_set);
      }
    }
  }
}

namespace {

// Feeds `first`, moves the test into a new object and move-assigns it over a used one, then
// feeds `second`: the result must be that of one test fed both.
template <class Test, class... Args>
double statistic_after_moves(const std::vector<double>& first, const std::vector<double>& second,
                             Args... args) {
  std::vector<double> all = first;
  all.insert(all.end(), second.begin(), second.end());
  Test t = fresh_over<Test>(all, args...);
  for (double x : first) t.update(x);
  Test target(std::move(t));
  Test assigned = fed<Test>({100, -100, 7}, args...);
  assigned = std::move(target);
  for (double x : second) assigned.update(x);
  return assigned.statistic();
}

}  // namespace

TEST(RankTests, MovedTestsContinueWhereTheyStopped) {
  const std::vector<double> first = {3, 1, 4, 1, 5, 9, 2, 6}, second = {5, 3, 5, 8, 9, 7};
  std::vector<double> all = first;
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(statistic_after_moves<QuantileCost>(first, second, 0.3),
            fed<QuantileCost>(all, 0.3).statistic());
  EXPECT_EQ(statistic_after_moves<QuantileCostExact>(first, second, 0.3),
            fed<QuantileCostExact>(all, 0.3).statistic());
  EXPECT_EQ(statistic_after_moves<VarianceCost>(first, second), fed<VarianceCost>(all).statistic());
  EXPECT_EQ(statistic_after_moves<WilcoxonCost>(first, second), fed<WilcoxonCost>(all).statistic());
  EXPECT_EQ(statistic_after_moves<MedianMoodCost>(first, second),
            fed<MedianMoodCost>(all).statistic());
}
