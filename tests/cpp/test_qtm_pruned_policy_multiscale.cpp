#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qtm_dynamic_program.h"
#include "qtm_pruned_policy_multiscale.h"
#include "qtm_tables_equal.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean_variants.h"
#include "series_centre.h"

using namespace qtm_detail;

// The multiscale Gaussian-mean tests on the pruned program against the literal candidate program
// under "both": every table bit for bit, on random series of every shape and on thresholds well
// below and above the defaults of alpha = 0.05 (at n = 10^3 to 10^5: about 3.3 to 5.0 for the
// penalised scans, 30 to 48 for the restricted scan, 18 to 22 for the middle split and 3.0 to
// 4.2 for its adaptive form).

namespace {

using qtm_detail::QtmTables;
using qtm_detail::SegmentCost;

enum class Kind { kMsl, kMsFamily, kRMin, kMosum, kMosumAdaptive };
constexpr int kKinds = 5;

struct Case {
  std::vector<double> x;
  Kind kind;
  double sigma2;
  double gamma;
  unsigned long long r_min = 1;
  double r_min_frac = 0.0;
  std::string what;
};

struct Judged {
  unsigned long long quick = 0, passes = 0, proofs = 0, literal = 0, recalled = 0, tails = 0,
                     bands = 0;
  template <class Stages>
  void add(Stages const& s) {
    quick += s.quick;
    passes += s.passes;
    proofs += s.proofs;
    literal += s.literal;
    recalled += s.recalled;
    tails += s.tails;
    bands += s.bands;
  }
};

// Change-free or a few shifts, rounded to make ties, with outliers or a large offset (centred
// as the package centres it, or left as it is on short series).
Case random_case(std::mt19937& gen, unsigned long long n, Kind kind) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  Case c;
  c.kind = kind;
  c.x.resize(n);
  for (double& v : c.x) v = noise(gen);
  const int shape = pick(gen) % 6;
  if (shape >= 1 && n > 4) {
    const int shifts = 1 + pick(gen) % 4;
    for (int j = 0; j < shifts; ++j) {
      const unsigned long long at = 1 + static_cast<unsigned long long>(pick(gen)) % (n - 1);
      const double size = 3.0 * noise(gen);
      for (unsigned long long i = at; i < n; ++i) c.x[i] += size;
    }
  }
  if (shape == 2) {
    for (double& v : c.x) v = std::round(v);
  }
  if (shape == 3) {
    for (unsigned long long j = 0; j <= n / 50; ++j) c.x[pick(gen) % n] = pick(gen) % 2 ? 40 : -40;
  }
  if (shape == 4 || shape == 5) {
    for (double& v : c.x) v += 1e8;
    if (shape == 4 || n > 200) c.x = qtm_detail::centred_series(c.x);
  }
  const double sigma2s[] = {0.5, 1.0, 2.0};
  c.sigma2 = sigma2s[pick(gen) % 3];
  const double scans[] = {-3.0, -0.5, 0.0, 1.0, 2.5, 3.3, 4.1, 5.0, 8.0};
  const double restricted[] = {-5.0, 0.0, 2.0, 8.0, 15.0, 30.0, 40.0, 60.0, 1e6};
  const double middle[] = {-5.0, 0.0, 3.0, 10.0, 18.0, 20.0, 25.0, 40.0, 1e6};
  const double adaptive[] = {-6.0, -2.0, 0.0, 1.0, 3.0, 3.6, 5.0, 8.0, 1e3};
  const int g = pick(gen) % 9;
  switch (kind) {
    case Kind::kMsl:
    case Kind::kMsFamily:
      c.gamma = scans[g];
      break;
    case Kind::kRMin:
      c.gamma = restricted[g];
      c.r_min = std::vector<unsigned long long>{1, 1, 2, 5, 10}[pick(gen) % 5];
      c.r_min_frac = std::vector<double>{0.0, 0.0, 0.1, 0.3, 0.6}[pick(gen) % 5];
      break;
    case Kind::kMosum:
      c.gamma = middle[g];
      break;
    case Kind::kMosumAdaptive:
      c.gamma = adaptive[g];
      break;
  }
  const char* names[] = {"both_msl", "both_ms_refined", "both_rmin", "both_mosum",
                         "both_mosum_adaptive"};
  c.what = std::string(names[static_cast<int>(kind)]) + ", n = " + std::to_string(n) + ", shape " +
           std::to_string(shape) + ", gamma = " + std::to_string(c.gamma) +
           ", sigma2 = " + std::to_string(c.sigma2) + ", r_min = " + std::to_string(c.r_min) +
           ", frac = " + std::to_string(c.r_min_frac);
  return c;
}

