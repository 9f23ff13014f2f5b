#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qtm_candidate_queue.h"
#include "qtm_pruned_policy_scans.h"
#include "qtm_tables_equal.h"
#include "segment_cost.h"

// The penalised-CUSUM segmentations on the pruned program against the candidate queue: every
// table bit for bit, on random series of every shape and on thresholds well below and above the
// defaults of alpha = 0.05 (about 0 to 0.06 for "verzelen", 1.9 to 3.8 for "both_correction").

namespace {

using qtm_detail::QtmTables;
using qtm_detail::SegmentCost;

struct Series {
  std::vector<double> x;
  double sigma2;
  double gamma;
  bool sharp;
  std::string what;
};

// Change-free or a few shifts, rounded to make ties, with outliers or a large offset.
Series random_series(std::mt19937& gen, unsigned long long n) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  Series s;
  s.x.resize(n);
  for (double& v : s.x) v = noise(gen);
  const int shape = pick(gen) % 5;
  if (shape >= 1 && n > 4) {
    const int shifts = 1 + pick(gen) % 4;
    for (int j = 0; j < shifts; ++j) {
      const unsigned long long at = 1 + static_cast<unsigned long long>(pick(gen)) % (n - 1);
      const double size = 3.0 * noise(gen);
      for (unsigned long long i = at; i < n; ++i) s.x[i] += size;
    }
  }
  if (shape == 2) {
    for (double& v : s.x) v = std::round(v);
  }
  if (shape == 3) {
    for (unsigned long long j = 0; j <= n / 50; ++j) s.x[pick(gen) % n] = pick(gen) % 2 ? 40 : -40;
  }
  if (shape == 4) {
    for (double& v : s.x) v += 1e6;
  }
  const double sigma2s[] = {0.5, 1.0, 2.0};
  s.sigma2 = sigma2s[pick(gen) % 3];
  s.sharp = pick(gen) % 2 == 1;
  const double verzelen[] = {-8.0, -2.0, -0.5, 0.0, 0.01, 0.06, 1.0, 3.0, 8.0};
  const double sharp[] = {-2.5, -0.5, 1.0, 1.9, 2.5, 3.2, 3.8, 5.0, 7.0};
  s.gamma = s.sharp ? sharp[pick(gen) % 9] : verzelen[pick(gen) % 9];
  s.what = std::string(s.sharp ? "both_correction" : "verzelen") + ", n = " + std::to_string(n) +
           ", shape " + std::to_string(shape) + ", gamma = " + std::to_string(s.gamma) +
           ", sigma2 = " + std::to_string(s.sigma2);
  return s;
}

QtmTables queue(Series const& s) {
  const SegmentCost cost(s.x, 0, 0.0);
  return s.sharp ? qtm_detail::consistency_sharp_queue_tables(s.x, s.gamma, s.sigma2, cost)
                 : qtm_detail::verzelen_queue_tables(s.x, s.gamma, s.sigma2, cost);
}

struct Judged {
  unsigned long long bands = 0, proofs = 0, literal = 0;
  unsigned long long certified = 0, held = 0, blocks = 0, block_held = 0;
  // the judgements that search the block hulls
  unsigned long long searched() const { return bands + proofs + certified + blocks; }
};

template <class Kind>
QtmTables pruned_kind(Series const& s, double looseness, double allowance, double held_looseness,
                      Judged& judged) {
  const SegmentCost cost(s.x, 0, 0.0);
  const typename Kind::Scanner scanner(s.x, s.sigma2,
                                       static_cast<double>(static_cast<int>(s.x.size())));
  typename qtm_detail::ScanJudge<Kind>::Stages st;
  QtmTables t = qtm_detail::pruned_scan_tables<Kind>(s.x, scanner, s.gamma, cost, looseness,
                                                     allowance, &st, held_looseness);
  judged.bands += st.bands;
  judged.proofs += st.proofs;
  judged.literal += st.literal;
  judged.certified += st.certified;
  judged.held += st.held;
  judged.blocks += st.blocks;
  judged.block_held += st.block_held;
  return t;
}

QtmTables pruned(Series const& s, Judged& judged, double looseness = 0.0, double allowance = 1.0,
                 double held_looseness = 0.0) {
  return s.sharp
             ? pruned_kind<qtm_detail::SharpValue>(s, looseness, allowance, held_looseness, judged)
             : pruned_kind<qtm_detail::VerzelenValue>(s, looseness, allowance, held_looseness,
                                                      judged);
}

}  // namespace

TEST(PrunedScans, TablesEqualTheQueueOnRandomSeries) {
  std::mt19937 gen(1717);
  Judged judged;
  int cases = 0;
  for (int i = 0; i < 3000; ++i) {
    const Series s = random_series(gen, random_length(gen, i));
    ASSERT_TRUE(
        qtm_detail::pruned_scan_applicable(qtm_detail::scan_centred(s.x), s.gamma, s.sigma2));
    expect_same_tables(pruned(s, judged), queue(s), s.what);
    if (HasFatalFailure()) return;
    ++cases;
  }
  EXPECT_EQ(cases, 3000);
  // the judge's bands passed and proved candidates, and judgements were held for single starts
  // and blocks of them (values within rounding of gamma, which alone reach the literal test here,
  // are left to the next test)
  EXPECT_GT(judged.bands, 0u);
  EXPECT_GT(judged.proofs, 0u);
  EXPECT_GT(judged.held, 0u);
  EXPECT_GT(judged.block_held, 0u);
}

