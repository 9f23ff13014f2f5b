#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "fed_segment_test.h"
#include "focus_ar1.h"
#include "segment_test_ar1.h"

using namespace qtm_detail;

using changepoint::AR1FocusState;

namespace {

using Taus = std::vector<long long>;

// Owns a handle for the duration of a test.
struct Handle {
  std::unique_ptr<AR1FocusState> state;
  double feed(double x, double rho) {
    double out = 0.0;
    changepoint::update_ar1_focus_state(x, rho, state, out);
    return out;
  }
  AR1FocusState const& record() const { return *state; }
  Taus taus(int side) const {
    Taus t;
    for (auto const& p : record().sides[side].pieces) t.push_back(static_cast<long long>(p.tau));
    return t;
  }
};

// Entry j - 1 of the result belongs to x[j], so n observations give n - 1 residuals and the first
// observation enters only through rho.
std::vector<double> residuals_of(std::vector<double> const& x, double rho) {
  std::vector<double> r;
  for (std::size_t j = 1; j < x.size(); ++j) r.push_back(x[j] - rho * x[j - 1]);
  return r;
}

// Least-squares fit of the two-mean model with transition index i (observations 1..i mean u, the
// rest mean v) written out residual by residual: returns rss0 - rss1 (unit variance).
double brute_gain(std::vector<double> const& r, std::size_t i, double rho) {
  const double phi = 1.0 - rho;
  double suu = 0, svv = 0, suv = 0, sur = 0, svr = 0, mean = 0;
  // Residual j takes in x[j] and x[j - 1]. Before the change both have mean u, giving (1 - rho) *
  // u, and after it both have mean v; at j == i the pair straddles the change, giving v - rho * u.
  auto design = [&](std::size_t j) {  // j is 1-based
    if (j < i) return std::make_pair(phi, 0.0);
    if (j == i) return std::make_pair(-rho, 1.0);
    return std::make_pair(0.0, phi);
  };
  for (std::size_t j = 1; j <= r.size(); ++j) {
    auto [cu, cv] = design(j);
    suu += cu * cu;
    svv += cv * cv;
    suv += cu * cv;
    sur += cu * r[j - 1];
    svr += cv * r[j - 1];
    mean += r[j - 1];
  }
  mean /= static_cast<double>(r.size());
  // Solves the two normal equations by Cramer's rule. With rho = 0 and i = 1 no residual depends
  // on u and det is 0; the callers here pass i >= 2.
  const double det = suu * svv - suv * suv;
  const double u = (svv * sur - suv * svr) / det;
  const double v = (suu * svr - suv * sur) / det;
  double rss0 = 0, rss1 = 0;
  for (std::size_t j = 1; j <= r.size(); ++j) {
    auto [cu, cv] = design(j);
    rss0 += (r[j - 1] - mean) * (r[j - 1] - mean);
    const double e = r[j - 1] - cu * u - cv * v;
    rss1 += e * e;
  }
  return rss0 - rss1;
}

std::vector<double> ar1_series(std::mt19937& gen, std::size_t n, double rho) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<std::size_t> pos(1, n - 1);
  const std::size_t change = pos(gen);
  std::vector<double> x(n);
  double e = 0.0;
  for (std::size_t t = 0; t < n; ++t) {
    e = rho * e + noise(gen);
    x[t] = e + (t >= change ? 2.0 : 0.0);
  }
  return x;
}

}  // namespace

TEST(AR1FocusState, WorkedSeriesRhoZeroPrunesTheBestCandidate) {
  Handle h;
  // The first three results are -1, as no candidate can be scored yet. At the fifth observation
  // the residuals are 0, 0, 0, 5 with rss0 = 75/4. Tau 1 splits them as 0 | 0, 0, 5, leaving 50/3
  // and a gain of 25/12; the pruned tau 2 would leave 25/2 and gain 6.25. Tau 3 is kept but has
  // one residual after it and is not scored yet.
  const std::vector<double> want = {-1, -1, -1, 0, 25.0 / 12.0};
  const std::vector<double> xs = {100, 0, 0, 0, 5};
  for (std::size_t k = 0; k < xs.size(); ++k) {
    EXPECT_NEAR(h.feed(xs[k], 0.0), want[k], 1e-12) << "observation " << k + 1;
  }
  for (int side = 0; side < 4; ++side) EXPECT_EQ(h.taus(side), (Taus{1, 3})) << "side " << side;
}

