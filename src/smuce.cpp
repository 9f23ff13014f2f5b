#include "smuce.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "finite.h"
#include "interrupt.h"

namespace qtm_detail {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The tables of the dynamic program over segment ends e = 0..n-1 (position e + 1) and the steps
// both of its forms share: the bands of the intervals, the cost of a last segment at its
// constrained level, the choice rule and the reconstruction.
class SmuceTables {
 public:
  std::vector<int> const& counts() const { return count_; }

  std::vector<int> ends() const {
    std::vector<int> out;
    for (int p = n_;;) {
      const int t = last_start_[p];
      // one-observation segments always admit a level, so only costs that overflow leave an
      // end unreached
      if (t < 0) {
        fail(
            "sigma2 is too small for the scale of 'y': the segment costs (residual sums of "
            "squares over sigma2) overflow");
      }
      out.push_back(p);
      if (t < 1) break;
      p = t;
    }
    std::reverse(out.begin(), out.end());
    return out;
  }

 protected:
  SmuceTables(double const* y, int n, double q, double sigma2, bool dyadic)
      : n_(n),
        dyadic_(dyadic),
        sigma2_(sigma2),
        sum_(n + 1, 0.0),
        square_(n + 1, 0.0),
        width_(n + 1, 0.0),
        count_(n + 1, n + 1),  // n + 1: no admissible segmentation known yet
        cost_(n + 1, kInf),
        last_start_(n + 1, -1) {
    // prefix sums of the values centred on the first one, which keeps the sums small
    for (int i = 0; i < n; ++i) {
      const double d = y[i] - y[0];
      sum_[i + 1] = sum_[i] + d;
      square_[i + 1] = square_[i] + d * d;
    }
    // band half-width W[len] = (sqrt(2 (ln(n / len) + 1)) + q) sqrt(sigma2 / len)
    for (int len = 1; len <= n; ++len) {
      width_[len] = (std::sqrt(2.0 * (std::log(static_cast<double>(n) / len) + 1.0)) + q) *
                    std::sqrt(sigma2 / len);
    }
    count_[0] = 0;
    cost_[0] = 0.0;
  }

  // Whether the intervals of `len` observations constrain the level: all of them, or with
  // `dyadic` those whose length is a power of two.
  bool constrains(int len) const { return !dyadic_ || (len & (len - 1)) == 0; }

  // Band of the interval (a, e), mean +- W[len], with s_end = S[e + 1].
  void band(int a, int e, double s_end, double& lo, double& hi) const {
    const int len = e - a + 1;
    const double mean = (s_end - sum_[a]) / len;
    lo = mean - width_[len];
    hi = mean + width_[len];
  }

  // The band of (a, e) where that interval constrains, else the whole line.
  void constraint(int a, int e, double s_end, double& lo, double& hi) const {
    if (constrains(e - a + 1)) {
      band(a, e, s_end, lo, hi);
    } else {
      lo = -kInf;
      hi = kInf;
    }
  }

  // Cost of the last segment (k, e] at the admissible level closest to its mean, given its level
  // bounds, plus the cost of the first k observations.
  double segment_cost(int k, int e, double lower, double upper) const {
    const int len = e - k + 1;
    const double s = sum_[e + 1] - sum_[k];
    // the admissible level closest to the segment mean
    const double level = std::min(upper, std::max(lower, s / len));
    // residual sum of squares around that level: Q - 2 mu S + len mu^2
    double rss = square_[e + 1] - square_[k] - s * 2.0 * level + len * level * level;
    if (!(rss > 0.0)) rss = 0.0;
    return rss / sigma2_ + cost_[k];
  }

