#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "focus_gamma.h"
#include "qtm_dynamic_program.h"
#include "segment_test_gamma.h"

using namespace qtm_detail;

using changepoint::GammaFocusInfo;

namespace {

// Serves both as the "scale unknown" argument of the engine and as the "not checked" mark in the
// table of worked statistics.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Maximised shape-k gamma log-likelihood of y[from..to) over the scale: -m k ln(S/(m k)) - m k.
double profile(const std::vector<double>& y, std::size_t from, std::size_t to, double shape) {
  // For {4, 4, 4, 4} and shape 1, s = 16 and mk = 4, which gives -4 ln 4 - 4. Terms of the
  // log-density that depend only on y and the shape are left out, since they cancel in a
  // likelihood ratio.
  double s = 0.0;
  for (std::size_t i = from; i < to; ++i) s += y[i];
  const double mk = static_cast<double>(to - from) * shape;
  return -mk * std::log(s / mk) - mk;
}

// Generalised log-likelihood ratio of one change, scanned over every position tau = 1..n-1.
double brute_glr(const std::vector<double>& y, double shape = 1.0) {
  const std::size_t n = y.size();
  const double all = profile(y, 0, n, shape);
  // A single observation has no split, and 0 is what the engine reports there. From two on, -inf
  // lets the first split set the value.
  double best = n >= 2 ? -kInf : 0.0;
  for (std::size_t tau = 1; tau < n; ++tau) {
    // The "- mk" parts of the three profiles cancel, because tau and n - tau add up to n.
    best = std::max(best, profile(y, 0, tau, shape) + profile(y, tau, n, shape) - all);
  }
  return best;
}

// Likelihood ratio of the best scale after tau against theta0, scanned over tau = 0..n-1.
double brute_known(const std::vector<double>& y, double theta0, double shape = 1.0) {
  double best = -kInf;
  // Unlike in brute_glr, tau = 0 counts: with theta0 given, the whole series may lie after the
  // change, so even one observation has a candidate.
  for (std::size_t tau = 0; tau < y.size(); ++tau) {
    double s = 0.0;
    for (std::size_t i = tau; i < y.size(); ++i) s += y[i];
    const double mk = static_cast<double>(y.size() - tau) * shape;
    const double theta = s / mk;
    // With theta0 = 1 and a tail of four 4s, s = 16, mk = 4 and theta = 4, so the ratio is 12 - 4
    // ln 4.
    best = std::max(best, mk * std::log(theta0 / theta) - (1.0 / theta - 1.0 / theta0) * s);
  }
  return best;
}

// cost.last is the index of the last piece in use, hence the inclusive bound. Entries of pieces
// beyond it are spares kept for reuse and must not be read as candidates.
std::vector<int> active_taus(const changepoint::Cost& cost) {
  std::vector<int> taus;
  for (std::uint32_t i = 0; i <= cost.last; ++i) taus.push_back(cost.pieces[i]->tau);
  return taus;
}

// A shape-1 factory that counts the pieces it allocates.
changepoint::PieceFactory counting_factory(int& calls) {
  // The lambda holds a reference to the caller's counter, so the counter must outlive every engine
  // given this factory.
  return [&calls](double sum_tau, int tau, double max_before) {
    ++calls;
    return std::unique_ptr<changepoint::Piece>(
        new changepoint::PieceGam(sum_tau, tau, max_before, 1.0));
  };
}

// Exponential draws whose values are tripled from index `change` on. The index is drawn from 1..n,
// and change = n leaves the series without a change, so both cases turn up.
std::vector<double> random_positive(std::mt19937& gen, int n) {
  std::exponential_distribution<double> e(1.0);
  std::uniform_int_distribution<int> where(1, n);
  const int change = where(gen);
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) y[i] = e(gen) * (i < change ? 1.0 : 3.0);
  return y;
}

}  // namespace

// Construction must neither reserve storage nor call the factory; the first update does both.
// After it each side holds tau = 0 and tau = 1, and max is still 0 because one observation cannot
// be split.
TEST(GammaFocus, EngineAllocatesAtItsFirstObservation) {
  int calls = 0;
  GammaFocusInfo info(counting_factory(calls), kNaN);
  for (const changepoint::Cost* c : {&info.cost_up, &info.cost_down}) {
    EXPECT_EQ(c->pieces.capacity(), 0u);
    EXPECT_EQ(c->max, 0.0);
  }
  EXPECT_EQ(calls, 0);
  info.update(2.0);
  for (const changepoint::Cost* c : {&info.cost_up, &info.cost_down}) {
    EXPECT_EQ(c->pieces[0]->tau, 0);
    EXPECT_EQ(active_taus(*c), (std::vector<int>{0, 1}));
    EXPECT_EQ(c->max, 0.0);
    EXPECT_GE(c->pieces.capacity(), 16u);
  }
  // a reset before any observation leaves an engine that starts the same way
  GammaFocusInfo unfed(counting_factory(calls), kNaN), fresh(counting_factory(calls), kNaN);
  unfed.reset();
  for (double y : {1.0, 5.0, 0.5, 3.0}) {
    unfed.update(y);
    fresh.update(y);
    EXPECT_EQ(unfed.cost_up.max, fresh.cost_up.max);
    EXPECT_EQ(unfed.cost_down.max, fresh.cost_down.max);
  }
}