TEST(AR1FocusState, WorkedSeriesRhoHalfKeepsTheStatedCandidates) {
  Handle h;
  const std::vector<double> xs = {0, 0, 0, 0, 4, 4, 4};
  const std::vector<double> want = {-1, -1, -1, 0, 4.0 / 11.0, 12.8, 40.0 / 3.0};
  // One row per observation from the fourth on, one list per side. The sides prune separately, so
  // their lists can differ, but the newest tau, two less than the observation count, is in each of
  // them.
  const std::vector<std::vector<Taus>> kept = {
      {{1, 2}, {1, 2}, {1, 2}, {1, 2}},
      {{1, 3}, {1, 3}, {1, 2, 3}, {1, 3}},
      {{1, 3, 4}, {1, 4}, {1, 4}, {1, 3, 4}},
      {{1, 3, 5}, {1, 5}, {1, 5}, {1, 3, 5}},
  };
  for (std::size_t k = 0; k < xs.size(); ++k) {
    EXPECT_NEAR(h.feed(xs[k], 0.5), want[k], 1e-12) << "observation " << k + 1;
    if (k < 3) continue;
    for (int side = 0; side < 4; ++side) {
      EXPECT_EQ(h.taus(side), kept[k - 3][side]) << "observation " << k + 1 << ", side " << side;
    }
  }
}

TEST(AR1FocusState, ConstantSeriesAndRhoFixedAtFirstUpdate) {
  Handle flat;
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(flat.feed(3.0, 0.5), k <= 3 ? -1.0 : 0.0);

  // rho given after the first observation is not read
  Handle a, b;
  const std::vector<double> xs = {0.3, -1.2, 2.5, 0.7, 1.9, -0.4};
  for (std::size_t k = 0; k < xs.size(); ++k) {
    EXPECT_EQ(a.feed(xs[k], 0.4), b.feed(xs[k], k == 0 ? 0.4 : -0.7));
  }
  // a state that has seen nothing: no value yet, within every threshold
  EXPECT_EQ(changepoint::ar1_focus_value(nullptr), -1.0);
  EXPECT_TRUE(changepoint::ar1_focus_within(nullptr, 0.0));
}

TEST(AR1FocusState, EqualsBestKeptCandidateAndNeverExceedsTheExactScan) {
  std::mt19937 gen(7);
  int pruned_best = 0;
  for (int rep = 0; rep < 60; ++rep) {
    const double rho = std::uniform_real_distribution<double>(-0.8, 0.9)(gen);
    const std::vector<double> x = ar1_series(gen, 4 + rep % 40, rho);
    Handle h;
    auto exact = fresh_over<AR1ExactMeanChange>(x, rho, 1.0, false);
    for (std::size_t k = 0; k < x.size(); ++k) {
      const double out = h.feed(x[k], rho);
      exact.update(x[k]);
      if (k < 3) continue;
      const std::vector<double> r = residuals_of({x.begin(), x.begin() + k + 1}, rho);
      const long long n = static_cast<long long>(r.size());
      std::set<long long> kept;
      for (int side = 0; side < 4; ++side) {
        for (long long t : h.taus(side)) {
          // The newest tau, n - 1, is in the lists but leaves a single residual after the change,
          // so the state does not score it yet.
          if (t < n - 1) kept.insert(t);
        }
      }
      double best_kept = -1.0, best_all = 0.0;
      // Tau t corresponds to transition index t + 1, as the transition residual is the first one
      // after the split.
      for (long long t : kept) best_kept = std::max(best_kept, brute_gain(r, t + 1, rho));
      for (long long t = 1; t < n - 1; ++t)
        best_all = std::max(best_all, brute_gain(r, t + 1, rho));
      const double tol = 1e-8 * (1.0 + best_all);
      EXPECT_NEAR(out, best_kept, tol) << "rep " << rep << ", observation " << k + 1;
      EXPECT_NEAR(exact.statistic(), best_all, tol) << "rep " << rep << ", observation " << k + 1;
      EXPECT_LE(out, exact.statistic() + tol);
      if (out < best_all - tol) ++pruned_best;
    }
  }
  // the comparison is only informative if pruning sometimes drops the best candidate
  EXPECT_GT(pruned_best, 0);
}

