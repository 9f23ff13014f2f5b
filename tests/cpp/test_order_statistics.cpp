#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "order_statistics.h"
#include "p2_quantile.h"

using namespace qtm_detail;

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

// The estimator as first written, with every rank, desired rank and increment stored: the
// reference for the compact markers, which must follow it bit for bit.
class P2Reference {
 public:
  double p;
  std::int32_t positions[5] = {0, 0, 0, 0, 0};  // actual marker ranks n_0..n_4, 0-based
  double desired[5] = {0, 0, 0, 0, 0};          // desired ranks n'_0..n'_4
  double increments[5] = {0, 0, 0, 0, 0};       // growth of the desired ranks per observation
  double heights[5] = {0, 0, 0, 0, 0};  // marker heights; the raw observations before the fifth
  std::int32_t count = 0;

  explicit P2Reference(double p) : p(p) {}

  void add(double x) {
    if (count < 5) {
      heights[count++] = x;
      if (count == 5) start_markers();
      return;
    }
    // cell k of x: markers k..4 lie above it; a new extreme replaces q_0 or q_4
    double* q = heights;
    int k;
    if (x < q[0]) {
      q[0] = x;
      k = 1;
    } else if (x < q[1]) {
      k = 1;
    } else if (x < q[2]) {
      k = 2;
    } else if (x < q[3]) {
      k = 3;
    } else {
      k = 4;
      if (!(q[4] > x)) q[4] = x;
    }
    for (int i = k; i < 5; ++i) ++positions[i];
    for (int i = 0; i < 5; ++i) desired[i] += increments[i];
    for (int i = 1; i <= 3; ++i) adjust(i);
    ++count;
  }

  // Exact order statistic of the stored observations up to five, the middle marker after that.
  double estimate() const {
    if (count == 0) return std::numeric_limits<double>::quiet_NaN();
    if (count > 5) return heights[2];
    double sorted[5];
    std::copy(heights, heights + count, sorted);
    insertion_sort(sorted, count);
    // the rank nearest to (count - 1) p, halves rounded away from zero
    long j = static_cast<long>(std::round((count - 1) * p));
    j = std::clamp<long>(j, 0, count - 1);
    return sorted[j];
  }

 private:
  static void insertion_sort(double* v, int n) {
    for (int i = 1; i < n; ++i) {
      const double x = v[i];
      int j = i;
      for (; j > 0 && v[j - 1] > x; --j) v[j] = v[j - 1];
      v[j] = x;
    }
  }

  void start_markers() {
    insertion_sort(heights, 5);
    for (int i = 0; i < 5; ++i) positions[i] = i;
    const double d[5] = {0.0, 2.0 * p, 4.0 * p, 2.0 + 2.0 * p, 4.0};
    const double inc[5] = {0.0, p / 2.0, p, (1.0 + p) / 2.0, 1.0};
    std::copy(d, d + 5, desired);
    std::copy(inc, inc + 5, increments);
  }

  // Moves middle marker i one rank towards its desired rank when it lags by at least one and the
  // neighbour in that direction is more than one rank away.
  void adjust(int i) {
    const double d = desired[i] - positions[i];
    int s;
    if (d >= 1.0 && positions[i + 1] - positions[i] > 1) {
      s = 1;
    } else if (d <= -1.0 && positions[i - 1] - positions[i] < -1) {
      s = -1;
    } else {
      return;
    }
    const double* q = heights;
    const std::int32_t* n = positions;
    const double sd = s;
    // parabolic prediction through the neighbouring markers:
    // q_i + s/(n_{i+1}-n_{i-1}) [(n_i-n_{i-1}+s)(q_{i+1}-q_i)/(n_{i+1}-n_i)
    //                          + (n_{i+1}-n_i-s)(q_i-q_{i-1})/(n_i-n_{i-1})]
    const double a = static_cast<double>(n[i] - n[i - 1] + s) * (q[i + 1] - q[i]) /
                     static_cast<double>(n[i + 1] - n[i]);
    const double b = static_cast<double>(n[i + 1] - n[i] - s) * (q[i] - q[i - 1]) /
                     static_cast<double>(n[i] - n[i - 1]);
    double next = (a + b) * (sd / static_cast<double>(n[i + 1] - n[i - 1])) + q[i];
    // the parabola must keep the heights ordered; otherwise step linearly towards the neighbour
    if (!(q[i - 1] < next && next < q[i + 1])) {
      next = (q[i + s] - q[i]) * sd / static_cast<double>(n[i + s] - n[i]) + q[i];
    }
    heights[i] = next;
    positions[i] += s;
  }
};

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
      EXPECT_EQ(q.position(i), i);
      EXPECT_EQ(q.height(i), 2.0 * (i + 1));
    }
    const double desired[5] = {0, 2 * p, 4 * p, 2 + 2 * p, 4};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(q.desired(i), desired[i]);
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
      ASSERT_EQ(q.height(0), lo) << "p = " << p << ", m = " << m;
      ASSERT_EQ(q.height(4), hi) << "p = " << p << ", m = " << m;
      ASSERT_EQ(q.position(0), 0);
      ASSERT_EQ(q.position(4), m - 1);
      for (int i = 0; i < 4; ++i) {
        ASSERT_LE(q.height(i), q.height(i + 1)) << "p = " << p << ", m = " << m;
        ASSERT_LT(q.position(i), q.position(i + 1)) << "p = " << p << ", m = " << m;
      }
      if (m > 5) {
        ASSERT_EQ(q.estimate(), q.height(2));
      }
    }
  }
}

TEST(P2Quantile, AValueEqualToTheMaximumOnlyMovesTheLastMarker) {
  P2Quantile q = p2_of(0.5, {1, 2, 3, 4, 5});
  q.add(5.0);
  const std::int32_t positions[5] = {0, 1, 2, 3, 5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(q.position(i), positions[i]);
    EXPECT_EQ(q.height(i), i + 1.0);
  }
  EXPECT_EQ(q.count(), 6);
}

TEST(P2Quantile, CompactMarkersFollowTheFullEstimatorExactly) {
  // ties, runs, new extremes, spreads from 0.1 to 100, and an offset of 1e8
  std::mt19937_64 rng(23);
  std::uniform_int_distribution<int> small(-4, 4);
  std::normal_distribution<double> noise;
  for (double p : {0.01, 0.1, 0.25, 0.3, 0.5, 0.75, 0.9}) {
    for (int stream = 0; stream < 6; ++stream) {
      P2Quantile q(p);
      P2Reference ref(p);
      const double offset = stream == 5 ? 1e8 : 0.0;
      for (int m = 1; m <= 3000; ++m) {
        double x;
        if (stream == 0) {
          x = small(rng);
        } else if (stream == 1) {
          x = (m / 40) % 2 ? 1.0 : noise(rng);
        } else {
          x = offset + noise(rng) * std::pow(10.0, stream - 3) * (m % 97 == 0 ? 50.0 : 1.0);
        }
        q.add(x);
        ref.add(x);
        ASSERT_EQ(q.estimate(), ref.estimate())
            << "p = " << p << ", stream " << stream << ", m = " << m;
        if (m < 5) continue;
        for (int i = 0; i < 5; ++i) {
          ASSERT_EQ(q.height(i), ref.heights[i]) << "p = " << p << ", m = " << m;
          ASSERT_EQ(q.position(i), ref.positions[i]) << "p = " << p << ", m = " << m;
          ASSERT_EQ(q.desired(i), ref.desired[i]) << "p = " << p << ", m = " << m;
        }
      }
    }
  }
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
