#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "confint_bootstrap.h"

using qtm_detail::best_split;
using qtm_detail::bootstrap_change;

namespace {

// RSS of w[from..to-1] about its mean.
double rss(std::vector<double> const& w, std::size_t from, std::size_t to) {
  double mean = 0.0;
  for (std::size_t i = from; i < to; ++i) mean += w[i];
  mean /= static_cast<double>(to - from);
  double out = 0.0;
  for (std::size_t i = from; i < to; ++i) out += (w[i] - mean) * (w[i] - mean);
  return out;
}

// The first split of largest RSS reduction, every split tried.
std::size_t brute_split(std::vector<double> const& w) {
  std::size_t best_k = 1;
  double best = -1.0;
  for (std::size_t k = 1; k < w.size(); ++k) {
    const double gain = rss(w, 0, w.size()) - rss(w, 0, k) - rss(w, k, w.size());
    if (gain > best + 1e-12) {
      best = gain;
      best_k = k;
    }
  }
  return best_k;
}

}  // namespace

TEST(ConfintBootstrap, BestSplitIsTheLeastSquaresSplit) {
  std::mt19937 gen(5);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int rep = 0; rep < 200; ++rep) {
    const std::size_t m = 2 + rep % 30;
    std::vector<double> w(m);
    for (std::size_t i = 0; i < m; ++i) w[i] = noise(gen) + (i >= m / 3 ? 1.0 : 0.0);
    EXPECT_EQ(best_split(w), brute_split(w)) << "rep " << rep;
  }
}

TEST(ConfintBootstrap, TiesKeepTheSmallestSplit) {
  EXPECT_EQ(best_split({0.0, 0.0, 0.0, 0.0}), 1u);
  EXPECT_EQ(best_split({1.0, 1.0}), 1u);
}

TEST(ConfintBootstrap, EachSegmentIsRedrawnFromItself) {
  // x[0..3] is constant 0 and x[4..6] constant 5: whatever the draws, the split stays at 4
  const std::vector<double> x = {9.0, 0.0, 0.0, 0.0, 5.0, 5.0, 5.0, -9.0};
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto uniform = [&]() { return unit(gen); };
  const std::vector<std::size_t> out = bootstrap_change(x, 1, 4, 7, 40, uniform);
  ASSERT_EQ(out.size(), 40u);
  for (std::size_t p : out) EXPECT_EQ(p, 4u);
}

TEST(ConfintBootstrap, ADrawOfOneStaysInsideItsSegment) {
  const std::vector<double> x = {0.0, 1.0, 2.0, 10.0, 11.0};
  auto one = []() { return 1.0; };  // every draw picks the last observation of its segment
  const std::vector<std::size_t> out = bootstrap_change(x, 0, 3, 5, 3, one);
  for (std::size_t p : out) EXPECT_EQ(p, 3u);  // the window 2, 2, 2, 11, 11 splits after 3
}