TEST(AR1Tests, WorkedValuesOfBothTests) {
  struct Case {
    std::vector<double> x;
    double rho, sigma2;
    std::vector<double> exact, profiled, focus;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // sigma2 divides the exact and focus values (12.8 / 2 = 6.4) but not the profiled one, which is
  // the number of residuals times log(rss0 / rss1): 4 * log(18.75 / 12.5) in the first case. From
  // the sixth observation of the second case the two-mean model fits perfectly, so rss1 is 0 and
  // the profiled value infinite.
  const std::vector<Case> cases = {
      {{100, 0, 0, 0, 5},
       0.0,
       1.0,
       {0, 0, 0, 0, 6.25},
       {0, 0, 0, 0, 4 * std::log(1.5)},
       {0, 0, 0, 0, 25.0 / 12.0}},
      {{0, 0, 0, 0, 4, 4, 4},
       0.5,
       2.0,
       {0, 0, 0, 0, 2.0 / 11.0, 6.4, 20.0 / 3.0},
       {0, 0, 0, 0, 4 * std::log(132.0 / 128.0), inf, inf},
       {0, 0, 0, 0, 2.0 / 11.0, 6.4, 20.0 / 3.0}},
      {{2, 2, 2, 2, 2, 2}, 0.3, 1.0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
  };
  for (Case const& c : cases) {
    auto exact = fresh_over<AR1ExactMeanChange>(c.x, c.rho, c.sigma2, false);
    auto profiled = fresh_over<AR1ExactMeanChange>(c.x, c.rho, c.sigma2, true);
    AR1FocusMeanChange focus(c.rho, c.sigma2);
    for (std::size_t k = 0; k < c.x.size(); ++k) {
      exact.update(c.x[k]);
      profiled.update(c.x[k]);
      focus.update(c.x[k]);
      EXPECT_NEAR(exact.statistic(), c.exact[k], 1e-12) << "observation " << k + 1;
      if (std::isinf(c.profiled[k])) {
        EXPECT_EQ(profiled.statistic(), inf) << "observation " << k + 1;
        EXPECT_FALSE(profiled.passes(1e300));
      } else {
        EXPECT_NEAR(profiled.statistic(), c.profiled[k], 1e-12) << "observation " << k + 1;
      }
      EXPECT_NEAR(focus.statistic(), c.focus[k], 1e-12) << "observation " << k + 1;
    }
  }
  auto t = fed<AR1ExactMeanChange>({100, 0, 0, 0, 5}, 0.0, 1.0, false);
  t.compute();
  // best_tau counts the observations before the change: 100, 0, 0 | 0, 5. The limit is inclusive,
  // so a gamma equal to the statistic, 75/4 - 12.5 = 6.25, passes.
  EXPECT_EQ(t.best_tau, 3);
  EXPECT_DOUBLE_EQ(t.rss0, 75.0 / 4.0);
  EXPECT_DOUBLE_EQ(t.best_rss, 12.5);
  EXPECT_TRUE(t.passes(6.25));
  EXPECT_FALSE(t.passes(6.2));
}

TEST(AR1Tests, FocusHandleFollowsMovesAndIsReleasedOnReplacement) {
  const std::vector<double> xs = {0.5, 1.5, -0.3, 2.2, 3.1, 2.7, 3.4};
  AR1FocusMeanChange twin(0.2, 1.0), a(0.2, 1.0);
  for (std::size_t k = 0; k < 4; ++k) {
    twin.update(xs[k]);
    a.update(xs[k]);
  }
  AR1FocusState const* const handle = a.state.get();
  AR1FocusMeanChange b(std::move(a));
  EXPECT_EQ(a.state, nullptr);
  EXPECT_EQ(b.state.get(), handle);

  std::vector<AR1FocusMeanChange> grown;
  grown.push_back(std::move(b));
  for (int i = 0; i < 40; ++i) grown.emplace_back(0.2, 1.0);  // reallocations move the tests
  EXPECT_EQ(grown.front().state.get(), handle);
  for (std::size_t k = 4; k < xs.size(); ++k) {
    twin.update(xs[k]);
    grown.front().update(xs[k]);
    EXPECT_EQ(grown.front().statistic(), twin.statistic());
  }

  // replacing a fed test by a fresh one releases the old state (checked under a leak detector)
  grown.front() = AR1FocusMeanChange(0.2, 1.0);
  EXPECT_EQ(grown.front().state, nullptr);
  EXPECT_EQ(grown.front().statistic(), 0.0);

  auto e = fed<AR1ExactMeanChange>(xs, 0.2, 1.0, false);
  const double s = e.statistic();
  AR1ExactMeanChange moved(std::move(e));
  EXPECT_EQ(moved.statistic(), s);
  EXPECT_EQ(moved.count, xs.size());
}

// The focus test decides without dividing; away from exact ties it must agree with the default
// rule (statistic finite and not above gamma), and the lazily evaluated statistic must equal the
// value the one-call update reports.
TEST(AR1Tests, FocusPassesAgreesWithTheDefaultRuleAndTheStatisticWithTheUpdate) {
  std::mt19937 gen(11);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  int near_limit = 0;
  for (int rep = 0; rep < 40; ++rep) {
    const double rho = std::uniform_real_distribution<double>(-0.8, 0.9)(gen);
    const double sigma2 = std::uniform_real_distribution<double>(0.2, 3.0)(gen);
    const std::vector<double> x = ar1_series(gen, 4 + rep % 60, rho);
    AR1FocusMeanChange focus(rho, sigma2);
    Handle reference;
    for (std::size_t k = 0; k < x.size(); ++k) {
      focus.update(x[k]);
      const double out = reference.feed(x[k], rho);
      const double s = focus.statistic();
      // The raw update reports -1 for the first three observations and knows nothing of the
      // variance; the test's statistic is 0 there, never negative, and divided by sigma2.
      EXPECT_EQ(s, k < 3 ? 0.0 : std::max(out / sigma2, 0.0)) << "rep " << rep;
      for (double gamma :
           {s * (1 + 1e-9), s * (1 - 1e-9), s + 1e-6, s - 1e-6, 0.0, -1.0, 1e3, 1e300, inf, nan}) {
        // A NaN gamma makes the comparison false and must be refused, while an infinite gamma
        // passes whenever the statistic is finite.
        const bool want = std::isfinite(s) && gamma >= s;
        EXPECT_EQ(focus.passes(gamma), want) << "rep " << rep << ", gamma " << gamma << ", s " << s;
      }
      if (s > 0) ++near_limit;
    }
  }
  EXPECT_GT(near_limit, 100);  // the thresholds above bracket positive statistics often

  // asked only now and then (as under the "right" and "none" rules), on longer series with a
  // change, at thresholds that sometimes reject
  int outcomes[2] = {0, 0};
  for (int rep = 0; rep < 30; ++rep) {
    const double rho = std::uniform_real_distribution<double>(-0.5, 0.9)(gen);
    const std::vector<double> x = ar1_series(gen, 300, rho);
    AR1FocusMeanChange asked(rho, 1.0), reference(rho, 1.0);
    std::uniform_int_distribution<int> gap(1, 25);
    std::uniform_real_distribution<double> level(0.0, 30.0);
    int next = gap(gen);
    for (std::size_t k = 0; k < x.size(); ++k) {
      // No decision is asked for between these updates, so any evaluation put off has to be made
      // up for over as many as 25 observations.
      asked.update(x[k]);
      reference.update(x[k]);
      if (static_cast<int>(k) < next) continue;
      next += gap(gen);
      const double gamma = level(gen);
      const double s = reference.statistic();
      if (std::fabs(s - gamma) < 1e-6 * (1 + s)) continue;  // too close to call
      EXPECT_EQ(asked.passes(gamma), gamma >= s) << "rep " << rep << ", observation " << k + 1;
      // Index 0 counts refusals and index 1 acceptances; both must occur often for the comparison
      // to mean anything.
      ++outcomes[gamma >= s];
    }
  }
  EXPECT_GT(outcomes[0], 50);
  EXPECT_GT(outcomes[1], 50);
}

// A concave trend keeps every candidate, so the lists outgrow the room the state starts with and
// move to the heap; nothing is lost on the way.
TEST(AR1FocusState, ListsOutgrowingTheirRoomKeepEveryCandidate) {
  Handle h;
  const std::size_t n = 200;
  std::vector<double> trend(n);
  for (std::size_t k = 0; k < n; ++k) trend[k] = std::sqrt(static_cast<double>(k));
  auto exact = fresh_over<AR1ExactMeanChange>(trend, 0.3, 1.0, false);
  for (std::size_t k = 0; k < n; ++k) {
    const double x = trend[k];
    const double out = h.feed(x, 0.3);
    exact.update(x);
    if (k >= 3) {
      // With no candidate pruned the online value loses nothing against the exact scan, so here
      // the two must agree up to rounding.
      EXPECT_NEAR(out, exact.statistic(), 1e-9 * (1 + exact.statistic())) << k + 1;
    }
  }
  EXPECT_GT(h.record().candidates.size(), 2 * changepoint::kAR1FocusRoom);
  EXPECT_GT(h.record().candidates.capacity(), changepoint::kAR1FocusRoom);
  Taus all;
  // After 200 observations there are 199 residuals and the newest tau is 198, so a complete list
  // runs from 1 to 198.
  for (long long t = 1; t <= static_cast<long long>(n) - 2; ++t) all.push_back(t);
  EXPECT_EQ(h.taus(0), all);
}
