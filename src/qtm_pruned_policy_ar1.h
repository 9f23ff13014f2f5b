#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "failure.h"
#include "finite.h"
#include "interrupt.h"
#include "path_hulls.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_driver.h"
#include "qtm_pruned_recall.h"
#include "rounding.h"
#include "segment_cost.h"
#include "segment_test_ar1.h"
#include "series_view.h"

// The candidate dynamic program under the rules "both" and "right" for the AR(1) mean-change
// tests: AR1ExactMeanChange at a given innovation variance or with the variance profiled out, and
// AR1FocusMeanChange. It computes the same tables as CandidateProgram<Test> without feeding every
// live candidate at every step.
//
// The gain. Residual c of the series joins observations c and c+1: e_c = x_(c+1) - rho x_c, with
// prefix sums E_c. The segment (s, t] holds the residuals e_(s+1) .. e_(t-1), m = t - 1 - s of
// them; a change after observation c (s+2 <= c <= t-2) makes e_c the transition. In residual
// space the no-change fit is the span of 1 (mean phi mu, phi = 1 - rho != 0) and the change fit
// the span of 1 and v_c = phi 1_(>= c) + rho e_c (u 1 + (v - u) v_c / ... : the u-vector and the
// v-vector sum to phi 1). The gain RSS0 - RSS1 is therefore the one-dimensional
//   gain_c(s, t) = N^2 / V,  N = <r, v_c - mean(v_c)>,  V = |v_c - mean(v_c)|^2;
// with b = c - 1 - s residuals before the transition and k = t - 1 - c after it,
//   m N = m (rho e_c - phi (E_(c-1) - E_s)) + (phi b - rho) (E_(t-1) - E_s),
//   m V = b (phi^2 k + 1) + rho^2 k   (every term >= 0; m V = D / phi^2 of the literal test),
// and the statistic is max_c gain_c / sigma2. For b >= 1 and m >= 3, V >= 1/6.
//
// Exact statistic from hulls. Put z_c = rho E_c - E_(c-1). For a fixed segment, m N is affine in
// the point (c, z_c) (rho e_c - phi E_(c-1) = z_c, plus terms in s and t only), and m V is a
// concave quadratic of c, positive over the transitions; N^2 / V is a square of an affine
// function over a positive concave one, hence jointly convex in (c, z_c). Its maximum over any
// set of transitions lies on a vertex of the convex hull of their points (c, z_c): the dyadic
// block hulls of PathHulls, built once over the path z, give the exact statistic of any segment
// in O(log n) small hulls.
//
// Group bound. For s < a < t and every transition c of (s, t],
//   gain_c(s, t) <= B(s, a, t) + G_L(s, a)   (c < a),   B   (c = a),   B + G_R(a, t)   (c > a),
// where B is the between-groups sum of squares of the three groups of residuals
// L = e_(s+1)..e_(a-1), C = {e_a}, R = e_(a+1)..e_(t-1), and G_L, G_R are the largest gains of
// (s, a] and (a, t] over an extended range: G_L also takes the transition c = a-1 (k = 0, the last
// residual alone), G_R also takes c = a+1 (the first residual alone, whose gain is
// (m e_(a+1) - S)^2 / (m (m - 1))). Proof: for c < a the change model M_c of (s, t] lies in the
// model M that fits L with the change at c (the extended model of (s, a]), C with a free mean and
// R with one mean; M_0 (one mean) lies in M_c. Projections on nested spaces give
//   gain_c = |P_c r|^2 - |P_0 r|^2 <= |P r|^2 - |P_0 r|^2 = RSS0 - RSS(M),
// and the ANOVA split RSS0 = B + RSS0(L) + RSS0(R) with RSS(M) = RSS_c(L) + RSS0(R) leaves
// B + (RSS0(L) - RSS_c(L)) = B + gain_c(L) <= B + G_L. The cases c = a (M_c lies in the model of
// three free means) and c > a are the same argument. B = BSS(L, C u R) + BSS(C, R) exactly.
//
// The anchors, the groups of starts they bound, the order of judgement and the steps of both
// rules are the pruned driver's (qtm_pruned_driver.h): anchors are dyadic, a start s of anchor a at
// level j has a - 2^j <= s < a, and the starts of one anchor are bounded together from their
// largest G_L, their extreme left means and their largest n_L (m_L - mu)^2 (a tree over s). A
// candidate no group bound clears is judged from the hulls, and the literal test decides when
// that value lies within the rounding allowance of the threshold. For AR1FocusMeanChange, whose
// pruning may drop the best transition, the hull value is an upper bound of its value, and a
// lower bound is the gain of any transition its state is sure to keep: the state's pruning is
// the convex hull of the same points (c, z_c), so a transition strictly inside a turn of that
// hull by more than the keys' rounding is never dropped (focus_kept). A candidate that neither
// clears the limit nor shows such a witness above it is judged by the literal test, fed from its
// start.
//
// Variance profiled out. The test passes (s, t], m residuals, when m ln(rss0 / rss1) <= gamma,
// that is when gain <= rss0 (1 - exp(-gamma / m)): the same gain against a limit of the segment's
// own. Over a range of starts rss0 is least at the newest start (extending a segment never lowers
// its no-change residual sum of squares) and the factor least at the oldest (it falls with m), so
// their product bounds the limit of every start of the range, and the group bounds above clear
// ranges against it. The exact stage compares the hull's gain with rss0 (1 - exp(-gamma / m)),
// with allowances for the literal test's logarithm and for its +inf when rss1 <= eps rss0.
//
// Rounding. A decision is taken only when the bound clears sigma2 gamma by margin(): the error
// of the literal tests' sequential sums and quadratic forms (relative to the exact gain of the
// stored residuals; see margin()) plus this program's own (prefix sums in extended precision,
// the hull's perturbation of the points and its cross products).

