#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "interrupt.h"
#include "path_hulls.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_policy_scans.h"
#include "rounding.h"
#include "scan_tables.h"
#include "segment_cost.h"

// The largest scan value over every segment and split of a series, found by branch and bound
// over triples (s, tau, e), 0 <= s < tau < e <= n (the segment x[s..e-1] split after tau - s
// observations), rather than by scanning every segment. A node holds the triples with s, tau and
// e in three aligned blocks of 2^j positions; its bound is the value of the largest gain G any of
// its triples can have at the smallest penalty L = ln(N / w) it allows, w = k r / (k + r) with
// k = tau - s and r = e - tau (every scan value is increasing in G and decreasing in L, and w is
// increasing in k and r). The gain G = w (a - b)^2 of a split is bounded two ways:
//   - by the means: with Q(i) = P(i) - c i (P the prefix sums, c the series' mean),
//     a - c = (Q(tau) - Q(s)) / k and b - c = (Q(e) - Q(tau)) / r, and the blocks' extremes of
//     Q bound both numerators;
//   - by the residual sum of squares of the stretch the three blocks span, which bounds the gain
//     of every split of every segment inside it.
// A node whose bound, with an allowance for the scanner's rounding, does not exceed the largest
// value found so far is dropped; small nodes are scanned triple by triple with the scanner's own
// formula, so the value returned is the one a full scan returns, bit for bit.
//
// On a change-free series the value is reached by long, balanced splits, and the bounds drop the
// short ones in a few levels (their penalty is large) and the long ones wherever the blocks are
// small against the segment; the nodes left lie near the splits whose values are close to the
// largest. The same search settles the scan segmentations of such series at once: their queue
// rejects nothing when the statistic is at most gamma.

namespace qtm_detail {

template <class Kind>
class ScanStatisticSearch {
 public:
  using Scanner = typename Kind::Scanner;

  // `x` with at least two observations and sums far from overflow (pruned_scan_applicable), the
  // scanner built on it.
  ScanStatisticSearch(std::vector<double> const& x, Scanner const& scanner)
      : scanner_(scanner), n_(x.size()), root_(std::sqrt(scanner.sigma2)) {
    auto const& p = scanner.prefix;
    centre_ = p[n_] / static_cast<double>(n_);
    double largest_p = 0.0;
    double largest_x = 0.0;
    for (unsigned long long i = 0; i <= n_; ++i) largest_p = std::max(largest_p, std::fabs(p[i]));
    for (double v : x) largest_x = std::max(largest_x, std::fabs(v - x[0]));
    // Q(i) computed as p[i] - c i: two roundings of terms at most |p| and |c| n
    q_error_ = 4.0 * kUnit * (largest_p + std::fabs(centre_) * static_cast<double>(n_));
    // the scanner's means round relatively, 2 u (|a| + |b|) <= 4 u max |x - x[0]|, and sqrt(w)
    // is at most sqrt(n); its prefix sums carry prefix_error, 2 e / sqrt(w) <= 2 sqrt(2) e
    eta_ =
        3.0 * scanner.prefix_error + 4.0 * kUnit * std::sqrt(static_cast<double>(n_)) * largest_x;
    penalty_scale_ = 3.0 * std::log(static_cast<double>(n_) + 1.0) + std::fabs(scanner.log_n) + 1.0;
    // the squares' sequential sums, n u Q, and d^2 / len with d carrying prefix_error
    const double q = scanner.squares[n_];
    rss_error_ = 2.0 * static_cast<double>(n_) * kUnit * q +
                 4.0 * scanner.prefix_error * (largest_x + scanner.prefix_error);
    build_extremes();
  }

  // Nodes bounded and nodes scanned triple by triple in the last run.
  unsigned long long nodes = 0, leaves = 0;

  ScanStatisticSearch(ScanStatisticSearch const&) = delete;
  ScanStatisticSearch& operator=(ScanStatisticSearch const&) = delete;

