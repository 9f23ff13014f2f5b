#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "qtm_dynamic_program.h"
#include "qtm_pruned_policy_ar1.h"
#include "qtm_tables_equal.h"
#include "segment_cost.h"
#include "segment_test_ar1.h"
#include "series_view.h"

using namespace qtm_detail;

namespace qtm_detail {
extern unsigned long long interrupt_polls;
}

namespace {

using qtm_detail::QtmTables;

// AR(1) noise around a mean with shifts: change-free, few and many shifts, outliers, ties from
// rounding.
std::vector<double> ar1_series(std::mt19937& rng, unsigned long long n, double rho, int shape) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<unsigned long long> where(0, n > 0 ? n - 1 : 0);
  const unsigned long long c1 = where(rng), c2 = where(rng);
  std::vector<double> x(n);
  double level = 0.0, eps = 0.0;
  for (unsigned long long i = 0; i < n; ++i) {
    if (shape == 1 && (i == c1 || i == c2)) level += 3.0 * noise(rng);
    if (shape == 2 && i % 29 == 0) level = 4.0 * noise(rng);
    eps = rho * eps + noise(rng);
    double v = level + eps;
    if (shape == 3 && i % 41 == 5) v += 15.0;
    if (shape == 4) v = std::round(v);
    x[i] = v;
  }
  return x;
}

// Least squares in long double: the residual sum of squares of r on the columns (Gram-Schmidt).
long double rss(std::vector<long double> r, std::vector<std::vector<long double>> cols) {
  for (std::size_t j = 0; j < cols.size(); ++j) {
    for (std::size_t k = 0; k < j; ++k) {
      long double dot = 0.0L;
      for (std::size_t i = 0; i < r.size(); ++i) dot += cols[j][i] * cols[k][i];
      for (std::size_t i = 0; i < r.size(); ++i) cols[j][i] -= dot * cols[k][i];
    }
    long double norm = 0.0L;
    for (long double v : cols[j]) norm += v * v;
    norm = std::sqrt(norm);
    if (norm < 1e-12L) {
      for (long double& v : cols[j]) v = 0.0L;
      continue;
    }
    for (long double& v : cols[j]) v /= norm;
    long double dot = 0.0L;
    for (std::size_t i = 0; i < r.size(); ++i) dot += r[i] * cols[j][i];
    for (std::size_t i = 0; i < r.size(); ++i) r[i] -= dot * cols[j][i];
  }
  long double q = 0.0L;
  for (long double v : r) q += v * v;
  return q;
}

// Brute-force model of a segment's residuals r_1..r_m (0-based r[0..m-1]).
struct Segment {
  std::vector<long double> r;
  long double rho;

  std::vector<long double> ones() const { return std::vector<long double>(r.size(), 1.0L); }
  long double rss0() const { return rss(r, {ones()}); }
  // gain of transition i (1-based): residuals before mean phi u, r_i mean v - rho u, after phi v
  long double gain(std::size_t i) const {
    std::vector<long double> u(r.size(), 0.0L), v(r.size(), 0.0L);
    for (std::size_t j = 1; j <= r.size(); ++j) {
      if (j < i) u[j - 1] = 1.0L - rho;
      if (j == i) u[j - 1] = -rho, v[j - 1] = 1.0L;
      if (j > i) v[j - 1] = 1.0L - rho;
    }
    if (i == 1) {  // the first residual alone: a free mean for it
      u.assign(r.size(), 0.0L);
      u[0] = 1.0L;
    }
    return rss0() - rss(r, {u, v});
  }
  // largest gain over transitions lo..hi
  long double best(std::size_t lo, std::size_t hi) const {
    long double b = 0.0L;
    for (std::size_t i = lo; i <= hi && i <= r.size(); ++i) b = std::max(b, gain(i));
    return b;
  }
};

Segment segment(std::vector<double> const& x, double rho, unsigned long long s,
                unsigned long long t) {
  Segment g{{}, rho};
  for (unsigned long long k = s + 1; k < t; ++k) g.r.push_back(x[k] - rho * x[k - 1]);
  return g;
}

}  // namespace