namespace qtm_detail {

// Residual sums and the exact gains of segments of one series.
class AR1Gains {
 public:
  AR1Gains(std::vector<double> const& x, double rho)
      : rho_(rho),
        phi_(1.0 - rho),
        e_(residuals(x, rho)),
        sums_(e_),
        z_steps_(z_steps(sums_, rho, e_.size())),
        z_sums_(z_steps_),
        hulls_(z_sums_) {
    double e_max = 0.0, z_max = 0.0, steps = 0.0;
    for (unsigned long long c = 0; c < sums_.points(); ++c)
      e_max = std::max(e_max, std::fabs(sums_.p(c)));
    for (unsigned long long c = 0; c < z_sums_.points(); ++c)
      z_max = std::max(z_max, std::fabs(z_sums_.p(c)));
    for (double d : z_steps_) steps += std::fabs(d);
    // any difference of two stored prefix sums, against the exact sum of the residuals
    sum_error_ = 2.0 * sums_.sum_error() + 4.0 * kUnit * e_max;
    // the hull's points (c, z~_c) against (c, z_c): the path's own error, the steps' rounding,
    // the rounding of z from E, and the farthest any point lies outside its block's hulls (the
    // hulls drop points whose cross products round to the wrong side), measured
    for (double v : x) x_max_ = std::max(x_max_, std::fabs(v));
    hull_shift_ = z_sums_.sum_error() + 2.0 * kUnit * steps +
                  (std::fabs(rho) + 1.0) * (sums_.sum_error() + kUnit * e_max) +
                  hull_excess() * (1.0 + kBoundSlack) + 16.0 * kUnit * z_max;
    // error of m N / m in gain(), and twice the hull's shift (a vertex's value against a dropped
    // point's)
    n_error_ = 8.0 * (sum_error_ + kUnit * e_max) + 4.0 * hull_shift_;
    // every partial sum of a segment's residuals is a difference of two exact prefix sums
    partial_max_ = 2.0 * (e_max + sums_.sum_error()) * (1.0 + kBoundSlack);
  }

  double rho() const { return rho_; }
  double phi() const { return phi_; }
  PathSums const& sums() const { return sums_; }
  double e(unsigned long long c) const { return e_[c - 1]; }
  // the error of any stored sum of residuals, and of N as gain() computes it
  double sum_error() const { return sum_error_; }
  double n_error() const { return n_error_; }
  // an upper bound of |r_(s+1) + ... + r_k| over every segment of the series
  double partial_max() const { return partial_max_; }
  // the largest |x|, and how far a point (c, z_c) of the hulls may lie from the exact one,
  // counting the points the block hulls drop within rounding of a chord
  double x_max() const { return x_max_; }
  double point_error() const { return hull_shift_; }

  // The gain of transition c of (s, t], s + 2 <= c <= t - 1 (c = t - 1: the extended k = 0).
  double gain(unsigned long long s, unsigned long long t, unsigned long long c) const {
    const double m = static_cast<double>(t - 1 - s);
    const double before = static_cast<double>(c - 1 - s);
    const double after = static_cast<double>(t - 1 - c);
    const double total = sums_.sum(s, t - 1);
    const double num =
        m * (rho_ * e(c) - phi_ * sums_.sum(s, c - 1)) + (phi_ * before - rho_) * total;
    const double v = before * (phi_ * phi_ * after + 1.0) + rho_ * rho_ * after;
    return num * num / (m * v);
  }

  // The gain of the first residual of (s, t] alone (m >= 2 residuals).
  double first_alone(unsigned long long s, unsigned long long t) const {
    const double m = static_cast<double>(t - 1 - s);
    const double d = m * e(s + 1) - sums_.sum(s, t - 1);
    return d * d / (m * (m - 1.0));
  }

  // Largest gain of (s, t] over the transitions lo..hi (0 when there is none).
  double max_gain(unsigned long long s, unsigned long long t, unsigned long long lo,
                  unsigned long long hi) const {
    if (lo > hi) return 0.0;
    auto g = [&](double, double, double c, double) {
      return gain(s, t, static_cast<unsigned long long>(c));
    };
    return hulls_.max_over(g, 0, hi, lo, hi);
  }

  // The point of transition c on the hulls: (c, z_c), z_c as the path holds it.
  double z(unsigned long long c) const { return z_sums_.p(c); }

  // The largest gain of (s, t] over its transitions s+2 .. t-2: sigma2 times the statistic.
  double exact(unsigned long long s, unsigned long long t) const {
    return t >= s + 4 ? max_gain(s, t, s + 2, t - 2) : 0.0;
  }

  // The same, with a transition that attains it (the first met; s + 2 when every gain is 0).
  double exact_at(unsigned long long s, unsigned long long t, unsigned long long& at) const {
    at = s + 2;
    if (t < s + 4) return 0.0;
    double best = 0.0;
    auto g = [&](double, double, double c, double) {
      const auto cc = static_cast<unsigned long long>(c);
      const double v = gain(s, t, cc);
      if (v > best) best = v, at = cc;
      return v;
    };
    hulls_.max_over(g, 0, t - 2, s + 2, t - 2);
    return best;
  }

  // Every transition c of lo..hi (hi >= lo) whose gain of (s, t] exceeds `above`, visited on the
  // hull vertices: the candidates a larger gain can be shown at.
  template <class Visit>
  void vertices_above(unsigned long long s, unsigned long long t, unsigned long long lo,
                      unsigned long long hi, double above, Visit visit) const {
    auto g = [&](double, double, double c, double) {
      const auto cc = static_cast<unsigned long long>(c);
      if (gain(s, t, cc) > above) visit(cc);
      return 0.0;
    };
    hulls_.max_over(g, 0, hi, lo, hi);
  }

  // The least and largest slope (z_d - z_c) / (d - c) of the hull points over d = lo..hi
  // (c outside lo..hi): both are taken at hull vertices, where the line from c touches the hull.
  void slopes(unsigned long long c, unsigned long long lo, unsigned long long hi, double& least,
              double& largest) const {
    least = std::numeric_limits<double>::infinity();
    largest = -least;
    const double zc = z(c);
    const double cd = static_cast<double>(c);
    auto g = [&](double, double, double d, double) {
      const double slope = (z(static_cast<unsigned long long>(d)) - zc) / (d - cd);
      least = std::min(least, slope);
      largest = std::max(largest, slope);
      return 0.0;
    };
    hulls_.max_over(g, 0, hi, lo, hi);
  }

 private:
  static std::vector<double> residuals(std::vector<double> const& x, double rho) {
    std::vector<double> e;
    if (x.size() >= 2) e.reserve(x.size() - 1);
    // the literal tests form each residual with the same expression
    for (std::size_t c = 1; c < x.size(); ++c) e.push_back(x[c] - rho * x[c - 1]);
    return e;
  }

