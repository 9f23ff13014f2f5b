#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "focus_gaussian.h"
#include "interrupt.h"
#include "path_hulls.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_program.h"
#include "scan_consistency_sharp.h"
#include "scan_verzelen.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean.h"

// The penalised-CUSUM segmentations ("verzelen", "both_correction") on the pruned program. The
// queue rejects a live candidate s at t exactly when some split of (s, t] has a scan value above
// gamma (every sub-segment of a live candidate's segment has passed already), and both scan
// values are increasing in the split gain G and decreasing in the penalty L = ln(N / w),
// w = k (m - k) / m, which is least at the balanced split:
//   Verzelen          G / (4 sigma2) - 2 L
//   consistency-sharp sqrt(G / sigma2) - sqrt(2 L).
// So the gain that the balanced split's penalty allows is a gain limit of the segment length,
// under which the pruned program's bounds clear whole groups of candidates. A candidate they do
// not clear is judged here: bands of splits by their shorter part (penalty least at the band's
// most balanced split) with their largest gain from the block hulls pass it or, down to a single
// split, prove it rejected; otherwise it gets the queue's own judgement, its FOCuS state fed
// from its start and the scanner's `extend` called exactly as the queue calls it.
//
// Every bound decides with an allowance for the scanner's rounding (its prefix sums carry at
// most `prefix_error`; its means, weights and logarithms round relatively), so no decision
// differs from the queue's.

namespace qtm_detail {

// The scan value of a split from its gain G and penalty L, and the largest gain it lets pass.
struct VerzelenValue {
  using Scanner = VerzelenScanner;
  static double value(double gain, double penalty, double sigma2) {
    return gain / (4.0 * sigma2) - 2.0 * penalty;
  }
  // the largest G with value(G, L) <= level; -inf when none
  static double largest_gain(double level, double penalty, double sigma2) {
    return 4.0 * sigma2 * (level + 2.0 * penalty);
  }
  // a bound of |computed - exact| value for a split whose sqrt(G) is at most g, whose standardised
  // mean difference the scanner holds within eta (both in data units), and whose penalty it
  // holds within penalty_error
  static double error(double g, double eta, double penalty_error, double sigma2) {
    const double u = 0x1p-53;
    const double reach = (g + eta) * (g + eta);
    return ((2.0 * g * eta + eta * eta) + 16.0 * u * reach) / (4.0 * sigma2) + 2.0 * penalty_error;
  }
};

struct SharpValue {
  using Scanner = ConsistencySharpScanner;
  static double value(double gain, double penalty, double sigma2) {
    return std::sqrt(gain / sigma2) - std::sqrt(2.0 * penalty);
  }
  static double largest_gain(double level, double penalty, double sigma2) {
    const double root = level + std::sqrt(2.0 * penalty);
    return root >= 0.0 ? sigma2 * root * root : -std::numeric_limits<double>::infinity();
  }
  // |sqrt(2 L') - sqrt(2 L)| <= |L' - L| / sqrt(2 L) with L >= ln 4 (N >= m), so at most the
  // penalty error
  static double error(double g, double eta, double penalty_error, double sigma2) {
    const double u = 0x1p-53;
    const double root = std::sqrt(sigma2);
    return eta / root + 8.0 * u * (g + eta) / root + penalty_error;
  }
};

template <class Kind>
class ScanJudge {
 public:
  using Scanner = typename Kind::Scanner;

  // How many candidates each of this judge's stages settled; the unit tests check that each is
  // reached.
  struct Stages {
    unsigned long long bands = 0, proofs = 0, literal = 0;
  };

  // `x` the series as the queue sees it, `scanner` built on it with N its length; `looseness`
  // is added to gamma in every clearing check (0: exact; the unit tests' mutation check loosens
  // it), `allowance` scales the rounding allowance (above 1 only hands more cases on to the
  // literal judgement).
  ScanJudge(std::vector<double> const& x, Scanner const& scanner, double gamma,
            double looseness = 0.0, double allowance = 1.0)
      : x_(x), scanner_(scanner), gamma_(gamma), level_(gamma + looseness), allowance_(allowance) {
    const double u = 0x1p-53;
    const double n = static_cast<double>(x.size());
    double largest = 0.0;
    for (double v : x) largest = std::max(largest, std::fabs(v - x[0]));
    // the means' own rounding, sqrt(w) 2 u (|a| + |b|) <= 2 u sqrt(n) max |x - x[0]|, and the
    // prefix errors, sqrt(w) 2 e (1/k + 1/(m - k)) = 2 e / sqrt(w) <= 2 sqrt(2) e
    eta_fixed_ = 3.0 * scanner.prefix_error + 3.0 * u * std::sqrt(n) * largest;
    // c - ln k - ln(m - k), c = ln m + ln N: a few roundings of logarithms of at most n and N
    penalty_scale_ = 3.0 * std::log(n + 1.0) + std::fabs(scanner.log_n) + 1.0;
    penalty_error_ = 16.0 * u * penalty_scale_;
    if (x.size() < 2) return;  // nothing to judge
    // every split that a gain limit lets pass has sqrt(G) at most that of the two-observation
    // segment's limit, the largest
    const double top =
        Kind::largest_gain(std::fabs(gamma) + 1.0, balanced_penalty(2) + 1.0, scanner.sigma2);
    error_at_limit_ = error(std::sqrt(std::max(top, 0.0)));
  }