// Long change-free stretches, where nearly every old start passes by a judgement held from an
// earlier step, near the default thresholds and at 0 and below; ties, a large offset, and one
// late change that the held judgements of the old starts must not hide.
TEST(PrunedScans, HeldJudgementsOnLongChangeFreeSeries) {
  struct Case {
    double gamma;
    bool sharp;
    int shape;  // 0 plain, 1 rounded to halves (ties), 2 offset 1e8, 3 a shift of 1 at 90 %
  };
  const Case cases[] = {{0.0588, false, 0}, {0.0, false, 1}, {-0.5, false, 2}, {0.0588, false, 3},
                        {0.01, false, 2},   {2.5, true, 0},  {1.9, true, 1},   {3.2, true, 3}};
  std::mt19937 gen(2024);
  std::normal_distribution<double> noise(0.0, 1.0);
  Judged judged;
  for (Case const& c : cases) {
    Series s{std::vector<double>(3000), 1.0, c.gamma, c.sharp, ""};
    for (double& v : s.x) v = noise(gen);
    for (std::size_t i = 0; i < s.x.size(); ++i) {
      if (c.shape == 1) s.x[i] = std::round(2.0 * s.x[i]) / 2.0;
      if (c.shape == 2) s.x[i] += 1e8;
      if (c.shape == 3 && i >= 2700) s.x[i] += 1.0;
    }
    s.what = "gamma " + std::to_string(c.gamma) + ", shape " + std::to_string(c.shape) +
             (c.sharp ? ", both_correction" : ", verzelen");
    expect_same_tables(pruned(s, judged), queue(s), s.what);
  }
  // judgements were held for single starts and for blocks of them, and used at later steps
  EXPECT_GT(judged.held, 0u);
  EXPECT_GT(judged.blocks, 0u);
  EXPECT_GT(judged.block_held, judged.blocks);
}

// A huge rounding allowance hands nearly every judgement on to the queue's own test, fed lazily.
TEST(PrunedScans, TheLiteralFallbackAloneEqualsTheQueue) {
  std::mt19937 gen(17);
  Judged judged;
  for (int i = 1; i < 400; ++i) {
    const Series s = random_series(gen, random_length(gen, i));
    expect_same_tables(pruned(s, judged, 0.0, 0x1p40), queue(s), s.what);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(judged.literal, 10 * (judged.bands + judged.proofs));
}

// Mutation check: bounds that clear a little above gamma must change some table, all of them
// loosened or the held judgements alone.
TEST(PrunedScans, ALoosenedBoundIsCaught) {
  for (double looseness : {0.05, 0.5}) {
    std::mt19937 gen(99);
    int differ = 0;
    for (int i = 1; i < 400 && differ == 0; ++i) {
      const Series s = random_series(gen, random_length(gen, i));
      Judged judged;
      if (!same_tables(pruned(s, judged, looseness), queue(s))) ++differ;
    }
    EXPECT_GT(differ, 0) << "looseness " << looseness;
  }
}

// The held judgements loosened alone, on long stretches that end in a small shift: the old
// starts' held judgements must see it.
TEST(PrunedScans, ALoosenedHeldJudgementIsCaught) {
  for (double looseness : {0.05, 0.5}) {
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    int differ = 0;
    for (int i = 0; i < 60 && differ == 0; ++i) {
      Series s{std::vector<double>(1500), 1.0, 1.0, false, "shifted"};
      for (std::size_t j = 0; j < s.x.size(); ++j)
        s.x[j] = noise(gen) + (j >= 1100 ? 0.25 + 0.05 * (i % 3) : 0.0);
      Judged judged;
      if (!same_tables(pruned(s, judged, 0.0, 1.0, looseness), queue(s))) ++differ;
    }
    EXPECT_GT(differ, 0) << "looseness " << looseness;
  }
}

// Series of one and two observations, and a threshold below every pair's value.
TEST(PrunedScans, ShortSeriesAndEveryPairRejected) {
  for (bool sharp : {false, true}) {
    for (std::vector<double> x : {std::vector<double>{2.5}, std::vector<double>{1.0, 1.0},
                                  std::vector<double>{0.5, 2.0, -1.0, 3.0, 3.5, 0.0, 1.0, 8.0}}) {
      for (double gamma : {-30.0, 0.0, 1e6}) {
        const Series s{x, 1.0, gamma, sharp, "short"};
        Judged judged;
        expect_same_tables(pruned(s, judged), queue(s), s.what);
      }
    }
  }
}

namespace qtm_detail {
extern unsigned long long interrupt_polls;
}

// A change-free series keeps thousands of long candidates that only the judge's blocks clear:
// their searches count towards the interrupt poll, not only the steps.
TEST(PrunedScans, TheJudgementsPollForInterrupts) {
  std::mt19937 gen(5);
  std::normal_distribution<double> noise(0.0, 1.0);
  Series s{std::vector<double>(10000), 1.0, 0.004, false, "change-free"};
  for (double& v : s.x) v = noise(gen);
  Judged judged;
  qtm_detail::interrupt_polls = 0;
  pruned(s, judged);
  const unsigned long long judgements = judged.searched() + judged.literal;
  EXPECT_GT(judgements, 1000u);
  EXPECT_GE(qtm_detail::interrupt_polls,
            judgements * (8 * qtm_detail::kFocusWork) / qtm_detail::kPollWork);
}