  // The largest distance by which a point of the path lies below the lower hull or above the
  // upper hull of an aligned block that holds it (the hulls' chords evaluated at the point),
  // over every block of the hulls: at most 4 u z_max per dropped point in theory, but nested
  // drops add up, so it is measured, in O(n) per level. Each block is visited through the hull
  // search, which lists its lower chain and then its upper chain, both from its first point.
  double hull_excess() {
    const unsigned long long points = z_sums_.points();
    double worst = 0.0;
    std::vector<unsigned long long> lower, upper;
    for (unsigned level = 4; (1ULL << level) <= points; ++level) {
      const unsigned long long size = 1ULL << level;
      for (unsigned long long lo = 0; lo + size <= points; lo += size) {
        lower.clear();
        upper.clear();
        auto collect = [&](double, double, double c, double) {
          const auto cc = static_cast<unsigned long long>(c);
          auto& chain = !upper.empty() || (!lower.empty() && cc <= lower.back()) ? upper : lower;
          chain.push_back(cc);
          return 0.0;
        };
        hulls_.max_over(collect, 0, lo + size - 1, lo, lo + size - 1);
        worst = std::max(worst, chain_excess(lower, lo, lo + size, 1.0));
        worst = std::max(worst, chain_excess(upper, lo, lo + size, -1.0));
        poll_interrupt(2 * size);
      }
    }
    return worst;
  }

  // Largest sign (chord - z_p) over the points p of [lo, end) against the chain's chords
  // (sign +1: lower chain, -1: upper); +inf when the chain does not span the points.
  double chain_excess(std::vector<unsigned long long> const& chain, unsigned long long lo,
                      unsigned long long end, double sign) const {
    if (chain.empty() || chain.front() != lo || chain.back() != end - 1) {
      return std::numeric_limits<double>::infinity();
    }
    double worst = 0.0;
    std::size_t k = 0;
    for (unsigned long long p = lo; p < end; ++p) {
      while (k + 1 < chain.size() && chain[k + 1] < p) ++k;
      if (k + 1 == chain.size()) break;
      const unsigned long long a = chain[k], b = chain[k + 1];
      const double za = z_sums_.p(a);
      const double chord =
          za + (z_sums_.p(b) - za) * (static_cast<double>(p - a) / static_cast<double>(b - a));
      worst = std::max(worst, sign * (chord - z_sums_.p(p)));
    }
    return worst;
  }

  // steps whose prefix sums are z_c = rho E_c - E_(c-1) (z_0 = 0), c = 1..n-1
  static std::vector<double> z_steps(PathSums const& sums, double rho, std::size_t count) {
    std::vector<double> d(count);
    double previous = 0.0;
    for (std::size_t c = 1; c <= count; ++c) {
      const double z = rho * sums.p(c) - sums.p(c - 1);
      d[c - 1] = z - previous;
      previous = z;
    }
    return d;
  }

  double rho_;
  double phi_;
  std::vector<double> e_;
  PathSums sums_;  // p(c) = E_c
  std::vector<double> z_steps_;
  PathSums z_sums_;  // p(c) ~ z_c
  PathHulls hulls_;
  double sum_error_ = 0.0;
  double n_error_ = 0.0;
  double partial_max_ = 0.0;
  double x_max_ = 0.0;
  double hull_shift_ = 0.0;
};

// The convex hull of the points (c, z_c) of transitions added in monotone order (increasing or
// decreasing c), as two monotone chains; the largest gain over the transitions added is on one
// of their vertices.
class TransitionHull {
 public:
  void clear() {
    lower_.clear();
    upper_.clear();
  }

  void add(AR1Gains const& gains, unsigned long long c) {
    push(gains, lower_, c, true);
    push(gains, upper_, c, false);
  }

  // Largest gain of (s, t] over the vertices (0 when there is none).
  double max_gain(AR1Gains const& gains, unsigned long long s, unsigned long long t) const {
    double best = 0.0;
    for (auto const* chain : {&lower_, &upper_}) {
      for (unsigned long long c : *chain) {
        const double g = gains.gain(s, t, c);
        if (g > best) best = g;
      }
    }
    return best;
  }

 private:
  static void push(AR1Gains const& gains, std::vector<unsigned long long>& chain,
                   unsigned long long c, bool lower) {
    while (chain.size() >= 2) {
      const unsigned long long p = chain[chain.size() - 2], q = chain.back();
      const double cross =
          (static_cast<double>(q) - static_cast<double>(p)) * (gains.z(c) - gains.z(p)) -
          (gains.z(q) - gains.z(p)) * (static_cast<double>(c) - static_cast<double>(p));
      if (lower ? cross <= 0.0 : cross >= 0.0) {
        chain.pop_back();
      } else {
        break;
      }
    }
    chain.push_back(c);
  }

  std::vector<unsigned long long> lower_;
  std::vector<unsigned long long> upper_;
};

// kProfile: AR1ExactMeanChange with the variance profiled out (sigma2 unused).
template <class Test, bool kProfile = false>
class PrunedAR1Program : public PrunedDriver<PrunedAR1Program<Test, kProfile>, Test> {
  using Driver = PrunedDriver<PrunedAR1Program<Test, kProfile>, Test>;
  friend Driver;

 public:
  static constexpr bool kExact = std::is_same_v<Test, AR1ExactMeanChange>;
  static_assert(kExact || std::is_same_v<Test, AR1FocusMeanChange>, "an AR(1) mean-change test");
  static_assert(kExact || !kProfile, "only the exact test profiles the variance out");

  // `allowance` scales the rounding allowance; values above 1 only move decisions to the later,
  // exact stages (the unit tests use it to exercise the literal fallback).
  PrunedAR1Program(std::vector<double> const& x, double gamma, QtmRule rule,
                   SegmentCost const& cost, double rho, double sigma2, double allowance = 1.0)
      : Driver(x, gamma, rule, cost),
        rho_(rho),
        sigma2_(sigma2),
        gains_(x, rho),
        view_(x),
        limit_(kProfile ? 0.0 : gamma * sigma2),
        allowance_(allowance) {
    const double phi = 1.0 - rho;
    c_phi_ = 4.0 + 16.0 / (phi * phi);
    refresh_at_ = (kProfile ? gamma * noise_scale() : limit_) / Driver::kRefreshDivisor;
    anchors_.resize(this->levels());
    recalls_.resize(this->n_ + 1);
    if constexpr (kProfile)
      pass_factors_.assign(this->n_ + 1, std::numeric_limits<double>::quiet_NaN());
  }