// The hulls give the exact statistic: against a scan of every transition in long double and
// against the literal test's own statistic (sigma2 = 1).
TEST(AR1Gains, HullMaximumIsTheExactStatistic) {
  std::mt19937 rng(3);
  const double rhos[] = {-0.9, -0.4, 0.0, 0.3, 0.7, 0.95};
  int checked = 0;
  for (int rep = 0; rep < 300; ++rep) {
    const double rho = rhos[rep % 6];
    const unsigned long long n = 4 + rng() % 90;
    const std::vector<double> x = ar1_series(rng, n, rho, rep % 5);
    const qtm_detail::AR1Gains gains(x, rho);
    const qtm_detail::SeriesView view(x);
    for (int k = 0; k < 6; ++k) {
      const unsigned long long s = rng() % (n - 3);
      const unsigned long long t = s + 4 + rng() % (n - s - 3);
      const Segment g = segment(x, rho, s, t);
      const double brute = static_cast<double>(g.best(2, t - s - 2));
      AR1ExactMeanChange literal(view, s, rho, 1.0, false);
      for (unsigned long long i = s; i < t; ++i) literal.update(x[i]);
      const double tol = 1e-9 * (1.0 + static_cast<double>(g.rss0()));
      EXPECT_NEAR(gains.exact(s, t), brute, tol) << "rho " << rho << " s " << s << " t " << t;
      EXPECT_NEAR(literal.statistic(), brute, tol) << "rho " << rho << " s " << s << " t " << t;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 1800);
}

// The group bound: for s < a < t, the statistic of (s, t] is at most
// max(G_L(s, a), G_R(a, t)) + B(s, a, t), with the extended ranges and the three-group B, all
// recomputed here by least squares. Also the residual sum of squares bound, RSS0 >= every gain.
TEST(AR1Gains, AnchorDecompositionBoundsTheStatistic) {
  std::mt19937 rng(11);
  const double rhos[] = {-0.9, -0.5, 0.0, 0.2, 0.6, 0.95};
  int checked = 0;
  long double tightest = 1e300L;
  for (int rep = 0; rep < 4000; ++rep) {
    const double rho = rhos[rep % 6];
    const unsigned long long n = 6 + rng() % 40;
    const std::vector<double> x = ar1_series(rng, n, rho, rep % 5);
    const unsigned long long s = rng() % (n - 5);
    const unsigned long long t = s + 4 + rng() % (n - s - 3);
    const unsigned long long a = s + 1 + rng() % (t - s - 1);
    const Segment whole = segment(x, rho, s, t);
    const long double stat = whole.best(2, t - s - 2);
    const Segment left = segment(x, rho, s, a), right = segment(x, rho, a, t);
    const long double g_left = left.r.size() >= 2 ? left.best(2, left.r.size()) : 0.0L;
    const long double g_right = right.r.size() >= 2 ? right.best(1, right.r.size() - 1) : 0.0L;
    // three groups: L, the residual e_a joining the parts, R
    std::vector<long double> l(whole.r.size(), 0.0L), c(whole.r.size(), 0.0L);
    for (std::size_t j = 0; j < left.r.size(); ++j) l[j] = 1.0L;
    c[left.r.size()] = 1.0L;
    const long double between = whole.rss0() - rss(whole.r, {whole.ones(), l, c});
    const long double bound = std::max(g_left, g_right) + between;
    const long double tol = 1e-9L * (1.0L + whole.rss0());
    ASSERT_LE(stat, bound + tol) << "rho " << rho << " s " << s << " a " << a << " t " << t;
    ASSERT_LE(stat, whole.rss0() + tol);
    tightest = std::min(tightest, bound - stat);
    ++checked;
  }
  EXPECT_EQ(checked, 4000);
  EXPECT_LT(tightest, 1e-6L);  // the bound is attained: it cannot be lowered
}

namespace {

template <class Test, bool kProfile>
QtmTables literal(std::vector<double> const& x, double gamma, std::string const& rule, double rho,
                  double sigma2) {
  const qtm_detail::SegmentCost cost(x, 1, rho);
  if constexpr (std::is_same_v<Test, AR1ExactMeanChange>) {
    return qtm_detail::qtm_run<Test>(x, gamma, qtm_detail::qtm_rule(rule), cost, rho, sigma2,
                                     kProfile);
  } else {
    return qtm_detail::qtm_run<Test>(x, gamma, qtm_detail::qtm_rule(rule), cost, rho, sigma2);
  }
}

template <class Test, bool kProfile>
QtmTables pruned(std::vector<double> const& x, double gamma, std::string const& rule, double rho,
                 double sigma2, typename qtm_detail::PrunedAR1Program<Test, kProfile>::Stages& seen,
                 double allowance = 1.0) {
  const qtm_detail::SegmentCost cost(x, 1, rho);
  qtm_detail::PrunedAR1Program<Test, kProfile> program(x, gamma, qtm_detail::qtm_rule(rule), cost,
                                                       rho, sigma2, allowance);
  QtmTables tables = program.run(1);
  seen.groups += program.stages().groups;
  seen.bands += program.stages().bands;
  seen.candidates += program.stages().candidates;
  seen.exact += program.stages().exact;
  seen.literal += program.stages().literal;
  seen.witnessed += program.stages().witnessed;
  seen.recalled += program.stages().recalled;
  return tables;
}

// The literal exact test costs O(m) per judgement, so its program is cubic: shorter series.
// Random series of every shape, rho from -0.9 to 0.95, thresholds from far below to far above
// the default (about 4 log n at unit variance), n from 1 up; a share of the runs with a widened
// allowance, which sends decisions to the exact and literal stages.
template <class Test, bool kProfile = false>
void matches_literal(std::string const& rule, unsigned seed, int runs, unsigned long long longest) {
  using Program = qtm_detail::PrunedAR1Program<Test, kProfile>;
  std::mt19937 rng(seed);
  const double rhos[] = {-0.9, -0.5, 0.0, 0.3, 0.6, 0.8, 0.95};
  const double factors[] = {0.0, 0.25, 1.0, 2.0, 4.0, 8.0, 40.0};
  typename Program::Stages seen;
  for (int run = 0; run < runs; ++run) {
    const unsigned long long n = run < 12 ? run + 1 : 1 + rng() % longest;
    const double rho = rhos[rng() % 7];
    const int shape = static_cast<int>(rng() % 5);
    const std::vector<double> x = ar1_series(rng, n, rho, shape);
    const double sigma2 = run % 3 == 0 ? 1.0 : 0.5 + (rng() % 100) / 50.0;
    const double gamma =
        factors[rng() % 7] * std::log(static_cast<double>(std::max<unsigned long long>(n, 2)));
    const double allowance = run % 4 == 3 ? 1e9 : 1.0;
    const std::string what = rule + " run " + std::to_string(run) + " n " + std::to_string(n) +
                             " rho " + std::to_string(rho) + " shape " + std::to_string(shape) +
                             " gamma " + std::to_string(gamma);
    ASSERT_TRUE(Program::applicable(x, gamma, qtm_detail::qtm_rule(rule), rho, sigma2));
    expect_same_tables(pruned<Test, kProfile>(x, gamma, rule, rho, sigma2, seen, allowance),
                       literal<Test, kProfile>(x, gamma, rule, rho, sigma2), what);
  }
  // every stage was reached
  EXPECT_GT(seen.groups, 0u);
  EXPECT_GT(seen.bands, 0u);
  EXPECT_GT(seen.candidates, 0u);
  EXPECT_GT(seen.exact, 0u);
  EXPECT_GT(seen.literal, 0u);
  EXPECT_GT(seen.recalled, 0u);
}

}  // namespace

// The literal exact test under "right" judges every candidate at every step, O(m) each: the
// shortest series.
TEST(PrunedAR1Program, ExactTestMatchesTheLiteralProgram) {
  matches_literal<AR1ExactMeanChange>("both", 5, 1200, 240);
  matches_literal<AR1ExactMeanChange>("right", 15, 1200, 160);
}

// With the variance profiled out (sigma2 unused) the limit of a segment's gain scales with its own
// no-change residual sum of squares.
TEST(PrunedAR1Program, ProfiledTestMatchesTheLiteralProgram) {
  matches_literal<AR1ExactMeanChange, true>("both", 25, 1000, 240);
  matches_literal<AR1ExactMeanChange, true>("right", 27, 1000, 160);
}

// Series where the profiled statistic leaves its usual range: a constant stretch (rss0 = 0, the
// statistic 0), exact mean steps (rss1 = 0, the statistic +inf), a step under noise of 1e-12, and
// an AR(1) path without noise, at thresholds from 0 to far above the default.
TEST(PrunedAR1Program, ProfiledTestOnDegenerateSeries) {
  std::vector<std::vector<double>> cases = {
      std::vector<double>(40, 3.0),
      {0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7},
      {},
      {},
  };
  for (int i = 0; i < 60; ++i) cases[2].push_back((i / 15) % 2 + 1e-12 * ((i * 7) % 5));
  double v = 1.0;
  for (int i = 0; i < 50; ++i) cases[3].push_back(v *= 0.5);
  typename qtm_detail::PrunedAR1Program<AR1ExactMeanChange, true>::Stages seen;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    for (double rho : {0.0, 0.5}) {
      for (double gamma : {0.0, 1.0, 10.0, 1e3}) {
        for (std::string const rule : {"both", "right"}) {
          const std::string what = "case " + std::to_string(c) + " rho " + std::to_string(rho) +
                                   " gamma " + std::to_string(gamma) + " " + rule;
          expect_same_tables(
              pruned<AR1ExactMeanChange, true>(cases[c], gamma, rule, rho, 1.0, seen),
              literal<AR1ExactMeanChange, true>(cases[c], gamma, rule, rho, 1.0), what);
        }
      }
    }
  }
}