  // The bounds at e of the starts from e down to the first whose segment admits no level, each
  // the bounds of (k, e - 1) (from prev) met with the bands of every interval (a, e], a >= k, and
  // written to out (the failing start's too; out may be prev); the smallest feasible start.
  int scan_starts(int e, double const* prev_lower, double const* prev_upper, double* lower,
                  double* upper) const {
    const double s_end = sum_[e + 1];
    double lo_run = -kInf, hi_run = kInf;  // bounds of (k + 1, e)
    for (int k = e; k >= 0; --k) {
      double lo, hi;
      band(k, e, s_end, lo, hi);
      if (k < e) {
        lo = std::max(lo, prev_lower[k]);
        hi = std::min(hi, prev_upper[k]);
      }
      lo_run = std::max(lo_run, lo);
      hi_run = std::min(hi_run, hi);
      lower[k] = lo_run;
      upper[k] = hi_run;
      if (lo_run > hi_run) return k + 1;
    }
    return 0;
  }

  // Offers the last segment (k, e] of cost c: fewest segments first, then the least cost.
  // Offered in increasing k, ties keep the smallest start.
  void offer(int k, int e, double c) {
    const int m = count_[k] + 1;
    if (m < count_[e + 1] || (m == count_[e + 1] && c < cost_[e + 1])) {
      count_[e + 1] = m;
      cost_[e + 1] = c;
      last_start_[e + 1] = k;
    }
  }

  int n_;
  bool dyadic_;
  double sigma2_;
  std::vector<double> sum_, square_, width_;
  std::vector<int> count_;
  std::vector<double> cost_;
  std::vector<int> last_start_;
};

// The program as written: the level bounds of every feasible start at the previous (prev) and
// the current (cur) end, every start rescanned at every end.
class SmuceProgram : public SmuceTables {
 public:
  SmuceProgram(double const* y, int n, double q, double sigma2, bool dyadic)
      : SmuceTables(y, n, q, sigma2, dyadic),
        lower_prev_(n, -kInf),
        lower_cur_(n, -kInf),
        upper_prev_(n, kInf),
        upper_cur_(n, kInf) {}

  // The user may interrupt between ends; the work of one end is about the number of starts the
  // scan and the choice go through.
  // Segments shorter than min_length are never formed.
  void run(int min_length) {
    min_length_ = min_length;
    for (int e = 0; e < n_; ++e) {
      const int first_feasible = dyadic_ ? scan_dyadic(e) : scan_all(e);
      poll_interrupt(static_cast<unsigned long long>(e - first_feasible) + 2);
      choose(e, first_feasible);
      lower_prev_.swap(lower_cur_);
      upper_prev_.swap(upper_cur_);
    }
  }

 private:
  // Bounds of every start k of the segments ending at e, from e downwards, and the smallest
  // feasible start. The levels of (k, e) must satisfy the bands of (k, e - 1) (bounded at the
  // previous end) and of every interval (a, e) with a >= k; once a segment admits no level, no
  // longer segment ending at e does either. The scan never goes below the start that failed at
  // the previous end, as its bounds are crossed, so it reads only bounds written there.
  int scan_all(int e) {
    return scan_starts(e, lower_prev_.data(), upper_prev_.data(), lower_cur_.data(),
                       upper_cur_.data());
  }

  // The same with only the intervals of length 1, 2, 4, ... constraining. The bounds of (k, e)
  // are those of (k, e - 1), which cover every interval not ending at e, met with those of the
  // intervals (a, e), a >= k; the latter change only where e - k + 1 reaches a power of two, so
  // between two such lengths each start costs one max and one min.
  int scan_dyadic(int e) {
    const double s_end = sum_[e + 1];
    double lo_run, hi_run;
    band(e, e, s_end, lo_run, hi_run);
    if (!store(e, lo_run, hi_run)) return e + 1;
    for (long long p = 2; p <= e + 1; p *= 2) {
      double lo, hi;
      band(static_cast<int>(e + 1 - p), e, s_end, lo, hi);
      lo_run = std::max(lo_run, lo);
      hi_run = std::min(hi_run, hi);
      const int k_last = static_cast<int>(std::max(0LL, e + 2 - 2 * p));  // length 2p - 1
      for (int k = static_cast<int>(e + 1 - p); k >= k_last; --k) {
        if (!store(k, std::max(lo_run, lower_prev_[k]), std::min(hi_run, upper_prev_[k]))) {
          return k + 1;
        }
      }
    }
    return 0;
  }