// With equal values no intermediate position is worth keeping, so each side holds only tau = 0 and
// the newest one. The piece dropped at each update must become the slot for the next.
TEST(GammaFocus, ConstantSeriesReusesOneSpareSlot) {
  int calls = 0;
  GammaFocusInfo info(counting_factory(calls), kNaN);
  for (int i = 1; i <= 6; ++i) {
    info.update(1.0);
    for (const changepoint::Cost* c : {&info.cost_up, &info.cost_down}) {
      EXPECT_EQ(c->max, 0.0) << "after observation " << i;
      EXPECT_EQ(active_taus(*c), (std::vector<int>{0, i}));
      EXPECT_EQ(c->pieces.size(), 2u);
    }
  }
  // two pieces to start and two new ones at the first update; none after that
  for (int i = 0; i < 1000; ++i) info.update(1.0);
  // Two sides with two pieces each make 4 factory calls, and 1006 updates must not add to them.
  EXPECT_EQ(calls, 4);
}

TEST(GammaFocus, StepSeriesWorkedValues) {
  // The split after four observations gives -4 ln 1 - 4 ln 4 for the two halves, less -8 ln 2.5
  // for the whole with mean 20 / 8 = 2.5: about 1.785. Swapping the halves gives the same value,
  // so it serves both directions.
  const double final_value = 8 * std::log(2.5) - 4 * std::log(4.0);
  struct Case {
    std::vector<double> y;
    bool up;  // the direction of the change
  };
  const Case cases[] = {{{1, 1, 1, 1, 4, 4, 4, 4}, true}, {{4, 4, 4, 4, 1, 1, 1, 1}, false}};
  for (const Case& cs : cases) {
    GammaFocusInfo info(changepoint::gamma_piece_factory(1.0), kNaN);
    double previous = 0.0;
    for (std::size_t i = 0; i < cs.y.size(); ++i) {
      info.update(cs.y[i]);
      const double changed = cs.up ? info.cost_up.max : info.cost_down.max;
      const double other = cs.up ? info.cost_down.max : info.cost_up.max;
      EXPECT_EQ(other, 0.0) << "observation " << i + 1;
      // During the first four equal values neither side may move. From the fifth on, each new
      // observation strengthens the change, so the maximum must strictly rise.
      if (i < 4) {
        EXPECT_EQ(changed, 0.0) << "observation " << i + 1;
      } else {
        EXPECT_GT(changed, previous) << "observation " << i + 1;
      }
      previous = changed;
    }
    EXPECT_NEAR(previous, final_value, 1e-12);
    const changepoint::Cost& changed_cost = cs.up ? info.cost_up : info.cost_down;
    // Only the true change at 4 survives between tau = 0 and the newest tau; 5, 6 and 7 must have
    // been pruned.
    EXPECT_EQ(active_taus(changed_cost), (std::vector<int>{0, 4, 8}));
  }
}

// With the scale fixed at 1, a change at tau = 0 is a real candidate. Upwards the best is tau = 4,
// with tail mean 4. Downwards it is tau = 0, with mean 2.5 and value 20 - 8 - 8 ln 2.5, so
// cost_down is positive although the data rise.
TEST(GammaFocus, KnownScaleCountsPieceZeroInBothDirections) {
  GammaFocusInfo info(changepoint::gamma_piece_factory(1.0), 1.0);
  for (double y : {1, 1, 1, 1, 4, 4, 4, 4}) info.update(y);
  EXPECT_NEAR(info.cost_up.max, 12 - 4 * std::log(4.0), 1e-12);
  EXPECT_NEAR(info.cost_down.max, 12 - 8 * std::log(2.5), 1e-12);
}