  // The largest scan value when it exceeds `best` (a value some split attains, or -inf, or any
  // level a caller asks about), else `best`; or, once a value above `enough` is found, that value.
  double run(double best, double enough = std::numeric_limits<double>::infinity()) {
    best_ = best;
    nodes = leaves = 0;
    std::vector<Node> stack;
    const Block all{top_, 0};
    stack.push_back(Node{{all, all, all}});
    while (!stack.empty()) {
      const Node node = stack.back();
      stack.pop_back();
      poll_interrupt(kNodeWork);
      if (bound(node) <= best_) continue;  // a NaN bound drops nothing
      const int part = part_to_split(node);
      if (part < 0) {
        ++leaves;
        scan_leaf(node);
        if (best_ > enough) return best_;
        continue;
      }
      // the two halves of that block, the more promising pushed last (searched first)
      Node halves[2];
      double bounds[2];
      int kept = 0;
      for (unsigned half = 0; half < 2; ++half) {
        Node child = node;
        Block& b = child.block[part];
        b = Block{b.level - 1, 2 * b.index + half};
        if (!holds_triples(child)) continue;
        const double value = bound(child);
        if (value <= best_) continue;
        halves[kept] = child;
        bounds[kept++] = value;
      }
      if (kept == 2 && bounds[0] > bounds[1]) std::swap(halves[0], halves[1]);
      for (int i = 0; i < kept; ++i) stack.push_back(halves[i]);
    }
    return best_;
  }

 private:
  // Nodes of at most this many triples are scanned triple by triple.
  static constexpr unsigned long long kLeafTriples = 512;
  // One node's bound: a few divisions, a logarithm and square roots.
  static constexpr unsigned long long kNodeWork = 2 * kFocusWork;

  // An aligned block of 2^level positions.
  struct Block {
    unsigned level;
    unsigned long long index;
  };

  // The triples with s, tau and e in the blocks 0, 1 and 2.
  struct Node {
    Block block[3];
  };

  unsigned long long lo(Block const& b) const { return b.index << b.level; }
  unsigned long long hi(Block const& b) const {
    return std::min(n_, ((b.index + 1) << b.level) - 1);
  }

  // Whether some s < tau < e lies in the node's blocks.
  bool holds_triples(Node const& v) const {
    for (Block const& b : v.block) {
      if (lo(b) > n_) return false;
    }
    return lo(v.block[0]) < hi(v.block[1]) && lo(v.block[1]) < hi(v.block[2]) &&
           lo(v.block[0]) + 2 <= hi(v.block[2]);
  }

  // The block whose size is largest against the part lengths it moves (s moves k, e moves r,
  // tau both), or -1 when the node is small enough to be scanned.
  int part_to_split(Node const& v) const {
    double size[3];
    double triples = 1.0;
    for (int i = 0; i < 3; ++i) {
      size[i] = static_cast<double>(hi(v.block[i]) - lo(v.block[i]) + 1);
      triples *= size[i];
    }
    if (triples <= static_cast<double>(kLeafTriples)) return -1;
    const double k_min = shortest(v.block[0], v.block[1]);
    const double r_min = shortest(v.block[1], v.block[2]);
    const double reach[3] = {size[0] / k_min, size[1] / std::min(k_min, r_min), size[2] / r_min};
    int part = -1;
    for (int i = 0; i < 3; ++i) {
      if (v.block[i].level > 0 && (part < 0 || reach[i] > reach[part])) part = i;
    }
    return part;
  }

  // The shortest distance from a position of block a to a later one of block b (at least 1).
  double shortest(Block const& a, Block const& b) const {
    return static_cast<double>(lo(b) > hi(a) ? lo(b) - hi(a) : 1);
  }

  // Per level, the least and largest Q over each aligned block of positions 0..n.
  void build_extremes() {
    const double c = centre_;
    std::vector<double> low(n_ + 1), high(n_ + 1);
    for (unsigned long long i = 0; i <= n_; ++i) {
      low[i] = high[i] = scanner_.prefix[i] - c * static_cast<double>(i);
    }
    low_.push_back(low);
    high_.push_back(high);
    unsigned level = 0;
    while ((1ULL << level) < n_ + 1) {
      std::vector<double> const& l = low_.back();
      std::vector<double> const& h = high_.back();
      std::vector<double> nl((l.size() + 1) / 2), nh((h.size() + 1) / 2);
      for (std::size_t i = 0; i < nl.size(); ++i) {
        const std::size_t b = std::min(2 * i + 1, l.size() - 1);
        nl[i] = std::min(l[2 * i], l[b]);
        nh[i] = std::max(h[2 * i], h[b]);
      }
      low_.push_back(std::move(nl));
      high_.push_back(std::move(nh));
      ++level;
    }
    top_ = level;
  }