  // Writes the bounds of (k, e), the failing start's too; false when they cross.
  bool store(int k, double lo, double hi) {
    lower_cur_[k] = lo;
    upper_cur_[k] = hi;
    return !(lo > hi);
  }

  // The last segment (k, e) with the fewest segments, then the least cost; ties keep the
  // smallest start.
  void choose(int e, int first_feasible) {
    for (int k = first_feasible; k <= e + 1 - min_length_; ++k) {
      if (count_[k] > n_ || !is_finite(cost_[k])) continue;
      const int m = count_[k] + 1;
      // A restriction of an admissible segmentation stays admissible, so the counts never
      // decrease along the positions: no later start can be taken either. A minimum length
      // breaks this (the restriction may end in a short segment).
      if (m > count_[e + 1] && min_length_ == 1) break;
      if (m > count_[e + 1]) continue;
      offer(k, e, segment_cost(k, e, lower_cur_[k], upper_cur_[k]));
    }
  }

  int min_length_ = 1;
  std::vector<double> lower_prev_, lower_cur_, upper_prev_, upper_cur_;
};

// Extremes of the centred prefix sums c(j) = (S[j] - S[anchor]) - (j - anchor) mu over aligned
// blocks of positions (a tree of minima and maxima, leaf j): with mu near the level of the
// stretch read, c is flat there, and the extremes of c over a block of interval ends (or starts)
// bound the means of all the intervals it holds. A node is read only when every position it
// covers was set since the last centring.
class CentredTree {
 public:
  // A tree over the positions of `sum` (none when not `used`).
  CentredTree(std::vector<double> const& sum, bool used) : sum_(sum) {
    if (!used) return;
    while (leaves_ < static_cast<int>(sum.size())) leaves_ <<= 1;
    low_.assign(2 * leaves_, kInf);
    high_.assign(2 * leaves_, -kInf);
  }

  void centre(int anchor, double mu) {
    anchor_ = anchor;
    mu_ = mu;
  }
  double mu() const { return mu_; }
  int leaves() const { return leaves_; }
  double low(int node) const { return low_[node]; }
  double high(int node) const { return high_[node]; }

  double value(int j) const {
    return (sum_[j] - sum_[anchor_]) - static_cast<double>(j - anchor_) * mu_;
  }

  void set(int j) {
    int i = leaves_ + j;
    low_[i] = high_[i] = value(j);
    for (i /= 2; i >= 1; i /= 2) merge(i);
  }

  void set_range(int first, int last) {
    for (int j = first; j <= last; ++j) low_[leaves_ + j] = high_[leaves_ + j] = value(j);
    for (int lo = (leaves_ + first) / 2, hi = (leaves_ + last) / 2; hi >= 1; lo /= 2, hi /= 2) {
      for (int i = lo; i <= hi; ++i) merge(i);
    }
  }

 private:
  void merge(int i) {
    low_[i] = std::min(low_[2 * i], low_[2 * i + 1]);
    high_[i] = std::max(high_[2 * i], high_[2 * i + 1]);
  }