// Every prefix is compared, not just the full series, so a candidate pruned too early shows up at
// the first length where it would have won. Lengths run from 2 to 38.
TEST(GammaFocus, LargerMaximumMatchesScanOfEveryChange) {
  std::mt19937 gen(7);
  for (double shape : {1.0, 2.5}) {
    for (int rep = 0; rep < 40; ++rep) {
      const std::vector<double> y = random_positive(gen, 2 + rep % 37);
      GammaFocusInfo info(changepoint::gamma_piece_factory(shape), kNaN);
      std::vector<double> prefix;
      for (double v : y) {
        info.update(v);
        prefix.push_back(v);
        const double got = std::max(info.cost_up.max, info.cost_down.max);
        const double want = brute_glr(prefix, shape);
        // The allowance grows with the prefix because rounding in the running sums and logarithms
        // builds up with length.
        EXPECT_NEAR(got, want, 1e-9 * (1.0 + prefix.size())) << "n = " << prefix.size();
        EXPECT_GE(std::min(info.cost_up.max, info.cost_down.max), 0.0);
      }
      // The newest tau sits on both sides, which accounts for 2; if each of the n - 1 earlier ones
      // is on at most one side, the total is at most n + 1.
      EXPECT_LE(info.cost_up.last + info.cost_down.last, y.size() + 1);
    }
  }
}

TEST(GammaFocus, KnownScaleMatchesScanOfEveryChange) {
  std::mt19937 gen(21);
  for (double theta0 : {0.5, 1.0, 2.0}) {
    for (int rep = 0; rep < 30; ++rep) {
      // Lengths start at 1 here, because with a known scale a single observation already has a
      // value to compare.
      const std::vector<double> y = random_positive(gen, 1 + rep % 29);
      GammaFocusInfo info(changepoint::gamma_piece_factory(1.0), theta0);
      std::vector<double> prefix;
      for (double v : y) {
        info.update(v);
        prefix.push_back(v);
        const double got = std::max(info.cost_up.max, info.cost_down.max);
        EXPECT_NEAR(got, brute_known(prefix, theta0), 1e-9 * (1.0 + prefix.size()));
      }
    }
  }
}

// Multiplying the data by c adds -m k ln c to the profile of a stretch of m observations. The
// lengths of the two parts add up to the whole, so the shift cancels and the maxima differ only by
// rounding.
TEST(GammaFocus, ScaleOfTheDataDoesNotMatter) {
  std::mt19937 gen(3);
  const std::vector<double> y = random_positive(gen, 60);
  GammaFocusInfo a(changepoint::gamma_piece_factory(1.0), kNaN);
  GammaFocusInfo b(changepoint::gamma_piece_factory(1.0), kNaN);
  for (double v : y) {
    a.update(v);
    b.update(v * 1000.0);
    EXPECT_NEAR(a.cost_up.max, b.cost_up.max, 1e-8);
    EXPECT_NEAR(a.cost_down.max, b.cost_down.max, 1e-8);
  }
}

TEST(GammaFocus, ResetReusesPiecesAndMatchesAFreshEngine) {
  std::mt19937 gen(5);
  const std::vector<double> first = random_positive(gen, 80);
  const std::vector<double> second = random_positive(gen, 40);
  int calls = 0;
  GammaFocusInfo reused(counting_factory(calls), kNaN);
  for (double v : first) reused.update(v);
  // pieces.size() includes the spares beyond last, so this is all the storage the first series
  // left behind.
  const std::size_t allocated = reused.cost_up.pieces.size() + reused.cost_down.pieces.size();
  const int calls_before = calls;
  reused.reset();
  // A reset clears the maximum and the pieces in use but keeps the allocated ones. Results
  // afterwards must equal those of a new engine exactly, not just closely, as the same arithmetic
  // is run.
  EXPECT_EQ(reused.cost_up.max, 0.0);
  EXPECT_EQ(reused.cost_down.last, 0u);
  GammaFocusInfo fresh(changepoint::gamma_piece_factory(1.0), kNaN);
  for (double v : second) {
    reused.update(v);
    fresh.update(v);
    EXPECT_EQ(reused.cost_up.max, fresh.cost_up.max);
    EXPECT_EQ(reused.cost_down.max, fresh.cost_down.max);
    EXPECT_EQ(active_taus(reused.cost_up), active_taus(fresh.cost_up));
  }
  // new pieces only once the spares kept from the first series are used up
  const std::size_t needed = fresh.cost_up.pieces.size() + fresh.cost_down.pieces.size();
  EXPECT_EQ(static_cast<std::size_t>(calls - calls_before),
            needed > allocated ? needed - allocated : 0);
}

// A sum of zero puts ln 0 into the cost, which shows as -inf. The next positive observation must
// bring cost_up back to a finite maximum, so the -inf must not be carried forward.
TEST(GammaFocus, ZeroFirstObservationGivesMinusInfinity) {
  GammaFocusInfo info(changepoint::gamma_piece_factory(1.0), kNaN);
  info.update(0.0);
  EXPECT_EQ(info.cost_up.max, -kInf);
  EXPECT_EQ(info.cost_down.max, -kInf);
  info.update(2.0);
  EXPECT_TRUE(std::isfinite(info.cost_up.max));
}

