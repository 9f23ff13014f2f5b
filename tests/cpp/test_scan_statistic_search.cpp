#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qtm_candidate_queue.h"
#include "qtm_tables_equal.h"
#include "scan_statistic_search.h"
#include "segment_cost.h"

// The branch and bound over (start, split, end) triples against the full scan of every segment:
// the same double on random series of every shape, normalising length and noise variance; and
// the scan segmentations that it settles at once against the candidate queue.

namespace {

struct Case {
  std::vector<double> x;
  double sigma2;
  double N;
  std::string what;
};

// Change-free, a few shifts, a change every 20, rounded to make ties, outliers, a large offset or
// a tiny scale (with sigma2 scaled alike).
Case random_case(std::mt19937& gen, unsigned long long n, int shape) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  Case c;
  c.x.resize(n);
  for (double& v : c.x) v = noise(gen);
  c.sigma2 = std::vector<double>{0.5, 1.0, 2.0}[pick(gen) % 3];
  if (shape == 1) {
    for (int j = 0; j < 3; ++j) {
      const unsigned long long at = static_cast<unsigned long long>(pick(gen)) % n;
      const double size = 1.5 * noise(gen);
      for (unsigned long long i = at; i < n; ++i) c.x[i] += size;
    }
  }
  if (shape == 2) {
    for (unsigned long long i = 0; i < n; ++i) c.x[i] += 2.0 * static_cast<double>((i / 20) % 2);
  }
  if (shape == 3) {
    for (double& v : c.x) v = std::round(v);
  }
  if (shape == 4) {
    for (unsigned long long j = 0; j <= n / 40; ++j) c.x[pick(gen) % n] = pick(gen) % 2 ? 30 : -30;
  }
  if (shape == 5) {
    for (double& v : c.x) v += 1e6;
  }
  if (shape == 6) {
    for (double& v : c.x) v *= 1e-90;
    c.sigma2 *= 1e-180;
  }
  c.N = static_cast<double>(pick(gen) % 2 ? n : 5 * n);
  c.what = "n " + std::to_string(n) + ", shape " + std::to_string(shape) + ", sigma2 " +
           std::to_string(c.sigma2) + ", N " + std::to_string(c.N);
  return c;
}

template <class Kind>
void expect_search_equals_scan(Case const& c, unsigned long long& leaves) {
  const typename Kind::Scanner scanner(c.x, c.sigma2, c.N);
  ASSERT_TRUE(qtm_detail::pruned_scan_applicable(qtm_detail::scan_centred(c.x), 0.0, c.sigma2))
      << c.what;
  qtm_detail::ScanStatisticSearch<Kind> search(c.x, scanner);
  const double found = search.run(-std::numeric_limits<double>::infinity());
  EXPECT_EQ(found, qtm_detail::scan_every_segment(scanner, c.x, false)) << c.what;
  EXPECT_EQ(found, qtm_detail::scan_every_segment(scanner, c.x, true)) << c.what;
  // beyond a leaf's size the bounds drop nodes: fewer are scanned than bounded
  if (c.x.size() > 8) {
    EXPECT_LT(search.leaves, search.nodes) << c.what;
  }
  leaves += search.leaves;
}

}  // namespace

TEST(ScanStatisticSearch, EqualsTheFullScanBitForBit) {
  std::mt19937 gen(42);
  unsigned long long leaves[2] = {0, 0};
  for (int rep = 0; rep < 3; ++rep) {
    for (unsigned long long n : {3ULL, 9ULL, 40ULL, 150ULL, 420ULL}) {
      for (int shape = 0; shape <= 6; ++shape) {
        const Case c = random_case(gen, n, shape);
        expect_search_equals_scan<qtm_detail::VerzelenValue>(c, leaves[0]);
        expect_search_equals_scan<qtm_detail::SharpValue>(c, leaves[1]);
      }
    }
  }
  // both kinds reached the triple-by-triple scan of their leaves
  EXPECT_GT(leaves[0], 0u);
  EXPECT_GT(leaves[1], 0u);
}

// The search only raises its start, a value some split attains: from any such start, or from
// -inf, it ends at the statistic.
TEST(ScanStatisticSearch, EndsAtTheStatisticFromAnyAttainedStart) {
  std::mt19937 gen(7);
  const Case c = random_case(gen, 200, 1);
  const qtm_detail::VerzelenScanner scanner(c.x, c.sigma2, c.N);
  qtm_detail::ScanStatisticSearch<qtm_detail::VerzelenValue> search(c.x, scanner);
  const double full = qtm_detail::scan_every_segment(scanner, c.x, false);
  const double two = scanner.extend(0, 2, -std::numeric_limits<double>::infinity(),
                                    changepoint::GaussianFocusState(), false);
  for (double start : {-std::numeric_limits<double>::infinity(), two, full}) {
    EXPECT_EQ(search.run(start), full) << start;
  }
}

// The routines take the search whenever it applies, and give the full scan's value.
TEST(ScanStatisticSearch, ServesTheStatisticRoutines) {
  std::mt19937 gen(3);
  for (int shape : {0, 2, 4}) {
    const Case c = random_case(gen, 300, shape);
    const int N = static_cast<int>(c.N);
    EXPECT_EQ(qtm_detail::verzelen_statistic(c.x, c.sigma2, N, true),
              qtm_detail::verzelen_statistic(c.x, c.sigma2, N, false))
        << c.what;
    EXPECT_EQ(qtm_detail::consistency_sharp_statistic(c.x, c.sigma2, N, true),
              qtm_detail::consistency_sharp_statistic(c.x, c.sigma2, N, false))
        << c.what;
  }
}

// At gamma just below the statistic some segment is rejected and the pruned program runs; from
// the statistic up nothing is, and the unsplit tables must be the queue's.
TEST(ScanSegmentationTables, EqualTheQueueOnEitherSideOfTheStatistic) {
  std::mt19937 gen(19);
  unsigned long long unsplit = 0, split = 0;
  for (unsigned long long n : {1ULL, 2ULL, 7ULL, 60ULL, 200ULL}) {
    for (int shape = 0; shape <= 6; ++shape) {
      Case c = random_case(gen, n, shape);
      const double length = static_cast<double>(static_cast<int>(n));
      const qtm_detail::SegmentCost cost(c.x, 0, 0.0);
      auto compare = [&](auto kind) {
        using Kind = decltype(kind);
        const typename Kind::Scanner scanner(c.x, c.sigma2, length);
        const double m = qtm_detail::scan_every_segment(scanner, c.x, false);
        const double below = std::nextafter(m, -std::numeric_limits<double>::infinity());
        for (double gamma : {m - 0.5, below, m, m + 0.25}) {
          if (!std::isfinite(gamma)) continue;
          const std::string what = c.what + ", gamma " + std::to_string(gamma);
          expect_same_tables(qtm_detail::scan_segmentation_tables<Kind>(c.x, scanner, gamma, cost),
                             qtm_detail::scan_queue_tables(c.x, scanner, gamma, cost), what);
          ++(gamma < m ? split : unsplit);
        }
      };
      compare(qtm_detail::VerzelenValue{});
      compare(qtm_detail::SharpValue{});
    }
  }
  EXPECT_GT(split, 0u);
  EXPECT_GT(unsplit, 0u);
}