  // Whether the pruned program applies: rule "both" or "right", a finite threshold gamma >= 0 on a
  // finite positive variance, rho away from 1 (phi enters the allowance as 1 / phi^2), and sums of
  // squares far from overflow so that the allowances are meaningful.
  static bool applicable(std::vector<double> const& x, double gamma, QtmRule rule, double rho,
                         double sigma2) {
    if (rule == QtmRule::kNone || !(gamma >= 0.0 && is_finite(gamma))) return false;
    if (!kProfile && !(sigma2 > 0.0 && is_finite(sigma2) && is_finite(gamma * sigma2))) {
      return false;
    }
    if (!(std::fabs(rho) <= 0.999) || !recall_fits(x.size())) return false;
    long double q = 0.0L;
    for (double v : x) {
      if (!is_finite(v)) return false;
      q += static_cast<long double>(v) * v;
    }
    const long double n = static_cast<long double>(x.size());
    return q * n * n < 1e270L;
  }

 private:
  using Verdict = typename Driver::Verdict;

  // With the variance profiled out the limit scales with rss0 itself: no bound without the
  // anchor settles a group.
  static constexpr bool kShortGroups = !kProfile;

  // Bounds over a range of starts of one anchor: largest G_L, extreme means of L and the largest
  // n_L (m_L - mu)^2, mu the mean of the anchor's whole left range; with the variance profiled
  // out also the least rss0(L) / n_L (node_limit).
  struct Node : StartNode {
    double variance = std::numeric_limits<double>::infinity();
  };

  static Node merge(Node const& l, Node const& r) {
    Node m;
    static_cast<StartNode&>(m) = merge_nodes(l, r);
    m.variance = std::min(l.variance, r.variance);
    return m;
  }

  // Bounds of a start's or a node's live starts (qtm_pruned_recall.h).
  using Recall = RecalledBound;

  struct Anchor : AnchorBase<Node> {
    double right_refresh = 0.0;   // the running right bound is left alone below this level
    TransitionHull right_hull;    // transitions a+2 .. right_to-2
    std::vector<Recall> recalls;  // by node of the tree, as the last step that settled it left it
  };

  struct GroupQuery {
    Anchor& an;
    unsigned long long a, t;
    unsigned long long live_len;  // starts a - live_len .. a - 1 may be live
    double right;                 // bound of G_R(a, t)
    double cr_between;            // BSS(C, R)
    double n_cr, m_cr;            // count and mean of C u R
  };

  // Rounding allowance of a decision on the segments (s, t], s >= lo, against sigma2 gamma, for
  // gains up to `scale` (the limit unless a failure is to be shown; the gain is then at least
  // the limit, and its error grows with it).
  //  - The literal tests (sequential sums from the segment's start) hold every prefix sum to
  //    within e = m u P: each addition errs by at most u times its result, a partial sum no
  //    larger than P, the smaller of partial_max() and the sum of |r| (at most sqrt(m Q)). A
  //    transition's gain is a function of three sums only, A = S_tau, the transition residual R
  //    and B = S_m - S_(tau+1), and it is N^2 / V exactly for any values of them, with
  //    N = w_A A + w_R R + w_B B, |w| <= 4 (the centred change vector of the gain's comment) and
  //    V >= 1/6. The sums' errors move N by at most 4 (e + 2e + 2e) = 20 e, so the gain by
  //    2 sqrt(6 g) 20 e + 6 (20 e)^2 for a gain g <= scale; the no-change fit's S^2 / m (and
  //    rss0) by (2 P e + e^2) / m.
  //  - Forming the vectors (a, b) of their normal equations from the sums rounds each by a few
  //    u P: delta = 32 u P. The fitted value (a, b) M^-1 (a, b)' (M the Gram matrix of the u- and
  //    v-vectors, lambda_min(M) >= D / (h + l) >= 1 / c_phi with c_phi = 4 + 16 / phi^2, and the
  //    fitted value at most Q) moves by at most 2 sqrt(Q c_phi) delta + c_phi delta^2.
  //    Evaluating l a^2 + 2 rho a b + h b^2 and the differences with Q (or the sequential sum Q
  //    itself, within m u Q) adds a few u times Q (h + l)^2 / D <= Q c_phi (m phi^2 + 2).
  //  - This program's gain g moves by 2 sqrt(6 g) dN + 6 dN^2 (V >= 1/6) for an error dN of N,
  //    n_error(), which also covers the hull's perturbation of the points.
  //  - The comparison with sigma2 gamma itself: a few u of it.
  double margin(unsigned long long lo, unsigned long long t) const { return margin(lo, t, limit_); }

  double margin(unsigned long long lo, unsigned long long t, double scale) const {
    if (t < lo + 2) return 4.0 * kUnit * std::fabs(limit_);
    const double m = static_cast<double>(t - 1 - lo);
    const double phi = 1.0 - rho_;
    const double q = gains_.sums().squares(lo, t - 1);
    const double partial = std::min(std::sqrt(m * q), gains_.partial_max());
    // with the variance profiled out every gain is at most rss0 <= Q; otherwise the gains that
    // matter are at most the scale, as this program computes them
    const double dn = gains_.n_error();
    const double ours_q = 2.0 * std::sqrt(6.0 * q) * dn + 6.0 * dn * dn + 8.0 * kUnit * q;
    const double g = kProfile ? q : std::min(q, std::max(scale, 0.0) + ours_q);
    const double ours = 2.0 * std::sqrt(6.0 * g) * dn + 6.0 * dn * dn + 8.0 * kUnit * q;
    const double e = m * kUnit * partial * (1.0 + kBoundSlack);
    const double sums = 2.0 * std::sqrt(6.0 * g) * (20.0 * e) + 6.0 * (20.0 * e) * (20.0 * e) +
                        (2.0 * partial * e + e * e) / m;
    const double delta = 32.0 * kUnit * partial;
    const double formed = 8.0 * kUnit * q * (2.0 + c_phi_ * (m * phi * phi + 2.0)) +
                          2.0 * std::sqrt(q * c_phi_) * delta + c_phi_ * delta * delta;
    return allowance_ * (2.0 * (sums + formed + ours) + 4.0 * kUnit * std::fabs(limit_));
  }

  // A computed bound b of a sum of squares of means: b plus its rounding (relative) and the
  // effect of the sums' error on the means it was formed from.
  double with_slack(double b) const {
    const double e = gains_.sum_error();
    return b * (1.0 + kBoundSlack) + 8.0 * std::sqrt(b) * e + 8.0 * e * e;
  }