TEST(PrunedAR1Program, FocusTestMatchesTheLiteralProgram) {
  matches_literal<AR1FocusMeanChange>("both", 7, 1500, 500);
  matches_literal<AR1FocusMeanChange>("right", 17, 1500, 500);
}

namespace {

// Long segments between zero to three changes of mean, the case where the FOCuS test's failures
// are shown by a transition its state keeps: plain noise, ties (whole numbers, so that with
// rho = 0 many points of the hull are collinear), outliers, and a large offset, which the
// centring of the front end would remove.
std::vector<double> few_changes(std::mt19937& rng, unsigned long long n, double rho, int shape) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<unsigned long long> at(rng() % 4);
  for (auto& c : at) c = rng() % n;
  std::vector<double> x(n);
  double level = 0.0, eps = 0.0;
  for (unsigned long long i = 0; i < n; ++i) {
    for (auto c : at) {
      if (c == i) level += (rng() % 2 ? 1.0 : -1.0) * (0.5 + (rng() % 8) / 2.0);
    }
    eps = rho * eps + noise(rng);
    double v = level + eps;
    if (shape == 1) v = std::round(v);
    if (shape == 2 && rng() % 60 == 0) v += (rng() % 2 ? 12.0 : -12.0);
    if (shape == 3) v += 1e4;
    x[i] = v;
  }
  return x;
}

}  // namespace