  std::vector<double> const& sum_;
  int leaves_ = 1;
  std::vector<double> low_, high_;
  int anchor_ = 0;
  double mu_ = 0.0;
};

// The same program without rescanning every feasible start at every end. Only two kinds of
// starts need their level bounds: the smallest feasible start f, which decides feasibility (a
// segment that admits no level has no longer admissible extension, so f never decreases), and
// the starts f..h of the fewest segments, among which the last segment is chosen (the counts do
// not decrease along the positions, so they form a run from f). It keeps
//   - the exact bounds of the starts f..m (m <= h) of the run, met with each new end as the full
//     program meets them;
//   - the exact bounds of one tracked start t = m + 1, whose segment (t, e] holds the intervals
//     of every later start: a new end e adds the intervals (a, e], t <= a <= e, and only those
//     whose band passes the tracked bounds change them.
// Where the run's starts all fail, the tracked start is the smallest feasible one; where the
// tracked start fails too, the bounds at e of the starts e, e - 1, ... are computed afresh down
// to the first that fails, each as the bounds of the start above it met with the bands of its
// own intervals (k, b], k <= b <= e. A start of the run beyond m is judged from the tracked
// bounds, which contain its own: its mean inside them is its constrained level; otherwise it is
// costed exactly only when the residual sum of squares about its mean could still make it the
// cheapest. With `dyadic` a start has O(log n) intervals of one end; otherwise the trees of
// centred prefix sums bound the bands of whole blocks of intervals, and only the blocks that may
// pass the bounds are opened; there, while the feasible starts are few (kRescanned), they are all
// rescanned at every end as the full program does, which costs less than the searches. Maxima
// and minima of the same band values do not depend on the order they are taken in, so every
// bound, decision and cost is the full program's.
class SmuceTrackedProgram : public SmuceTables {
 public:
  SmuceTrackedProgram(double const* y, int n, double q, double sigma2, bool dyadic)
      : SmuceTables(y, n, q, sigma2, dyadic),
        lower_(n, -kInf),
        upper_(n, kInf),
        starts_(sum_, !dyadic),
        ends_(sum_, !dyadic) {
    for (double v : sum_) largest_sum_ = std::max(largest_sum_, std::fabs(v));
  }

  // Whether every band and cost stays far from overflow, so that no bound is NaN and every
  // position is reached with a finite cost; otherwise the full program runs.
  static bool applicable(double const* y, int n, double q, double sigma2) {
    double spread = 0.0;
    for (int i = 0; i < n; ++i) spread = std::max(spread, std::fabs(y[i] - y[0]));
    const double w1 =
        (std::sqrt(2.0 * (std::log(static_cast<double>(n)) + 1.0)) + q) * std::sqrt(sigma2);
    const double reach = 2.0 * spread + w1;
    return is_finite(reach) && reach < 1e100 && reach * reach * n / sigma2 < 1e290;
  }

  void run() {
    for (int e = 0; e < n_; ++e) {
      if (rescanning_) {
        rescan(e);
      } else {
        track(e);
        meet_run(e);
        locate(e);
      }
      poll_interrupt(static_cast<unsigned long long>(h_ - f_ + m_ - f_) + kStepShare);
      choose(e);
      if (rescanning_ && e + 1 - f_ > kRescanned) stop_rescanning(e);
    }
  }

 private:
  static constexpr unsigned long long kStepShare = 64;  // a search over the tree of blocks
  static constexpr int kDirectEnds = 32;  // fewer ends are met one by one, without the tree
  // Without `dyadic` a feasible stretch of up to this many starts is rescanned at every end as
  // the full program does, which is cheaper there than a search of the tree of blocks.
  static constexpr int kRescanned = 512;
  // relative allowance of the block bounds for the rounding of the bands and the centred sums
  static constexpr double kRounding = 1e-12;

  // The tracked start's bounds met with the intervals (a, e], t <= a <= e.
  void track(int e) {
    const double s_end = sum_[e + 1];
    if (t_ == e) {
      band(e, e, s_end, t_lower_, t_upper_);
      tree_start_ = -1;
      return;
    }
    if (dyadic_) {
      for (long long p = 1; p <= e + 1 - t_; p *= 2) {
        meet(static_cast<int>(e + 1 - p), e, t_lower_, t_upper_);
      }
      return;
    }
    const int span = e + 1 - t_;
    if (tree_start_ != t_ || span >= 2 * tree_span_) {
      // recentred on the tracked segment's mean each time it doubles, so that the centred sums
      // stay flat however the level drifts
      tree_start_ = t_;
      tree_span_ = span;
      starts_.centre(t_, (s_end - sum_[t_]) / span);
      starts_.set_range(t_, e);
    } else {
      starts_.set(e);
    }
    search_starts(1, 0, starts_.leaves() - 1, e);
  }

  // Meets lo, hi with the band of (a, b].
  void meet(int a, int b, double& lo, double& hi) const {
    double l, u;
    band(a, b, sum_[b + 1], l, u);
    lo = std::max(lo, l);
    hi = std::min(hi, u);
  }