QtmTables literal(Case const& c) {
  const SegmentCost cost(c.x, 0, 0.0);
  double sigma2 = c.sigma2;
  unsigned long long length = c.x.size();
  double beta = 1.0, nu = 0.5;
  unsigned long long r_min = c.r_min;
  double frac = c.r_min_frac;
  switch (c.kind) {
    case Kind::kMsl:
      return qtm_detail::qtm_run<GaussianMeanMSL>(c.x, c.gamma, qtm_detail::QtmRule::kBoth, cost,
                                                  sigma2);
    case Kind::kMsFamily:
      return qtm_detail::qtm_run<GaussianMeanMSFamily>(c.x, c.gamma, qtm_detail::QtmRule::kBoth,
                                                       cost, sigma2, length, beta, nu);
    case Kind::kRMin:
      return qtm_detail::qtm_run<GaussianMeanRMin>(c.x, c.gamma, qtm_detail::QtmRule::kBoth, cost,
                                                   sigma2, r_min, frac);
    case Kind::kMosum:
      return qtm_detail::qtm_run<GaussianMeanMosum>(c.x, c.gamma, qtm_detail::QtmRule::kBoth, cost,
                                                    sigma2);
    default:
      return qtm_detail::qtm_run<GaussianMeanMosumAdaptive>(
          c.x, c.gamma, qtm_detail::QtmRule::kBoth, cost, sigma2);
  }
}

// `recall_looseness` loosens only the remembered and the tail bounds of the penalised scans,
// `band_looseness` only their node bounds.
template <class K>
QtmTables pruned_kind(Case const& c, typename K::Params params, double looseness, double allowance,
                      Judged& judged, double recall_looseness = 0.0, double band_looseness = 0.0) {
  const SegmentCost cost(c.x, 0, 0.0);
  typename qtm_detail::MultiscaleJudge<K>::Stages st;
  QtmTables t = qtm_detail::pruned_multiscale_tables<K>(
      c.x, params, c.gamma, cost, looseness, allowance, &st, recall_looseness, band_looseness);
  judged.add(st);
  return t;
}

QtmTables pruned(Case const& c, Judged& judged, double looseness = 0.0, double allowance = 1.0,
                 double recall_looseness = 0.0, double band_looseness = 0.0) {
  using namespace qtm_detail;
  switch (c.kind) {
    case Kind::kMsl:
      return pruned_kind<MslKind>(c, MslPenalty{c.sigma2}, looseness, allowance, judged,
                                  recall_looseness, band_looseness);
    case Kind::kMsFamily:
      return pruned_kind<MsFamilyKind>(c, MsFamilyPenalty{c.sigma2, c.x.size(), 1.0, 0.5},
                                       looseness, allowance, judged, recall_looseness,
                                       band_looseness);
    case Kind::kRMin:
      return pruned_kind<RMinKind>(c, RMinKind::Params{c.sigma2, c.r_min, c.r_min_frac}, looseness,
                                   allowance, judged);
    case Kind::kMosum:
      return pruned_kind<MosumKind>(c, MosumKind::Params{c.sigma2}, looseness, allowance, judged);
    default:
      return pruned_kind<MosumAdaptiveKind>(c, MosumAdaptiveKind::Params{c.sigma2}, looseness,
                                            allowance, judged);
  }
}