// Few changes and long segments, thresholds from half to twice the default (4 log n), both
// rules: most failures come after a change, where the state's kept transitions show them.
TEST(PrunedAR1Program, FocusTestOnLongSegmentsMatchesTheLiteralProgram) {
  using Program = qtm_detail::PrunedAR1Program<AR1FocusMeanChange>;
  std::mt19937 rng(31);
  const double rhos[] = {-0.6, 0.0, 0.0, 0.4, 0.8};
  const double factors[] = {2.0, 3.0, 4.0, 5.0, 8.0};
  Program::Stages seen;
  for (int run = 0; run < 48; ++run) {
    const std::string rule = run % 2 ? "right" : "both";
    const unsigned long long n = 300 + rng() % 1700;
    const double rho = rhos[rng() % 5];
    const int shape = static_cast<int>(rng() % 4);
    const std::vector<double> x = few_changes(rng, n, rho, shape);
    const double sigma2 = run % 3 == 0 ? 1.0 : 0.7 + (rng() % 60) / 50.0;
    const double gamma = factors[rng() % 5] * std::log(static_cast<double>(n));
    const std::string what = rule + " run " + std::to_string(run) + " n " + std::to_string(n) +
                             " rho " + std::to_string(rho) + " shape " + std::to_string(shape) +
                             " gamma " + std::to_string(gamma);
    ASSERT_TRUE(Program::applicable(x, gamma, qtm_detail::qtm_rule(rule), rho, sigma2));
    expect_same_tables(pruned<AR1FocusMeanChange, false>(x, gamma, rule, rho, sigma2, seen),
                       literal<AR1FocusMeanChange, false>(x, gamma, rule, rho, sigma2), what);
  }
  EXPECT_GT(seen.witnessed, 0u);
  EXPECT_GT(seen.recalled, 0u);
}

// Every step counts its share of work towards the shared budget: a long run polls for a user
// interrupt at least once per kPollWork units.
TEST(PrunedAR1Program, PollsForInterruptsOnLongRuns) {
  std::mt19937 rng(9);
  const unsigned long long n = 50000;
  const std::vector<double> x = ar1_series(rng, n, 0.5, 0);
  const qtm_detail::SegmentCost cost(x, 1, 0.5);
  qtm_detail::interrupt_polls = 0;
  qtm_detail::PrunedAR1Program<AR1FocusMeanChange>(x, 4.0 * std::log(50000.0),
                                                   qtm_detail::QtmRule::kBoth, cost, 0.5, 1.0)
      .run(1);
  EXPECT_GE(qtm_detail::interrupt_polls, n * qtm_detail::kStepWork / qtm_detail::kPollWork);
}