  // Allowance of a block bound of intervals of at least l1 observations, reaching `span`
  // positions from the centring anchor.
  double allowance(int l1, int span, double mu, double lo, double hi) const {
    return kRounding * ((2.0 * largest_sum_ + span * std::fabs(mu)) / l1 + width_[l1] +
                        std::fabs(mu) + std::fabs(lo) + std::fabs(hi));
  }

  // Whether the bands of every interval of l1..l2 observations whose mean lies in
  // mu + [d_low, d_high] / len pass lo and hi: the band's lower end mean - W[len] is at most
  //   mu + d_high / l1 - W[l2] (d_high >= 0), mu + d_high / l2 - W[l2] (d_high < 0),
  // as W decreases with the length, and the upper end mirrors it.
  bool block_passes(int l1, int l2, double mu, double d_low, double d_high, double lo, double hi,
                    double slack) const {
    const double lower_end = mu + (d_high >= 0.0 ? d_high / l1 : d_high / l2) - width_[l2];
    const double upper_end = mu + (d_low <= 0.0 ? d_low / l1 : d_low / l2) + width_[l2];
    return lower_end + slack <= lo && upper_end - slack >= hi;
  }

  // Meets the tracked bounds with the bands of (a, e] for the starts a of the node (those in
  // t..e), opening it only where its bound may pass them.
  void search_starts(int node, int node_lo, int node_hi, int e) {
    if (node_hi < t_ || node_lo > e) return;
    if (node_lo >= t_ && node_hi <= e) {
      const int l1 = e + 1 - node_hi, l2 = e + 1 - node_lo;
      const double c_end = starts_.value(e + 1);
      const double slack = allowance(l1, e + 1 - t_, starts_.mu(), t_lower_, t_upper_);
      if (block_passes(l1, l2, starts_.mu(), c_end - starts_.high(node), c_end - starts_.low(node),
                       t_lower_, t_upper_, slack)) {
        return;
      }
      if (node_lo == node_hi) {
        meet(node_lo, e, t_lower_, t_upper_);
        return;
      }
    }
    const int mid = node_lo + (node_hi - node_lo) / 2;
    search_starts(2 * node, node_lo, mid, e);
    search_starts(2 * node + 1, mid + 1, node_hi, e);
  }

  // Meets lo, hi with the bands of (k, b] for the ends b of the node (leaf j = b + 1, those in
  // k + 1..e + 1), opening it only where its bound may pass them.
  void search_ends(int node, int node_lo, int node_hi, int k, int e, double& lo, double& hi) {
    if (node_hi < k + 1 || node_lo > e + 1) return;
    if (node_lo >= k + 1 && node_hi <= e + 1) {
      const int l1 = node_lo - k, l2 = node_hi - k;
      const double c_start = ends_.value(k);
      const double slack = allowance(l1, e + 1 - k, ends_.mu(), lo, hi);
      if (block_passes(l1, l2, ends_.mu(), ends_.low(node) - c_start, ends_.high(node) - c_start,
                       lo, hi, slack)) {
        return;
      }
      if (node_lo == node_hi) {
        meet(k, node_lo - 1, lo, hi);
        return;
      }
    }
    const int mid = node_lo + (node_hi - node_lo) / 2;
    search_ends(2 * node, node_lo, mid, k, e, lo, hi);
    search_ends(2 * node + 1, mid + 1, node_hi, k, e, lo, hi);
  }

  // The run's bounds met with the intervals (a, e], k <= a <= e, from m down to f, the tracked
  // bounds standing for the starts above m.
  void meet_run(int e) {
    const double s_end = sum_[e + 1];
    double lo_run = t_lower_, hi_run = t_upper_;
    for (int k = m_; k >= f_; --k) {
      double lo, hi;
      constraint(k, e, s_end, lo, hi);
      lo_run = std::max(lo_run, std::max(lo, lower_[k]));
      hi_run = std::min(hi_run, std::min(hi, upper_[k]));
      lower_[k] = lo_run;
      upper_[k] = hi_run;
    }
  }