  // An upper bound, rounding included, of every scan value of the node's triples.
  double bound(Node const& v) {
    ++nodes;
    Block const& bs = v.block[0];
    Block const& bt = v.block[1];
    Block const& be = v.block[2];
    const unsigned long long s_lo = lo(bs), t_lo = lo(bt), t_hi = hi(bt), e_hi = hi(be);
    const double k_min = shortest(bs, bt);
    const double k_max = static_cast<double>(t_hi - s_lo);
    const double r_min = shortest(bt, be);
    const double r_max = static_cast<double>(e_hi - t_lo);
    const double w = pair_weight(k_max, r_max);
    const double widen = 2.0 * q_error_;
    // (a - c) and (b - c) from the extremes of their numerators over the blocks
    auto range = [](double low, double high, double shortest, double longest, double& a,
                    double& b) {
      a = low < 0.0 ? low / shortest : low / longest;
      b = high > 0.0 ? high / shortest : high / longest;
    };
    const double left_low = low_of(bt) - high_of(bs) - widen;
    const double left_high = high_of(bt) - low_of(bs) + widen;
    const double right_low = low_of(be) - high_of(bt) - widen;
    const double right_high = high_of(be) - low_of(bt) + widen;
    double a_low, a_high, b_low, b_high;
    range(left_low, left_high, k_min, k_max, a_low, a_high);
    range(right_low, right_high, r_min, r_max, b_low, b_high);
    const double d = std::max(std::fabs(a_high - b_low), std::fabs(a_low - b_high));
    double gain = w * d * d;
    // w <= k: G <= (sqrt(k) |a - c| + sqrt(k) |b - c|)^2, where k (a - c)^2 is at most the sum
    // of (x - c)^2 over the left part (so over (s_lo, t_hi]) and sqrt(k) |b - c| = sqrt(k) |B| / r,
    // B the right numerator; the same with the parts' roles exchanged. These keep the bound of a
    // node with a short part from pairing that part's largest numerator with its shortest length.
    const double left = std::max(std::fabs(left_low), std::fabs(left_high));
    const double right = std::max(std::fabs(right_low), std::fabs(right_high));
    const double by_left =
        std::sqrt(squares_about_centre(s_lo, t_hi)) + std::sqrt(k_max) * right / r_min;
    const double by_right =
        std::sqrt(squares_about_centre(t_lo, e_hi)) + std::sqrt(r_max) * left / k_min;
    gain = std::min({gain, by_left * by_left, by_right * by_right});
    // the residual sum of squares of the stretch (s_lo, e_hi]
    auto const& p = scanner_.prefix;
    const double len = static_cast<double>(e_hi - s_lo);
    const double sum = p[e_hi] - p[s_lo];
    const double rss = (scanner_.squares[e_hi] - scanner_.squares[s_lo]) - sum * (sum / len);
    gain = std::min(gain, std::max(0.0, rss) + rss_error_);
    gain *= 1.0 + kBoundSlack;
    const double penalty = scanner_.log_n - std::log(w);
    const double value = Kind::value(gain, penalty - penalty_error(), scanner_.sigma2);
    return value + error(std::sqrt(gain)) + kBoundSlack * std::fabs(value);
  }

  double low_of(Block const& b) const { return low_[b.level][b.index]; }
  double high_of(Block const& b) const { return high_[b.level][b.index]; }

  // An upper bound of the sum of (x - x[0] - c)^2 over the observations lo..hi-1.
  double squares_about_centre(unsigned long long lo, unsigned long long hi) const {
    const double len = static_cast<double>(hi - lo);
    const double q = scanner_.squares[hi] - scanner_.squares[lo];
    const double sum = scanner_.prefix[hi] - scanner_.prefix[lo];
    const double c = centre_;
    const double value = q - 2.0 * c * sum + c * c * len;
    const double terms = std::fabs(q) + 2.0 * std::fabs(c * sum) + c * c * len;
    return std::max(0.0, value) + rss_error_ + 2.0 * std::fabs(c) * scanner_.prefix_error +
           8.0 * kUnit * terms;
  }

  double penalty_error() const { return 16.0 * kUnit * penalty_scale_; }