// A penalised scan on a few level shifts, large and small (0.7 to 6 sigma), some close together,
// about 100 to 300 observations apart on average: the candidates just before a shift keep passing
// while their first part is short, and at every shift the candidates since the previous one see
// a large gain next to their end. Rounded to make ties, or on an offset of 1e8 (left as it is).
// `late`: a longer series (800 to 1,400 observations) with one or two shifts in its middle half
// and one a few observations before the end, so that whole nodes of starts since the previous
// shift see the fresh one next to their end at every step until it is detected (the last one
// never is).
Case shifted_scan_case(std::mt19937& gen, int i, bool late = false) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  Case c;
  c.kind = i % 2 == 0 ? Kind::kMsl : Kind::kMsFamily;
  const unsigned long long n = late ? 800 + pick(gen) % 600 : 200 + pick(gen) % 500;
  c.x.resize(n);
  for (double& v : c.x) v = noise(gen);
  const double sizes[] = {0.7, 1.5, 3.0, 6.0};
  auto shift_from = [&](unsigned long long at) {
    const double size = sizes[pick(gen) % 4] * (pick(gen) % 2 ? 1.0 : -1.0);
    for (unsigned long long k = at; k < n; ++k) c.x[k] += size;
  };
  const int shifts = late ? 1 + pick(gen) % 2 : 1 + pick(gen) % 4;
  for (int j = 0; j < shifts; ++j) {
    shift_from(late ? n / 4 + static_cast<unsigned long long>(pick(gen)) % (n / 2)
                    : 1 + static_cast<unsigned long long>(pick(gen)) % (n - 1));
  }
  const unsigned long long last =
      late ? n - 2 - static_cast<unsigned long long>(pick(gen)) % 60 : 0;
  if (late) shift_from(last);
  const int shape = pick(gen) % (late ? 3 : 4);
  if (shape == 1) {
    for (double& v : c.x) v = std::round(v);
  }
  if (shape == 2) {
    for (double& v : c.x) v += 1e8;
  }
  const double sigma2s[] = {0.5, 1.0, 2.0};
  c.sigma2 = sigma2s[pick(gen) % 3];
  // below, at (about 3.3 to 4.2 at these lengths) and above the defaults of alpha = 0.05
  const double gammas[] = {-1.0, 0.0, 1.5, 2.5, 3.3, 3.7, 4.1, 5.0, 8.0};
  c.gamma = gammas[pick(gen) % 9];
  c.what = std::string(c.kind == Kind::kMsl ? "both_msl" : "both_ms_refined") +
           ", n = " + std::to_string(n) + ", shifts " + std::to_string(shifts) +
           (late ? ", last at " + std::to_string(last) : std::string()) + ", shape " +
           std::to_string(shape) + ", gamma = " + std::to_string(c.gamma) +
           ", sigma2 = " + std::to_string(c.sigma2);
  return c;
}

}  // namespace