  // The smallest feasible start at e and the run of starts with its count.
  void locate(int e) {
    if (t_lower_ > t_upper_) {
      restart(e);
      return;
    }
    while (f_ <= m_ && lower_[f_] > upper_[f_]) ++f_;
    if (f_ > m_) {
      // the tracked start is the smallest feasible one, its run not kept
      f_ = t_;
      m_ = t_ - 1;
    }
    if (f_ > h_) find_run_end(e);
  }

  // The last start h >= f with the count of f, among the positions up to e.
  void find_run_end(int e) {
    h_ = f_;
    while (h_ + 1 <= e && count_[h_ + 1] == count_[f_]) ++h_;
  }

  // The tracked start failed: the bounds afresh from e down to the first failing start (or to
  // the start after the tracked one), the smallest feasible start above it, and its run kept.
  void restart(int e) {
    if (fresh_down_to(t_ + 1, e, true)) {
      f_ = t_ + 1;
      lower_[t_] = t_lower_;
      upper_[t_] = t_upper_;
    } else {
      f_ = fresh_low_ + 1;
    }
    find_run_end(e);
    // short feasible stretches are rescanned, which then reads the failing start's bounds too
    const bool rescan_next = !dyadic_ && e + 1 - f_ <= kRescanned / 2;
    for (int k = std::max(fresh_low_, f_ - 1); k <= (rescan_next ? e : h_); ++k) {
      lower_[k] = fresh_lower_[e - k];
      upper_[k] = fresh_upper_[e - k];
    }
    if (rescan_next) {
      rescanning_ = true;
      m_ = e;
      return;
    }
    m_ = h_;
    t_ = h_ + 1;
    if (t_ <= e) {
      t_lower_ = fresh_lower_[e - t_];
      t_upper_ = fresh_upper_[e - t_];
    }
    tree_start_ = -1;
  }

  // The full program's scan at e, in place (it never goes below the start that failed at e - 1,
  // whose crossed bounds are kept): the run is all of f..e.
  void rescan(int e) {
    f_ = scan_starts(e, lower_.data(), upper_.data(), lower_.data(), upper_.data());
    m_ = e;
    if (f_ > h_) find_run_end(e);
  }

  // Leaves the rescan once its stretch grows long: the run f..h keeps its bounds, the start
  // after it is tracked.
  void stop_rescanning(int e) {
    rescanning_ = false;
    m_ = h_;
    t_ = h_ + 1;
    if (t_ <= e) {
      t_lower_ = lower_[t_];
      t_upper_ = upper_[t_];
    }
    tree_start_ = -1;
  }

  // Extends the fresh bounds at e down to the start `lowest`: the bounds of k are those of
  // k + 1 met with the bands of (k, b], k <= b <= e. With `stop_at_failure` it stops at the
  // first start whose bounds cross and returns false.
  bool fresh_down_to(int lowest, int e, bool stop_at_failure) {
    if (fresh_end_ != e) {
      fresh_end_ = e;
      fresh_low_ = e + 1;
      fresh_lower_.clear();
      fresh_upper_.clear();
      if (!dyadic_) {
        const int from = std::min(t_, e);
        ends_.centre(e + 1, (sum_[e + 1] - sum_[from]) / (e + 1 - from));
      }
    }
    while (fresh_low_ > lowest) {
      const int k = fresh_low_ - 1;
      double lo = k == e ? -kInf : fresh_lower_.back();
      double hi = k == e ? kInf : fresh_upper_.back();
      if (dyadic_) {
        for (long long p = 1; p <= e + 1 - k; p *= 2) meet(k, static_cast<int>(k + p - 1), lo, hi);
      } else {
        ends_.set(k + 1);  // every end's leaf, as the later starts' blocks read it
        if (e - k < kDirectEnds) {
          for (int b = k; b <= e; ++b) meet(k, b, lo, hi);
        } else {
          search_ends(1, 0, ends_.leaves() - 1, k, e, lo, hi);
        }
      }
      poll_interrupt(kStepShare);
      fresh_lower_.push_back(lo);
      fresh_upper_.push_back(hi);
      fresh_low_ = k;
      if (stop_at_failure && lo > hi) return false;
    }
    return true;
  }