  // Whether a bound of the gain of every segment (s', t], s' >= lo, settles them all as passing.
  // hi: the newest start the bound covers (its segment the shortest).
  bool clears(double bound, unsigned long long lo, unsigned long long hi,
              unsigned long long t) const {
    const double allowance = margin(lo, t);
    return bound + allowance <= limit_low(lo, hi, t, allowance);
  }

  // A lower bound of the largest gain with which the literal test passes (s, t], over the starts
  // lo <= s <= hi: sigma2 gamma, or with the variance profiled out
  //   m ln(rss0 / rss1) <= gamma  <=>  gain <= rss0 (1 - exp(-gamma / m)),
  // where rss0 only grows as the segment is extended (nested least squares) and the factor only
  // falls with m: rss0 of the newest start times the factor of the oldest. The starts of segments
  // of at most three observations need no limit (both tests give 0 there).
  // `allowance`: margin(lo, t).
  double limit_low(unsigned long long lo, unsigned long long hi, unsigned long long t,
                   double allowance) const {
    if constexpr (!kProfile) {
      return limit_;
    } else {
      if (t < lo + 4) return std::numeric_limits<double>::infinity();
      hi = std::min(hi, t - 4);
      const double r0 = rss0_low(hi, t) - allowance;
      if (!(r0 > 0.0)) return -std::numeric_limits<double>::infinity();
      return r0 * pass_factor(t - 1 - lo) * (1.0 - kFewRoundings);
    }
  }

  // A lower bound of the no-change residual sum of squares of the residuals of (s, t], exact
  // arithmetic on the stored residuals; squares() errs by at most 2^-39 of itself plus 2^-49 of
  // the whole series' sum of squares.
  double rss0_low(unsigned long long s, unsigned long long t) const {
    PathSums const& sums = gains_.sums();
    const double count = static_cast<double>(t - 1 - s);
    const double q = sums.squares(s, t - 1);
    const double high_sum = std::fabs(sums.sum(s, t - 1)) + gains_.sum_error();
    return (q * (1.0 - 0x1p-39) - 0x1p-49 * sums.total_squares()) * (1.0 - kFewRoundings) -
           high_sum * (high_sum / count) * (1.0 + kFewRoundings);
  }

  // An upper bound of the same.
  double rss0_high(unsigned long long s, unsigned long long t) const {
    PathSums const& sums = gains_.sums();
    const double count = static_cast<double>(t - 1 - s);
    const double low_sum = std::max(0.0, std::fabs(sums.sum(s, t - 1)) - gains_.sum_error());
    return (sums.squares(s, t - 1) - low_sum * (low_sum / count) * (1.0 - kFewRoundings)) *
           (1.0 + kFewRoundings);
  }

  // With m residuals the literal test's m log(rss0 / rss1), with a relative error of a few u and
  // an absolute one of about m u, stays within gamma when rss0 - rss1 <= rss0 pass_factor(m); a
  // factor below 1 - eps also keeps rss1 above eps rss0, where the test turns to +inf.
  double pass_factor(unsigned long long residuals) const {
    double& kept = pass_factors_[residuals];
    if (kept != kept) kept = new_pass_factor(residuals);
    return kept;
  }

  double new_pass_factor(unsigned long long residuals) const {
    const double m = static_cast<double>(residuals);
    const double g = (this->gamma_ - 2.0 * m * kUnit) * (1.0 - 4.0 * kUnit);
    if (!(g > 0.0)) return 0.0;
    return std::min(1.0 - kFewRoundings, -std::expm1(-g / m) * (1.0 - 0x1p-48));
  }

  // ... and exceeds gamma (or is +inf) when rss0 - rss1 > rss0 fail_factor(m) with rss0 > 0.
  double fail_factor(unsigned long long residuals) const {
    const double m = static_cast<double>(residuals);
    const double g = (this->gamma_ + 2.0 * m * kUnit) / (1.0 - 4.0 * kUnit);
    return -std::expm1(-g / m) * (1.0 + 0x1p-48);
  }

  // A rough innovation variance for the refresh level alone: half the mean squared difference of
  // consecutive residuals, which a few mean changes hardly move.
  double noise_scale() const {
    const unsigned long long count = this->n_ >= 3 ? this->n_ - 2 : 0;
    double total = 0.0;
    for (unsigned long long c = 1; c < count + 1; ++c) {
      const double d = gains_.e(c + 1) - gains_.e(c);
      total += d * d;
    }
    return count > 0 ? total / (2.0 * static_cast<double>(count)) : 0.0;
  }

  // An upper bound of the no-change residual sum of squares of the residuals of (lo, t], which
  // bounds the gain of every (s, t] with s >= lo.
  double residual_bound(unsigned long long lo, unsigned long long t) const {
    if (t < lo + 2) return 0.0;
    PathSums const& sums = gains_.sums();
    const double count = static_cast<double>(t - 1 - lo);
    const double low_sum = std::max(0.0, std::fabs(sums.sum(lo, t - 1)) - gains_.sum_error());
    return (sums.squares(lo, t - 1) - low_sum * (low_sum / count) * (1.0 - kFewRoundings)) *
           (1.0 + kFewRoundings);
  }

  void activate(Anchor& an, unsigned long long a) {
    an.reset(a);
    an.right_hull.clear();
    an.right_refresh = refresh_at_;
  }

  // G_L(s, a) and the left means for s = lo..a-1, gathered in the anchor's tree.
  void build_left(Anchor& an, unsigned long long lo) {
    const unsigned long long a = an.position;
    const unsigned long long len = a - lo;
    an.plant(len);
    PathSums const& sums = gains_.sums();
    an.centre = len >= 2 ? sums.sum(lo, a - 1) / static_cast<double>(len - 1) : 0.0;
    // G_L(s, a) as s moves back: a running bound (one more residual r in front of m residuals
    // with mean M raises every transition's gain by at most m (r - M)^2 / (m + 1)), with the
    // transition the residual makes eligible at its exact gain, replaced by the exact value
    // from the hull of the transitions above the refresh level
    left_hull_.clear();
    double bound = 0.0;
    for (unsigned long long n1 = 1; n1 <= len; ++n1) {
      poll_interrupt(kSplitWork);
      const unsigned long long s = a - n1;
      Node& leaf = an.tree[an.leaves + n1 - 1];
      if (n1 >= 3) {
        left_hull_.add(gains_, s + 2);
        const double m = static_cast<double>(n1 - 2);  // residuals of (s + 1, a]
        const double d = gains_.e(s + 1) - sums.sum(s + 1, a - 1) / m;
        bound = std::max(with_slack(bound + m * (d * d) / (m + 1.0)), gains_.gain(s, a, s + 2));
        if (bound > refresh_at_) bound = left_hull_.max_gain(gains_, s, a);
        leaf.stat = bound;
      }
      if (n1 >= 2) {
        const double count = static_cast<double>(n1 - 1);
        const double sum = sums.sum(s, a - 1);
        const double d = sum - count * an.centre;
        leaf.low = leaf.high = sum / count;
        leaf.scan = d * d / count;
        if constexpr (kProfile) leaf.variance = std::max(0.0, rss0_low(s, a)) / count;
      }
    }
    Driver::merge_up(an.tree, an.leaves, merge);
    an.recalls.assign(an.tree.size(), Recall{});
    // below the left range's largest gain the right bound does not change a group check
    an.right_refresh = std::max(refresh_at_, an.tree[1].stat);
    an.left_ready = true;
  }