// The node bounds clear whole ranges of starts next to a fresh shift.
TEST(PrunedMultiscale, LateShiftsEqualTheLiteralProgram) {
  std::mt19937 gen(808);
  Judged judged;
  for (int i = 0; i < 16; ++i) {
    const Case c = shifted_scan_case(gen, i, true);
    ASSERT_TRUE(qtm_detail::pruned_multiscale_applicable(c.x, c.gamma, c.sigma2)) << c.what;
    expect_same_tables(pruned(c, judged), literal(c), c.what);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(judged.bands, 300u);
}

// The remembered candidates and the shared tail bounds decide most judgements on these series.
TEST(PrunedMultiscale, ShiftsNearEitherEndEqualTheLiteralProgram) {
  std::mt19937 gen(2024);
  Judged judged;
  for (int i = 0; i < 120; ++i) {
    const Case c = shifted_scan_case(gen, i);
    ASSERT_TRUE(qtm_detail::pruned_multiscale_applicable(c.x, c.gamma, c.sigma2)) << c.what;
    expect_same_tables(pruned(c, judged), literal(c), c.what);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(judged.recalled, 1000u);
  EXPECT_GT(judged.tails, 1000u);
  EXPECT_GT(judged.bands, 100u);
  EXPECT_GT(judged.passes, 0u);
}

// Mutation check: the remembered and tail bounds alone, loosened a little above gamma, must
// change some table; so must the node bounds alone, loosened further (they are loose enough
// that 0.1 changes no table on these series).
TEST(PrunedMultiscale, ALoosenedRecallOrNodeBoundIsCaught) {
  struct Loosened {
    double recall, node;
  };
  for (Loosened l :
       {Loosened{0.1, 0.0}, Loosened{0.5, 0.0}, Loosened{0.0, 0.5}, Loosened{0.0, 1.0}}) {
    std::mt19937 gen(2024);
    int differ = 0;
    for (int i = 0; i < 160 && differ == 0; ++i) {
      const Case c = shifted_scan_case(gen, i);
      Judged judged;
      if (!same_tables(pruned(c, judged, 0.0, 1.0, l.recall, l.node), literal(c))) ++differ;
    }
    EXPECT_GT(differ, 0) << "recall looseness " << l.recall << ", node looseness " << l.node;
  }
}

TEST(PrunedMultiscale, TablesEqualTheLiteralProgramOnRandomSeries) {
  std::mt19937 gen(4711);
  Judged judged[kKinds];
  int cases = 0;
  for (int i = 0; i < 3000; ++i) {
    const Kind kind = static_cast<Kind>(i % kKinds);
    const Case c = random_case(gen, random_length(gen, i / kKinds), kind);
    ASSERT_TRUE(qtm_detail::pruned_multiscale_applicable(c.x, c.gamma, c.sigma2)) << c.what;
    expect_same_tables(pruned(c, judged[i % kKinds]), literal(c), c.what);
    if (HasFatalFailure()) return;
    ++cases;
  }
  EXPECT_EQ(cases, 3000);
  // every kind's own stages passed and proved candidates; the penalised and restricted scans
  // also met the quick acceptance from the exact M
  for (int k = 0; k < kKinds; ++k) {
    EXPECT_GT(judged[k].passes, 0u) << k;
    EXPECT_GT(judged[k].proofs, 0u) << k;
    if (k <= 2) {
      EXPECT_GT(judged[k].quick, 0u) << k;
    }
  }
}

// A huge rounding allowance hands nearly every judgement on to the test itself.
TEST(PrunedMultiscale, TheLiteralFallbackAloneEqualsTheLiteralProgram) {
  std::mt19937 gen(17);
  Judged judged;
  for (int i = 1; i < 500; ++i) {
    const Case c = random_case(gen, random_length(gen, i), static_cast<Kind>(i % kKinds));
    expect_same_tables(pruned(c, judged, 0.0, 0x1p40), literal(c), c.what);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(judged.literal, 10 * (judged.quick + judged.passes + judged.proofs));
}

// Mutation check: bounds that pass a little above gamma must change some table, for every kind.
TEST(PrunedMultiscale, ALoosenedBoundIsCaught) {
  for (int k = 0; k < kKinds; ++k) {
    for (double looseness : {0.05, 0.5}) {
      std::mt19937 gen(99);
      int differ = 0;
      for (int i = 1; i < 600 && differ == 0; ++i) {
        const Case c = random_case(gen, random_length(gen, i), static_cast<Kind>(k));
        Judged judged;
        if (!same_tables(pruned(c, judged, looseness), literal(c))) ++differ;
      }
      EXPECT_GT(differ, 0) << "kind " << k << ", looseness " << looseness;
    }
  }
}

// Series of one and two observations, constant series (every split gain zero) and thresholds
// at which every pair fails or everything passes.
TEST(PrunedMultiscale, ShortAndConstantSeries) {
  const std::vector<std::vector<double>> series = {
      {2.5}, {1.0, 1.0}, {0.5, 2.0, -1.0, 3.0, 3.5, 0.0, 1.0, 8.0}, std::vector<double>(60, 3.0)};
  for (int k = 0; k < kKinds; ++k) {
    for (auto const& x : series) {
      for (double gamma : {-30.0, 0.0, 1e6}) {
        Case c{x, static_cast<Kind>(k), 1.0, gamma, 1, 0.0, "short, kind " + std::to_string(k)};
        Judged judged;
        expect_same_tables(pruned(c, judged), literal(c), c.what);
      }
    }
  }
}

namespace qtm_detail {
extern unsigned long long interrupt_polls;
}

// On a long change-free series at a low threshold the judgements, not only the steps, count
// towards the interrupt poll.
TEST(PrunedMultiscale, TheJudgementsPollForInterrupts) {
  std::mt19937 gen(5);
  std::normal_distribution<double> noise(0.0, 1.0);
  Case c{std::vector<double>(6000), Kind::kMsl, 1.0, 2.0, 1, 0.0, "change-free"};
  for (double& v : c.x) v = noise(gen);
  Judged judged;
  qtm_detail::interrupt_polls = 0;
  pruned(c, judged);
  const unsigned long long judgements =
      judged.quick + judged.passes + judged.proofs + judged.recalled + judged.tails;
  EXPECT_GT(judgements, 10000u);
  EXPECT_GE(qtm_detail::interrupt_polls,
            judgements * (8 * qtm_detail::kFocusWork) / qtm_detail::kPollWork);
}