  // A lower bound of the cost of (k, e] at any level: the residual sum of squares about the
  // segment mean, Q - S^2 / len, less the rounding of the program's own evaluation at a level
  // within W[len] of the mean.
  double least_cost(int k, int e) const {
    const int len = e - k + 1;
    const double s = sum_[e + 1] - sum_[k];
    const double q = square_[e + 1] - square_[k];
    const double mean = s / len;
    const double reach = std::fabs(mean) + width_[len];
    const double rounding =
        kRounding * (std::fabs(q) + 2.0 * std::fabs(s) * reach + len * reach * reach);
    const double rss = std::max(0.0, q - s * mean - rounding);
    return (rss / sigma2_ + cost_[k]) * (1.0 - kRounding);
  }

  // The last segment among the run f..h: every start's count is that of f, so the cheapest
  // wins, the smallest start on ties.
  void choose(int e) {
    int best = -1;
    double best_cost = kInf;
    auto consider = [&](int k, double c) {
      if (best < 0 || c < best_cost || (c == best_cost && k < best)) {
        best = k;
        best_cost = c;
      }
    };
    pending_.clear();
    for (int k = f_; k <= h_; ++k) {
      if (k <= m_) {
        consider(k, segment_cost(k, e, lower_[k], upper_[k]));
        continue;
      }
      // the tracked bounds contain the bounds of (k, e]
      const double mean = (sum_[e + 1] - sum_[k]) / (e - k + 1);
      if (k == t_ || (t_lower_ <= mean && mean <= t_upper_)) {
        consider(k, segment_cost(k, e, t_lower_, t_upper_));
      } else {
        pending_.push_back({least_cost(k, e), k});
      }
    }
    std::sort(pending_.begin(), pending_.end());
    for (auto const& pk : pending_) {
      if (best >= 0 && pk.first > best_cost) break;
      const int k = pk.second;
      fresh_down_to(k, e, false);
      consider(k, segment_cost(k, e, fresh_lower_[e - k], fresh_upper_[e - k]));
    }
    offer(best, e, best_cost);
  }

  int f_ = 0;                   // smallest feasible start
  int m_ = -1;                  // the run's starts f..m keep their bounds
  int h_ = -1;                  // last start with the count of f
  int t_ = 0;                   // tracked start, m + 1
  bool rescanning_ = !dyadic_;  // every feasible start's bounds kept, as the full program does
  double t_lower_ = -kInf, t_upper_ = kInf;
  std::vector<double> lower_, upper_;  // bounds of the starts f..m

  double largest_sum_ = 0.0;
  CentredTree starts_;  // over the tracked segment's starts
  int tree_start_ = -1, tree_span_ = 0;
  CentredTree ends_;  // over the ends of the fresh bounds' intervals

  // bounds at fresh_end_ of the starts fresh_end_ down to fresh_low_, by fresh_end_ - k
  int fresh_low_ = -1, fresh_end_ = -1;
  std::vector<double> fresh_lower_, fresh_upper_;
  std::vector<std::pair<double, int>> pending_;
};

// Checks the arguments, runs the program over y (the tracked one where it applies and no minimum
// length is asked for, unless `literal`) and returns what `read` takes from its tables.
template <class Read>
auto checked_run(double const* y, std::size_t n, double q, double sigma2, bool dyadic,
                 std::size_t min_length, bool literal, Read read) {
  if (n < 1) fail("y must contain at least one observation");
  // positions are int, as the segment ends reach R as an integer vector
  if (n > static_cast<std::size_t>(INT_MAX) - 1) {
    fail("y must contain at most " + std::to_string(INT_MAX - 1) + " observations");
  }
  if (!is_finite(q) || q < 0.0) fail("q must be finite and nonnegative");
  if (!is_finite(sigma2) || !(sigma2 > 0.0)) fail("sigma2 must be finite and positive");
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_finite(y[i])) fail("y must contain only finite values");
  }
  const int size = static_cast<int>(n);
  if (!literal && min_length <= 1 && SmuceTrackedProgram::applicable(y, size, q, sigma2)) {
    SmuceTrackedProgram program(y, size, q, sigma2, dyadic);
    program.run();
    return read(static_cast<SmuceTables const&>(program));
  }
  SmuceProgram program(y, size, q, sigma2, dyadic);
  // a series shorter than the minimum length stays one segment
  program.run(static_cast<int>(std::min(min_length, n)));
  return read(static_cast<SmuceTables const&>(program));
}

}  // namespace