  ScanJudge(ScanJudge const&) = delete;
  ScanJudge& operator=(ScanJudge const&) = delete;

  Stages const& stages() const { return stages_; }

  // The gain under which every split of a segment of m >= 2 observations passes.
  double gain_limit(unsigned long long m) const {
    const double g = Kind::largest_gain(level_ - error_at_limit_,
                                        balanced_penalty(m) - penalty_error_, scanner_.sigma2);
    return g > 0.0 ? g * (1.0 - 0x1p-40) : g;
  }

  // The queue's verdict on (s, t], s < t - 1, for a live candidate whose sub-segments passed.
  bool passes(unsigned long long s, unsigned long long t, PathSums const& sums,
              PathHulls const& hulls) {
    switch (judge_bands(s, t, sums, hulls)) {
      case Verdict::kPass:
        ++stages_.bands;
        return true;
      case Verdict::kFail:
        ++stages_.proofs;
        forget_through(s);
        return false;
      default:
        ++stages_.literal;
        return literal_passes(s, t);
    }
  }

 private:
  enum class Verdict { kPass, kFail, kUnsure };

  // Hull searches one judgement may spend on bisecting bands before it hands the case on.
  static constexpr int kBandBudget = 48;

  // One block's hull search, square root and logarithms (about 200 ns).
  static constexpr unsigned long long kBlockWork = 8 * kFocusWork;

  struct Fed {
    changepoint::GaussianFocusState state;
    unsigned long long fed_to;
  };

  // the scanner's penalty ln(N m / (k (m - k))), computed as it computes it
  double penalty(unsigned long long m, unsigned long long k) const {
    auto const& lt = scanner_.log_table;
    return ((lt[m] + scanner_.log_n) - lt[k]) - lt[m - k];
  }

  double balanced_penalty(unsigned long long m) const { return penalty(m, m / 2); }

  double error(double g) const {
    const double eta = eta_fixed_ + 2.0 * 0x1p-53 * g;
    const double e = Kind::error(g, eta, penalty_error_, scanner_.sigma2);
    // and the final subtraction and comparison, relative to the terms' size
    const double terms = 1.0 + std::fabs(gamma_) + g * g / scanner_.sigma2 + 4.0 * penalty_scale_;
    return allowance_ * 2.0 * (e + 0x1p-40 * terms);
  }

  // Rounding of the hulls' gains of (s, t] (their sums, split gains and geometry).
  double hull_margin(PathSums const& sums, unsigned long long s, unsigned long long t) const {
    const double q = sums.squares(s, t);
    const double e = sums.sum_error();
    return allowance_ * 2.0 *
           (0x1p-44 * static_cast<double>(t - s) * q + 0x1p-38 * q + 32.0 * e * (std::sqrt(q) + e));
  }

  // Splits tau = lo..hi of (s, t], an aligned dyadic block (one hull): pass when their largest
  // gain passes at the block's most balanced split; a proven rejection for a single split clearly
  // above gamma; else the two halves.
  Verdict judge_block(unsigned long long s, unsigned long long t, unsigned long long lo,
                      unsigned long long hi, PathSums const& sums, PathHulls const& hulls,
                      double slack, int& budget) const {
    const unsigned long long m = t - s;
    const unsigned long long kb = std::min(std::max(m / 2, lo - s), hi - s);
    poll_interrupt(kBlockWork);  // the judgements of one step can take seconds
    const double top = hulls.max_gain(s, t, lo, hi) + slack;
    const double err = error(std::sqrt(top));
    const double pen = penalty(m, kb);
    if (Kind::value(top, pen - penalty_error_, scanner_.sigma2) + err <= level_)
      return Verdict::kPass;
    if (lo == hi) {
      const double low = std::max(0.0, top - 2.0 * slack);
      if (Kind::value(low, pen + penalty_error_, scanner_.sigma2) - err > gamma_)
        return Verdict::kFail;
      return Verdict::kUnsure;
    }
    if (--budget < 0) return Verdict::kUnsure;
    const unsigned long long mid = lo + (hi - lo) / 2;
    const Verdict left = judge_block(s, t, lo, mid, sums, hulls, slack, budget);
    if (left != Verdict::kPass) return left;
    return judge_block(s, t, mid + 1, hi, sums, hulls, slack, budget);
  }