  // The exact G_R(a, t): transitions a+2 .. t-2 from the anchor's hull (caught up to t) and the
  // first residual alone.
  double right_value(Anchor const& an, unsigned long long t) const {
    const unsigned long long a = an.position;
    if (t < a + 3) return 0.0;
    return std::max(gains_.first_alone(a, t), an.right_hull.max_gain(gains_, a, t));
  }

  // An upper bound of G_R(a, t), the running bound caught up to t: one more residual r raises the
  // gain of every transition of a stretch of m residuals with mean M by at most
  // m (r - M)^2 / (m + 1) (RSS0 grows by exactly that, the change fit's RSS does not fall), and
  // the transition the residual makes eligible enters with its exact gain. The bound is made
  // exact when `tight` or above the refresh level.
  double right_stat(Anchor& an, unsigned long long t, bool tight) {
    const unsigned long long a = an.position;
    PathSums const& sums = gains_.sums();
    for (; an.right_to < t; ++an.right_to) {
      const unsigned long long to = an.right_to + 1;     // (a, to]
      if (to < a + 3) continue;                          // fewer than two residuals: no transition
      const double m = static_cast<double>(to - 2 - a);  // residuals before the newest
      const double d = gains_.e(to - 1) - sums.sum(a, to - 2) / m;
      if (to >= a + 4) an.right_hull.add(gains_, to - 2);
      const double newest = to == a + 3 ? gains_.first_alone(a, to) : gains_.gain(a, to, to - 2);
      an.right_bound = std::max(with_slack(an.right_bound + m * (d * d) / (m + 1.0)), newest);
      an.right_exact = false;
    }
    if (!an.right_exact && (tight || an.right_bound > an.right_refresh)) {
      an.right_bound = right_value(an, t);
      an.right_exact = true;
    }
    return an.right_bound;
  }

  // Whether an upper bound `g` of the exact gain of (s, t] passes it with the allowance m.
  bool gain_passes(unsigned long long s, unsigned long long t, double g, double m) const {
    if constexpr (kProfile) {
      // the literal rss0 lies within m of the exact one, as does its gain rss0 - rss1
      const double low = rss0_low(s, t) - m;
      return low > 0.0 && g + m <= low * pass_factor(t - 1 - s) * (1.0 - kFewRoundings);
    } else {
      return g + m <= limit_;
    }
  }

  // After an exact pass of (s, t] (gain g, allowance m): an upper bound of the gain of every
  // transition of (s, t] over its own residuals, the one that makes its last residual the
  // transition (k = 0) included, which recalled() raises as the segment grows.
  void remember(unsigned long long s, unsigned long long t, double g, double m) {
    recalls_[s] = Recall{t, std::max(g, gains_.gain(s, t, t - 1)) + m};
  }

  // Whether the bound remembered at t0 still passes (s, t]. Every transition c of (s, t] has
  //   gain_c(s, t) <= G(s, t0) + RSS0(s, t) - RSS0(s, t0),
  // G the bound remembered: the change model of c restricted to the residuals of (s, t0] is the
  // change model of (s, t0] at c (c <= t0 - 2), its last residual alone (c = t0 - 1) or the one
  // mean (c >= t0), and a fit over more residuals leaves at least the subset's own residual sum
  // of squares. RSS0(s, t) - RSS0(s, t0) = RSS0(B) + w(n_A, n_B) (m_A - m_B)^2, A the residuals
  // of (s, t0] and B the later ones. A long segment gains about one innovation variance a step,
  // so a start close to its limit is searched again every few steps, not at every one.
  // The bound moves on to t when it passes.
  bool recalled(unsigned long long s, unsigned long long t) {
    Recall& r = recalls_[s];
    if (r.at == 0 || r.at >= t) return false;
    PathSums const& sums = gains_.sums();
    const double n_a = static_cast<double>(r.at - 1 - s);
    const double n_b = static_cast<double>(t - r.at);
    const double d = sums.sum(s, r.at - 1) / n_a - sums.sum(r.at - 1, t - 1) / n_b;
    const double grown = with_slack(sums.residual_bound(r.at - 1, t - 1)) +
                         with_slack(pair_weight(n_a, n_b) * (d * d));
    const double bound = with_slack(r.bound + grown);
    if (!gain_passes(s, t, bound, margin(s, t))) return false;
    r = Recall{t, bound};
    return true;
  }

  // The same for every live start s of a node at once, from the bound its last settlement left
  // at t0: the means m_A of the residuals of (s, t0] are weighted means of those of L and of
  // e_a .. e_(t0-1), and w(n_A, n_B) <= n_B. +inf without a bound.
  double node_recall(GroupQuery const& q, unsigned long long node) const {
    Recall const& r = q.an.recalls[node];
    if (r.at == 0 || r.at >= q.t) return std::numeric_limits<double>::infinity();
    PathSums const& sums = gains_.sums();
    Node const& nd = q.an.tree[node];
    const double m_k = sums.sum(q.a - 1, r.at - 1) / static_cast<double>(r.at - q.a);
    const double n_b = static_cast<double>(q.t - r.at);
    const double m_b = sums.sum(r.at - 1, q.t - 1) / n_b;
    const double d = farthest_mean(std::min(nd.low, m_k), std::max(nd.high, m_k), m_b);
    return with_slack(r.bound + with_slack(sums.residual_bound(r.at - 1, q.t - 1)) +
                      with_slack(n_b * (d * d)));
  }

