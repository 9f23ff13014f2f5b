#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "order_statistics.h"
#include "p2_quantile.h"

using Node = OrderStatisticTree::Node;

namespace {

OrderStatisticTree tree_of(const std::vector<double>& xs) {
  OrderStatisticTree t;
  for (double x : xs) t.add(x);
  return t;
}

// Walks the subtree and checks the search order within (lo, hi), the heap order of priorities
// and every size field; returns the number of nodes.
int check_node(const Node* node, double lo, double hi, std::int32_t parent_priority) {
  if (!node) return 0;
  EXPECT_GT(node->key, lo);
  EXPECT_LT(node->key, hi);
  EXPECT_GE(node->priority, 0);
  EXPECT_LE(node->priority, parent_priority);
  EXPECT_GE(node->multiplicity, 1);
  const std::int32_t l = node->left ? node->left->size : 0;
  const std::int32_t r = node->right ? node->right->size : 0;
  EXPECT_EQ(node->size, node->multiplicity + l + r);
  return 1 + check_node(node->left.get(), lo, node->key, node->priority) +
         check_node(node->right.get(), node->key, hi, node->priority);
}

int check_tree(const OrderStatisticTree& t) {
  return check_node(t.root.get(), -INFINITY, INFINITY, INT32_MAX);
}

bool same_shape(const Node* a, const Node* b) {
  if (!a || !b) return a == b;
  return a->key == b->key && a->priority == b->priority && a->multiplicity == b->multiplicity &&
         a->size == b->size && same_shape(a->left.get(), b->left.get()) &&
         same_shape(a->right.get(), b->right.get());
}

}  // namespace

TEST(OrderStatisticTree, QueriesAgreeWithASortedVector) {
  std::mt19937_64 rng(7);
  for (int n : {1, 2, 17, 300, 2000}) {
    // few distinct values, so most keys repeat
    std::uniform_int_distribution<int> draw(0, 2 + n / 10);
    std::vector<double> xs(n);
    for (double& x : xs) x = 0.5 * draw(rng);
    const OrderStatisticTree t = tree_of(xs);
    std::vector<double> sorted = xs;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> keys = sorted;
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    EXPECT_EQ(check_tree(t), static_cast<int>(keys.size())) << "n = " << n;
    ASSERT_EQ(t.total(), n);
    for (int k = 0; k < n; ++k) ASSERT_EQ(t.select(k), sorted[k]) << "n = " << n << ", k = " << k;
    // probes on, between and outside the keys
    for (double v = -1.0; v <= 0.5 * (3 + n / 10) + 1.0; v += 0.25) {
      const auto below = std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin();
      const auto equal = std::upper_bound(sorted.begin(), sorted.end(), v) - sorted.begin() - below;
      EXPECT_EQ(t.count_less(v), below) << "n = " << n << ", v = " << v;
      EXPECT_EQ(t.multiplicity_of(v), equal) << "n = " << n << ", v = " << v;
    }
  }
}