  // The splits tau = s+1..t-1 over the aligned dyadic blocks that cover them: short blocks (a
  // large penalty) next to either end, long ones in the middle.
  Verdict judge_bands(unsigned long long s, unsigned long long t, PathSums const& sums,
                      PathHulls const& hulls) const {
    const double slack = hull_margin(sums, s, t);
    int budget = kBandBudget;
    for (unsigned long long lo = s + 1; lo < t;) {
      unsigned long long size = lo == 0 ? 1ULL << 62 : lo & (~lo + 1);  // lo's alignment
      while (lo + size > t) size >>= 1;
      const Verdict v = judge_block(s, t, lo, lo + size - 1, sums, hulls, slack, budget);
      if (v != Verdict::kPass) return v;
      lo += size;
    }
    return Verdict::kPass;
  }

  // The queue's judgement: the candidate's FOCuS state of x - x[s], caught up to t.
  bool literal_passes(unsigned long long s, unsigned long long t) {
    auto it = fed_.find(s);
    if (it == fed_.end()) it = fed_.emplace(s, Fed{{}, s}).first;
    Fed& f = it->second;
    poll_interrupt((t - f.fed_to) * kFocusWork);  // the catch-up below
    for (; f.fed_to < t; ++f.fed_to) f.state.update(x_[f.fed_to] - x_[s]);
    if (scanner_.extend(s, t, gamma_, f.state, true) > gamma_) {
      forget_through(s);
      return false;
    }
    return true;
  }

  // A rejected candidate goes with every older one.
  void forget_through(unsigned long long s) { fed_.erase(fed_.begin(), fed_.upper_bound(s)); }

  std::vector<double> const& x_;
  Scanner const& scanner_;
  double gamma_;
  double level_;
  double allowance_;
  double eta_fixed_ = 0.0;
  double penalty_scale_ = 0.0;
  double penalty_error_ = 0.0;
  double error_at_limit_ = 0.0;
  Stages stages_;
  std::map<unsigned long long, Fed> fed_;
};

// The pruned program's view of a judge: its gain limits, and its verdicts where they do not clear.
template <class Kind>
struct ScanGainLimit {
  static constexpr bool kConstant = false;
  static constexpr bool kShifted = false;
  static constexpr bool kJudges = true;
  ScanJudge<Kind>* judge;
  double operator()(unsigned long long m) const { return judge->gain_limit(m); }
  double scale(unsigned long long m) const { return std::fabs(judge->gain_limit(m)); }
  bool passes(unsigned long long s, unsigned long long t, PathSums const& sums,
              PathHulls const& hulls) const {
    return judge->passes(s, t, sums, hulls);
  }
};

template <class Kind>
using PrunedScanProgram = PrunedProgram<GaussianMean, ScanGainLimit<Kind>>;

// The series centred by its first observation as the scanner centres it: the gains of the hulls
// and bounds are those of the values the scanner sums.
inline std::vector<double> scan_centred(std::vector<double> const& x) {
  std::vector<double> c(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) c[i] = x[i] - x[0];
  return c;
}

// Whether the pruned form applies: the centred sums far from overflow, also in units of sigma2,
// so that every allowance is meaningful and no scan value can overflow.
inline bool pruned_scan_applicable(std::vector<double> const& centred, double gamma,
                                   double sigma2) {
  if (!is_finite(gamma) || !(sigma2 > 0.0) || !is_finite(sigma2)) return false;
  long double q = 0.0L;
  for (double v : centred) q += static_cast<long double>(v) * v;
  const long double n = static_cast<long double>(centred.size());
  return q * n * n < 1e280L && q * n * n / sigma2 < 1e280L && 1.0 / sigma2 < 1e200;
}

// The queue's tables of a scan segmentation computed on the pruned program; `x` non-empty and
// finite and the scanner built on it with N its length (its construction has made the range
// checks).
template <class Kind>
QtmTables pruned_scan_tables(std::vector<double> const& x, typename Kind::Scanner const& scanner,
                             double gamma, SegmentCost const& cost, double looseness = 0.0,
                             double allowance = 1.0,
                             typename ScanJudge<Kind>::Stages* stages = nullptr) {
  ScanJudge<Kind> judge(x, scanner, gamma, looseness, allowance);
  const std::vector<double> centred = scan_centred(x);
  PrunedScanProgram<Kind> program(centred, gamma, QtmRule::kBoth, cost,
                                  ScanGainLimit<Kind>{&judge});
  QtmTables tables = program.run();
  if (stages != nullptr) *stages = judge.stages();
  return tables;
}

}  // namespace qtm_detail