  // An upper bound of |m - y| for every true mean m within the computed means [low, high] and
  // the true value of a computed mean y: each lies within the sums' error of its computed value.
  double farthest_mean(double low, double high, double y) const {
    const double d = std::max(std::fabs(high - y), std::fabs(low - y));
    return d + 4.0 * gains_.sum_error() +
           kBoundSlack * (std::fabs(low) + std::fabs(high) + std::fabs(y));
  }

  // An upper bound of the gain of the last residual alone, (m - 1) / m (e_(t-1) - M)^2 with M the
  // mean of the others, over the starts of a node whose segments hold at least three residuals:
  // M is a weighted mean of the means of L and of e_a .. e_(t-2).
  double last_alone_bound(GroupQuery const& q, unsigned long long node) const {
    Node const& nd = q.an.tree[node];
    double low = nd.low, high = nd.high;
    if (q.t >= q.a + 2) {
      const double m_k = gains_.sums().sum(q.a - 1, q.t - 2) / static_cast<double>(q.t - 1 - q.a);
      low = std::min(low, m_k);
      high = std::max(high, m_k);
    }
    const double d = farthest_mean(low, high, gains_.e(q.t - 1));
    return with_slack(d * d);
  }

  // The bound of the live starts of a node that descend() settled below it (settle_node).
  void node_settled(GroupQuery const& q, unsigned long long node, unsigned long long first,
                    unsigned long long last) {
    settle_node(q.an.recalls, recalls_, q.a, q.t, q.live_len, node, first, last);
  }

  // The exact verdict from the hulls when it is clear of the rounding allowance; for the FOCuS
  // test a failure also needs a transition its state keeps.
  Verdict judge_exactly(unsigned long long s, unsigned long long t) {
    poll_interrupt(kFocusWork);  // a search of O(log n) block hulls
    unsigned long long at = 0;
    const double g = gains_.exact_at(s, t, at);
    const double m = margin(s, t);
    if (gain_passes(s, t, g, m)) {
      remember(s, t, g, m);
      return Verdict::kPass;
    }
    if constexpr (kProfile) {
      const double low = rss0_low(s, t) - m;
      if (!(low > 0.0)) return Verdict::kUnsure;
      const double high = (rss0_high(s, t) + m) * fail_factor(t - 1 - s) * (1.0 + kFewRoundings);
      return g - m > high ? Verdict::kFail : Verdict::kUnsure;
    }
    const double m_fail = margin(s, t, g);
    if (g - m_fail > limit_) {
      if constexpr (kExact) return Verdict::kFail;
      if (focus_exceeds(s, t, at, m_fail)) {
        ++this->stages_.witnessed;
        return Verdict::kFail;
      }
    }
    return Verdict::kUnsure;
  }

  // The FOCuS state of (s, t] as a hull. Its candidate tau (transition c = s + tau + 1) is the
  // point (c, y_c), y_c = -z_c up to a constant common to the segment, and a side's pruning key
  // of tau when the newest point is d is 2 (y_d - y_c) / ((d - c) phi^2), clamped at 0 with the
  // side's sign: the slope of the chord from c to d. A key is stored when the next candidate
  // is pushed on it and recomputed while the candidate is the newest, so the newest candidate c,
  // below its predecessor p, is dropped at point d when
  //   rising sides:  key(p, c) >= key(c, d),   falling sides:  key(c, d) >= key(p, c),
  // each taken with the side's sign and clamped at 0. The candidates are those of the points
  // s+2 .. t-1 (the last one not yet judged), and the rising sides never drop their first,
  // s + 2. A point c strictly inside the lower or the upper hull turn, that is
  // with every chord from an earlier point on one side of every chord to a later one,
  //   max_p slope(p, c) < min_d slope(c, d)   or   min_p slope(p, c) > max_d slope(c, d),
  // is never dropped by the pair of sides of its turn: with the slopes' gap above twice the
  // error eta of the keys, one of the two extremes clears 0 by eta, which decides which of the
  // pair keeps it (the unclamped comparison then holds for its sign). So the value of the state
  // is at least the gain of any such c, as the literal test computes it.
  bool focus_kept(unsigned long long s, unsigned long long t, unsigned long long c) const {
    if (c == s + 2) return true;
    double before_least, before_largest, after_least, after_largest;
    gains_.slopes(c, s + 2, c - 1, before_least, before_largest);
    gains_.slopes(c, c + 1, t - 1, after_least, after_largest);
    // - this program's points lie within point_error() of the exact ones (and the slopes within
    //   twice that over a distance of at least 1), the hulls miss a dropped extreme by as much;
    // - the literal test's chord ends y_d - y_c come from running sums from the segment's start,
    //   each within m u P (P: the largest partial sum) times 1 + phi, plus a few roundings and
    //   the residuals' own (which this program forms alike, but may be fused differently);
    // - the keys' comparison, by cross multiplication with a rounded phi^2: a few u of them.
    const double m = static_cast<double>(t - 1 - s);
    const double phi = 1.0 - rho_;
    const double q = gains_.sums().squares(s, t - 1);
    const double partial = std::min(std::sqrt(m * q), gains_.partial_max());
    const double literal = (4.0 * (m + 8.0) * kUnit * partial + 8.0 * m * kUnit * gains_.x_max()) *
                           (1.0 + std::fabs(phi));
    const double scale = std::max(std::fabs(before_least), std::fabs(before_largest)) +
                         std::max(std::fabs(after_least), std::fabs(after_largest));
    const double eta =
        allowance_ * (4.0 * gains_.point_error() + 2.0 * literal + 16.0 * kUnit * scale + 1e-300);
    return after_least - before_largest > 2.0 * eta || before_least - after_largest > 2.0 * eta;
  }

  // Whether the literal FOCuS test's value of (s, t] exceeds the limit, shown by one kept
  // candidate whose gain clears it by the margin: the best transition `at` first, then the other
  // hull vertices that clear it.
  bool focus_exceeds(unsigned long long s, unsigned long long t, unsigned long long at,
                     double m) const {
    if (focus_kept(s, t, at)) return true;
    const double above = limit_ + m;
    if (gains_.gain(s, t, s + 2) > above) return true;
    bool shown = false;
    gains_.vertices_above(s, t, s + 3, t - 2, above, [&](unsigned long long c) {
      if (!shown && c != at) shown = focus_kept(s, t, c);
    });
    return shown;
  }