  // How far the scanner's computed value of a split whose sqrt(G) is at most g can lie from
  // the exact one, taken twice.
  double error(double g) const {
    const double e = Kind::error(g, eta_ + 2.0 * kUnit * g, penalty_error(), scanner_.sigma2);
    const double terms = 1.0 + g * g / scanner_.sigma2 + 4.0 * penalty_scale_;
    return 2.0 * (e + kBoundSlack * terms);
  }

  // Every triple of the node, with the scanner's formula.
  void scan_leaf(Node const& v) {
    const unsigned long long s_lo = lo(v.block[0]), s_hi = hi(v.block[0]);
    const unsigned long long t_lo = lo(v.block[1]), t_hi = hi(v.block[1]);
    const unsigned long long e_lo = lo(v.block[2]), e_hi = hi(v.block[2]);
    poll_interrupt((s_hi - s_lo + 1) * (e_hi - e_lo + 1) * (t_hi - t_lo + 1) * kSplitWork);
    for (unsigned long long s = s_lo; s <= s_hi; ++s) {
      for (unsigned long long e = std::max(e_lo, s + 2); e <= e_hi; ++e) {
        const double c = scanner_.log_table[e - s] + scanner_.log_n;
        const unsigned long long last = std::min(t_hi, e - 1);
        for (unsigned long long tau = std::max(t_lo, s + 1); tau <= last; ++tau) {
          const double value = scanner_.split_at(s, e, tau - s, c, root_, Scanner::split_value);
          if (value > best_) best_ = value;
        }
      }
    }
  }

  Scanner const& scanner_;
  unsigned long long n_;
  double root_;
  double centre_ = 0.0;
  double q_error_ = 0.0;
  double eta_ = 0.0;
  double penalty_scale_ = 0.0;
  double rss_error_ = 0.0;
  double best_ = 0.0;
  unsigned top_ = 0;
  std::vector<std::vector<double>> low_, high_;  // by level, then block
};

// The statistic of a scan: the search where its allowances are meaningful and `use_bound` asks
// for pruning, else every segment scanned (with the FOCuS bound when `use_bound`); both give the
// same value.
template <class Kind>
double scan_statistic(std::vector<double> const& x, typename Kind::Scanner const& scanner,
                      bool use_bound) {
  if (use_bound && x.size() >= 2 && pruned_scan_applicable(scan_centred(x), 0.0, scanner.sigma2)) {
    ScanStatisticSearch<Kind> search(x, scanner);
    return search.run(-std::numeric_limits<double>::infinity());
  }
  return scan_every_segment(scanner, x, use_bound);
}

// The queue's tables when it rejects no candidate: one segment (0, t] at every t, every start
// still live.
inline QtmTables unsplit_tables(unsigned long long n, SegmentCost const& cost) {
  QtmTables tables(n);
  for (unsigned long long t = 1; t <= n; ++t) {
    tables.nb[t - 1] = t;
    tables.cost_table[t] = tables.cost_table[0] + cost(0, t);
    tables.segment_counts[t] = 1;
    tables.last_starts[t] = 0;
  }
  tables.last_index_set.resize(n + 1);
  for (unsigned long long i = 0; i <= n; ++i) tables.last_index_set[i] = n - i;
  return tables;
}

// The queue's tables of a scan segmentation (as pruned_scan_tables, whose conditions apply): the
// queue rejects a candidate exactly when some segment has a scan value above gamma, so when the
// statistic of the whole series (N its length) is at most gamma, which the search settles at
// once on most change-free series, every candidate lives and the tables follow.
template <class Kind>
QtmTables scan_segmentation_tables(std::vector<double> const& x,
                                   typename Kind::Scanner const& scanner, double gamma,
                                   SegmentCost const& cost, unsigned long long min_length = 1) {
  // a minimum length leaves prefixes no segmentation reaches: the pruned program settles those
  if (min_length > 1) {
    return pruned_scan_tables<Kind>(x, scanner, gamma, cost, 0.0, 1.0, nullptr, 0.0, min_length);
  }
  if (x.size() >= 2) {
    ScanStatisticSearch<Kind> search(x, scanner);
    // started from gamma, the search drops every node whose bound is at most gamma, and ends
    // above it exactly when some split is
    if (search.run(gamma, gamma) > gamma) {
      return pruned_scan_tables<Kind>(x, scanner, gamma, cost);
    }
  }
  return unsplit_tables(x.size(), cost);
}

}  // namespace qtm_detail