TEST(OrderStatisticTree, WorkedCases) {
  const OrderStatisticTree same = tree_of(std::vector<double>(1000, 2.5));
  ASSERT_TRUE(same.root);
  EXPECT_FALSE(same.root->left || same.root->right);
  EXPECT_EQ(same.root->multiplicity, 1000);
  EXPECT_EQ(same.root->size, 1000);
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(same.select(k), 2.5);

  for (const auto& order :
       std::vector<std::vector<double>>{{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {3, 1, 5, 2, 4}}) {
    const OrderStatisticTree t = tree_of(order);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(t.select(k), k + 1.0);
  }

  const OrderStatisticTree t = tree_of({1, 3, 3, 5});
  EXPECT_EQ(t.count_less(3), 1);
  EXPECT_EQ(t.multiplicity_of(3), 2);
}

TEST(OrderStatisticTree, PrioritiesFollowTheSeededGenerator) {
  // the first draws of xorshift64* from 0x9E3779B97F4A7C15, computed independently
  const std::int32_t expected[3] = {113367537, 711075388, 1411578273};
  OrderStatisticTree t;
  // increasing keys: each new node is the right child of the rightmost node before rotations
  t.add(1.0);
  EXPECT_EQ(t.root->priority, expected[0]);
  t.add(2.0);
  t.add(3.0);
  // priorities increase, so every insertion rotates the new node to the root: a left spine
  EXPECT_EQ(t.root->key, 3.0);
  EXPECT_EQ(t.root->priority, expected[2]);
  ASSERT_TRUE(t.root->left);
  EXPECT_EQ(t.root->left->priority, expected[1]);
  ASSERT_TRUE(t.root->left->left);
  EXPECT_EQ(t.root->left->left->key, 1.0);
}

TEST(OrderStatisticTree, TreesSeededAlikeHaveIdenticalShapes) {
  std::mt19937_64 rng(3);
  std::normal_distribution<double> draw;
  std::vector<double> xs(5000);
  for (double& x : xs) x = std::round(draw(rng) * 20.0);
  const OrderStatisticTree a = tree_of(xs), b = tree_of(xs);
  EXPECT_TRUE(same_shape(a.root.get(), b.root.get()));
  // the same values in another order still give a valid tree, generally of another shape
  std::vector<double> shuffled = xs;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  const OrderStatisticTree c = tree_of(shuffled);
  EXPECT_EQ(check_tree(c), check_tree(a));
  for (int k = 0; k < 5000; k += 37) EXPECT_EQ(c.select(k), a.select(k));
}

TEST(OrderStatisticTree, MovesTransferTheNodes) {
  OrderStatisticTree a = tree_of({4, 1, 4, 9});
  OrderStatisticTree b(std::move(a));
  EXPECT_FALSE(a.root);
  EXPECT_EQ(b.total(), 4);
  OrderStatisticTree c = tree_of({7, 8});
  c = std::move(b);  // c's own nodes are freed first
  EXPECT_EQ(c.total(), 4);
  EXPECT_EQ(c.select(3), 9.0);
  c.add(0.0);  // the generator state travelled with the nodes
  EXPECT_EQ(check_tree(c), 4);
}

TEST(OrderStatisticTree, DestroysAMillionDistinctValuesAndADeepChain) {
  {
    OrderStatisticTree t;
    for (int i = 0; i < 1000000; ++i) t.add(static_cast<double>(i));
    EXPECT_EQ(t.total(), 1000000);
  }
  // a chain a million nodes deep, as no insertion order produces: recursive destruction would
  // exhaust the call stack here
  OrderStatisticTree chain;
  std::unique_ptr<Node>* slot = &chain.root;
  for (int i = 0; i < 1000000; ++i) {
    slot->reset(new Node{-static_cast<double>(i), 0, 1, 1000000 - i, nullptr, nullptr});
    slot = &(*slot)->left;
  }
  EXPECT_EQ(chain.select(0), -999999.0);
  chain.clear();
  EXPECT_FALSE(chain.root);
}

namespace {

P2Quantile p2_of(double p, const std::vector<double>& xs) {
  P2Quantile q(p);
  for (double x : xs) q.add(x);
  return q;
}

}  // namespace

TEST(P2Quantile, UpToFiveObservationsGivesTheNearestRankOrderStatistic) {
  // rank round((count - 1) p), halves up
  struct Case {
    double p;
    std::vector<int> ranks;  // for count = 1..5
  };
  const std::vector<double> xs = {7, 3, 5, 9, 1};
  for (const Case& c :
       {Case{0.25, {0, 0, 1, 1, 1}}, Case{0.125, {0, 0, 0, 0, 1}}, Case{0.375, {0, 0, 1, 1, 2}},
        Case{0.5, {0, 1, 1, 2, 2}}, Case{0.875, {0, 1, 2, 3, 4}}}) {
    P2Quantile q(c.p);
    EXPECT_TRUE(std::isnan(q.estimate()));
    for (int m = 1; m <= 5; ++m) {
      q.add(xs[m - 1]);
      std::vector<double> sorted(xs.begin(), xs.begin() + m);
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(q.estimate(), sorted[c.ranks[m - 1]]) << "p = " << c.p << ", count = " << m;
    }
  }
}

TEST(P2Quantile, FifthObservationStartsTheMarkers) {
  for (double p : {0.125, 0.5}) {
    const P2Quantile q = p2_of(p, {4, 8, 2, 6, 10});
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(q.positions[i], i);
      EXPECT_EQ(q.heights[i], 2.0 * (i + 1));
    }
    const double desired[5] = {0, 2 * p, 4 * p, 2 + 2 * p, 4};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(q.desired[i], desired[i]);
    EXPECT_EQ(q.estimate(), p == 0.5 ? 6.0 : 4.0);  // the median; 4p = 0.5 goes up to rank 1
  }
}

TEST(P2Quantile, ExtremesAreExactAndMarkersStayOrdered) {
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int> draw(-30, 30);
  for (double p : {0.1, 0.25, 0.5, 0.9}) {
    P2Quantile q(p);
    double lo = INFINITY, hi = -INFINITY;
    for (int m = 1; m <= 400; ++m) {
      const double x = draw(rng) * (m % 50 == 0 ? 10.0 : 1.0);  // occasional new extremes
      lo = std::min(lo, x);
      hi = std::max(hi, x);
      q.add(x);
      if (m < 5) continue;
      ASSERT_EQ(q.heights[0], lo) << "p = " << p << ", m = " << m;
      ASSERT_EQ(q.heights[4], hi) << "p = " << p << ", m = " << m;
      ASSERT_EQ(q.positions[0], 0);
      ASSERT_EQ(q.positions[4], m - 1);
      for (int i = 0; i < 4; ++i) {
        ASSERT_LE(q.heights[i], q.heights[i + 1]) << "p = " << p << ", m = " << m;
        ASSERT_LT(q.positions[i], q.positions[i + 1]) << "p = " << p << ", m = " << m;
      }
      if (m > 5) {
        ASSERT_EQ(q.estimate(), q.heights[2]);
      }
    }
  }
}

TEST(P2Quantile, AValueEqualToTheMaximumOnlyMovesTheLastMarker) {
  P2Quantile q = p2_of(0.5, {1, 2, 3, 4, 5});
  q.add(5.0);
  const std::int32_t positions[5] = {0, 1, 2, 3, 5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(q.positions[i], positions[i]);
    EXPECT_EQ(q.heights[i], i + 1.0);
  }
  EXPECT_EQ(q.count, 6);
}

TEST(P2Quantile, ConvergesToTheQuantileOfALongStream) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unif(0.0, 1.0);
  std::exponential_distribution<double> expo(1.0);
  for (double p : {0.1, 0.25, 0.5, 0.75}) {
    P2Quantile u(p), e(p);
    for (int i = 0; i < 100000; ++i) {
      u.add(unif(rng));
      e.add(expo(rng));
    }
    EXPECT_NEAR(u.estimate(), p, 0.01) << "uniform, p = " << p;
    EXPECT_NEAR(e.estimate(), -std::log1p(-p), 0.02) << "exponential, p = " << p;
  }
}