TEST(GammaTests, WorkedStatistics) {
  struct Case {
    const char* name;
    bool variance;
    std::vector<double> x;
    std::vector<double> want;  // statistic after each observation; NaN: not checked
  };
  const double step = 8 * std::log(2.5) - 4 * std::log(4.0);
  // The squares are four 1s and four 9s with mean 5, giving 8 ln 5 - 4 ln 9, about 4.09. That is
  // twice the Gaussian log-likelihood ratio, since each observation there weighs one half.
  const double var_step = 8 * std::log(5.0) - 4 * std::log(9.0);
  const Case cases[] = {
      {"rate step", false, {1, 1, 1, 1, 4, 4, 4, 4}, {0, 0, 0, 0, kNaN, kNaN, kNaN, step}},
      {"rate pair", false, {1, 4}, {0, 2 * std::log(2.5) - std::log(4.0)}},
      {"variance step",
       true,
       {1, -1, 1, -1, 3, -3, 3, -3},
       {0, 0, 0, 0, kNaN, kNaN, kNaN, var_step}},
      {"variance zero first", true, {0, 1.5, -2}, {-kInf, kNaN, kNaN}},
  };
  for (const Case& cs : cases) {
    GammaRate rate;
    GaussianVariance var;
    for (std::size_t i = 0; i < cs.x.size(); ++i) {
      // The comma operator feeds the observation first and then reads the statistic. Only the test
      // picked by cs.variance is fed.
      const double s = cs.variance ? (var.update(cs.x[i]), var.statistic())
                                   : (rate.update(cs.x[i]), rate.statistic());
      // Infinities are compared for equality, since the difference of two equal infinities is NaN.
      if (std::isinf(cs.want[i])) {
        EXPECT_EQ(s, cs.want[i]) << cs.name << " " << i;
      } else if (!std::isnan(cs.want[i])) {
        EXPECT_NEAR(s, cs.want[i], 1e-12) << cs.name << " " << i;
      }
    }
  }
  GaussianVariance var;
  for (double x : {0.0, 1.5, -2.0}) var.update(x);
  EXPECT_TRUE(std::isfinite(var.statistic()));
  GaussianVariance zeros;
  zeros.update(0.0);
  // -inf lies below any threshold, so a bare comparison would accept it; passes must also demand a
  // finite statistic.
  EXPECT_FALSE(zeros.passes(1e300));
}

TEST(GammaTests, VarianceIsTheRateTestOnSquares) {
  std::mt19937 gen(9);
  std::normal_distribution<double> z(0.0, 1.0);
  GaussianVariance var;
  GammaRate rate;
  for (int i = 0; i < 50; ++i) {
    const double x = z(gen) * (i < 25 ? 1.0 : 2.0);
    // Feeding -x shows that the sign is lost in the square. Both tests then see the same double,
    // so exact equality is fair.
    var.update(-x);
    rate.update(x * x);
    EXPECT_EQ(var.statistic(), rate.statistic());
    EXPECT_EQ(var.passes(2.0), rate.passes(2.0));
  }
}

// The in-place replay must judge exactly as the rebuild from a fresh test does.
TEST(GammaTests, RightReplayAgreesWithTheGenericRebuild) {
  std::mt19937 gen(13);
  for (int rep = 0; rep < 30; ++rep) {
    const std::vector<double> x = random_positive(gen, 30);
    const unsigned long long start = rep % 10;
    const double gamma = 0.5 + 0.2 * rep;
    // Both candidates begin at the same start and are first fed up to 30, so that one replay meets
    // a used engine while the other builds a new one.
    qtm_detail::CandidateState<GammaRate> a{start, GammaRate(), start, true};
    qtm_detail::CandidateState<GammaRate> b{start, GammaRate(), start, true};
    qtm_detail::update_to_endpoint(a, x, 30, gamma);  // an engine with pieces to reuse
    qtm_detail::update_to_endpoint(b, x, 30, gamma);
    const std::size_t held = a.test.info.cost_up.pieces.size();
    qtm_detail::replay_right_candidate(a, x, 30, gamma);
    qtm_detail::replay_rebuilt(b, x, 30, gamma);
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(a.updated_to, b.updated_to);
    EXPECT_EQ(a.test.statistic(), b.test.statistic());
    // The in-place replay may add pieces but must not give up those it already held.
    EXPECT_GE(a.test.info.cost_up.pieces.size(), held);
    // the replay stops at the first inadmissible prefix, or reaches t
    GammaRate check;
    bool ok = true;
    unsigned long long stop = 30;
    // k is a one-based endpoint, so the segment from start to k ends at x[k - 1]. Segments of one
    // observation are fed but not judged; the first failing length ends the loop and is kept in
    // stop.
    for (unsigned long long k = start + 1; k <= 30 && ok; ++k) {
      check.update(x[k - 1]);
      if (k - start >= 2 && !check.passes(gamma)) ok = false, stop = k;
    }
    EXPECT_EQ(a.valid, ok);
    EXPECT_EQ(a.updated_to, stop);
  }
}