  bool literal_passes(unsigned long long s, unsigned long long t) {
    if constexpr (kExact) {
      // the exact test reads its segment from the series when judged: O(t - s)
      Test test(view_, s, rho_, sigma2_, kProfile);
      for (unsigned long long k = s; k < t; ++k) test.update(this->x_[k]);
      return test.passes(this->gamma_);
    } else {
      return this->literal_verdict(s, t, [this] { return Test(rho_, sigma2_); });
    }
  }

  // segments of at most three observations pass: both tests give 0 there
  bool needs_judgement(unsigned long long s, unsigned long long t) const { return t - s >= 4; }

  // A failing start dies under both rules.
  bool passes(unsigned long long s, unsigned long long t) {
    if (recalled(s, t)) {
      ++this->stages_.recalled;
      return true;
    }
    if (this->exact_or_literal(s, t)) return true;
    recalls_[s] = Recall{kDeadStart, 0.0};
    return false;
  }

  // The gain of a segment is at most its no-change residual sum of squares, which only grows as
  // the segment is extended.
  bool short_group_clears(unsigned long long lo, unsigned long long, unsigned long long t) const {
    return clears(residual_bound(lo, t), lo, t - 2, t);
  }

  // Judges the starts group_lo..a-1 of the anchor of `level` at t.
  template <class IsLive, class OnFail>
  bool judge_group(unsigned level, unsigned long long a, unsigned long long group_lo,
                   unsigned long long t, IsLive& is_live, OnFail& on_fail) {
    PathSums const& sums = gains_.sums();
    Anchor& an = this->ready_anchor(anchors_, level, a, group_lo);
    const double n_r = static_cast<double>(t - 1 - a);
    double cr_between = 0.0;
    if (n_r >= 1.0) {
      const double d = gains_.e(a) - sums.sum(a, t - 1) / n_r;
      cr_between = n_r * (d * d) / (n_r + 1.0);
    }
    const double n_cr = n_r + 1.0;
    const double m_cr = sums.sum(a - 1, t - 1) / n_cr;
    double r = right_stat(an, t, false);
    GroupQuery q{an, a, t, a - group_lo, r, cr_between, n_cr, m_cr};
    if (!an.right_exact && !clears(node_bound(q, 1, an.leaves), group_lo, a - 1, t)) {
      q.right = right_stat(an, t, true);
    }
    return this->descend(q, 1, 1, an.leaves, is_live, on_fail);
  }

  // A bound of the gain of every segment (a - n1, t], n1 = first..widest, of the node.
  double node_bound(GroupQuery const& q, unsigned long long node, unsigned long long widest) const {
    Node const& nd = q.an.tree[node];
    const double n_l = static_cast<double>(widest - 1);  // the most left residuals in the node
    double between_l = 0.0;
    if (n_l >= 1.0 && nd.high >= nd.low) {
      const double spread =
          std::max((nd.high - q.m_cr) * (nd.high - q.m_cr), (nd.low - q.m_cr) * (nd.low - q.m_cr));
      const double dev = q.m_cr - q.an.centre;
      between_l = std::min(n_l * q.n_cr / (n_l + q.n_cr) * spread,
                           between_bound(nd.scan, std::min(n_l, q.n_cr) * dev * dev));
    }
    return with_slack(std::max(nd.stat, q.right) + with_slack(q.cr_between) +
                      with_slack(between_l));
  }

  // With the variance profiled out, a lower bound of the limit of every start s of a node: with
  // L, C and R as in the group bound, rss0(s, t) >= rss0(L) + rss0(C u R) >= v n_L + r (v the
  // node's least rss0(L) / n_L), and m f(m) (f the pass factor, m = n_L + n_CR residuals) grows
  // with m, so for the allowance M
  //   (v n_L + r - M) f(m) = h(n_L) m f(m),  h(n) = (v n + r - M) / (n + n_CR),
  // h monotone in n: its smaller end value times m f(m) at the newest start. Next to the limit
  // of limit_low, which takes rss0 at the newest start and f at the oldest, it keeps the factor
  // of two between them that a node of dyadic width loses.
  // `allowance`: margin(a - widest, t).
  double node_limit(GroupQuery const& q, unsigned long long node, unsigned long long first,
                    unsigned long long widest, double allowance) const {
    Node const& nd = q.an.tree[node];
    const double c = static_cast<double>(q.t - q.a);
    const double r = rss0_low(q.a - 1, q.t);
    const double v = is_finite(nd.variance) ? nd.variance : 0.0;
    auto h = [&](double n) { return (v * n + r - allowance) / (n + c); };
    const double n_lo = static_cast<double>(first - 1);
    const double least = std::min(h(n_lo), h(static_cast<double>(widest - 1)));
    if (!(least > 0.0)) return -std::numeric_limits<double>::infinity();
    return least * (n_lo + c) * pass_factor(q.t - 1 - (q.a - first)) * (1.0 - kFewRoundings) *
           (1.0 - 0x1p-40);
  }

  // Whether the node's bound, or the bound its last settlement left, clears its starts
  // a - widest .. a - first; either is kept for the next steps (the first with the last
  // residual alone, which it leaves out, once every segment holds three residuals).
  bool node_clears(GroupQuery const& q, unsigned long long node, unsigned long long first,
                   unsigned long long last, unsigned long long widest) {
    const unsigned long long lo = q.a - widest, hi = q.a - first;
    const double allowance = margin(lo, q.t);
    double limit = limit_low(lo, hi, q.t, allowance);
    if constexpr (kProfile) limit = std::max(limit, node_limit(q, node, first, widest, allowance));
    const double b = node_bound(q, node, widest);
    if (b + allowance <= limit) {
      q.an.recalls[node] =
          q.t >= hi + 4 ? Recall{q.t, std::max(b, last_alone_bound(q, node))} : Recall{};
      this->count_cleared(node, first, last);
      return true;
    }
    const double r = node_recall(q, node);
    if (!(r + allowance <= limit)) return false;
    q.an.recalls[node] = Recall{q.t, r};
    ++this->stages_.recalled;
    return true;
  }

  double rho_;
  double sigma2_;
  AR1Gains gains_;
  SeriesView view_;
  double limit_;  // sigma2 gamma: the largest gain with which a segment passes
  double allowance_;
  double c_phi_ = 0.0;
  double refresh_at_ = 0.0;
  std::vector<Anchor> anchors_;
  TransitionHull left_hull_;                  // work space of build_left
  std::vector<Recall> recalls_;               // by start
  mutable std::vector<double> pass_factors_;  // pass_factor by residual count (NaN: not yet)
};

}  // namespace qtm_detail