std::vector<int> smuce_segmentation(double const* y, std::size_t n, double q, double sigma2,
                                    bool dyadic, std::size_t min_length, bool literal) {
  return checked_run(y, n, q, sigma2, dyadic, min_length, literal, [&](SmuceTables const& p) {
    // without a minimum length every single observation admits a level, so an end is always
    // reached
    if (min_length > 1 && p.counts()[n] > static_cast<int>(n)) {
      fail("no segmentation into segments of at least min_length observations is admissible");
    }
    return p.ends();
  });
}

std::vector<int> smuce_prefix_counts(double const* y, std::size_t n, double q, double sigma2,
                                     bool dyadic, std::size_t min_length, bool literal) {
  return checked_run(y, n, q, sigma2, dyadic, min_length, literal,
                     [](SmuceTables const& p) { return p.counts(); });
}

double smuce_one_segment_q(double const* y, std::size_t n, double sigma2, bool dyadic) {
  if (n == 0 || !is_finite(sigma2) || !(sigma2 > 0.0)) fail("invalid arguments");
  if (!all_finite(y, y + n)) fail("y must contain only finite values");
  // centred on y[0] as the segmentation is, so the window means are of the same rounding
  std::vector<double> sum(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) sum[i + 1] = sum[i] + (y[i] - y[0]);
  // per length: the scale sqrt(len / sigma2), the offset sqrt(2 (ln(n / len) + 1)) and the
  // extreme window means; the statistic is max(scale (hi - mu), scale (mu - lo)) - offset
  std::vector<double> scale, offset, hi, lo;
  const double dn = static_cast<double>(n);
  for (std::size_t len = 1; len <= n; len = dyadic ? 2 * len : len + 1) {
    poll_interrupt(n - len + 1);
    double top = -kInf, bottom = kInf;
    const double dl = static_cast<double>(len);
    for (std::size_t i = 0; i + len <= n; ++i) {
      const double mean = (sum[i + len] - sum[i]) / dl;
      top = std::max(top, mean);
      bottom = std::min(bottom, mean);
    }
    scale.push_back(std::sqrt(dl / sigma2));
    offset.push_back(std::sqrt(2.0 * (std::log(dn / dl) + 1.0)));
    hi.push_back(top);
    lo.push_back(bottom);
  }
  // the statistic is convex in mu: falling(mu) = max (scale (hi - mu) - offset) decreases,
  // rising(mu) = max (scale (mu - lo) - offset) increases, and the least of their maximum lies
  // where they cross, found by bisection between the least and the largest mean of one value
  auto falling = [&](double mu) {
    double v = -kInf;
    for (std::size_t k = 0; k < scale.size(); ++k)
      v = std::max(v, scale[k] * (hi[k] - mu) - offset[k]);
    return v;
  };
  auto rising = [&](double mu) {
    double v = -kInf;
    for (std::size_t k = 0; k < scale.size(); ++k)
      v = std::max(v, scale[k] * (mu - lo[k]) - offset[k]);
    return v;
  };
  double a = lo[0], b = hi[0];
  for (int it = 0; it < 200; ++it) {
    const double mid = a + (b - a) / 2.0;
    if (!(mid > a && mid < b)) break;
    if (falling(mid) > rising(mid)) {
      a = mid;
    } else {
      b = mid;
    }
  }
  return std::min(std::max(falling(a), rising(a)), std::max(falling(b), rising(b)));
}

}  // namespace qtm_detail
