#include "smuce.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "failure.h"
#include "finite.h"
#include "interrupt.h"

namespace qtm_detail {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The dynamic program over segment ends e = 0..n-1 (position e + 1), with the level bounds of
// every feasible start at the previous (prev) and the current (cur) end.
class SmuceProgram {
 public:
  SmuceProgram(double const* y, int n, double q, double sigma2)
      : n_(n),
        sigma2_(sigma2),
        sum_(n + 1, 0.0),
        square_(n + 1, 0.0),
        width_(n + 1, 0.0),
        count_(n + 1, n + 1),  // n + 1: no admissible segmentation known yet
        cost_(n + 1, kInf),
        last_start_(n + 1, -1),
        lower_prev_(n, -kInf),
        lower_cur_(n, -kInf),
        upper_prev_(n, kInf),
        upper_cur_(n, kInf) {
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

  // The user may interrupt between ends; the work of one end is about the number of starts the
  // scan and the choice go through.
  // Segments shorter than min_length are never formed.
  void run(bool dyadic, int min_length) {
    min_length_ = min_length;
    for (int e = 0; e < n_; ++e) {
      const int first_feasible = dyadic ? scan_dyadic(e) : scan_all(e);
      poll_interrupt(static_cast<unsigned long long>(e - first_feasible) + 2);
      choose(e, first_feasible);
      lower_prev_.swap(lower_cur_);
      upper_prev_.swap(upper_cur_);
    }
  }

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

 private:
  // Band of the interval (a, e), mean +- W[len], with s_end = S[e + 1].
  void band(int a, int e, double s_end, double& lo, double& hi) const {
    const int len = e - a + 1;
    const double mean = (s_end - sum_[a]) / len;
    lo = mean - width_[len];
    hi = mean + width_[len];
  }

  // Bounds of every start k of the segments ending at e, from e downwards, and the smallest
  // feasible start. The levels of (k, e) must satisfy the bands of (k, e - 1) (bounded at the
  // previous end) and of every interval (a, e) with a >= k; once a segment admits no level, no
  // longer segment ending at e does either. The scan never goes below the start that failed at
  // the previous end, as its bounds are crossed, so it reads only bounds written there.
  int scan_all(int e) {
    const double s_end = sum_[e + 1];
    double lo_run = -kInf, hi_run = kInf;  // bounds of (k + 1, e)
    for (int k = e; k >= 0; --k) {
      double lo, hi;
      band(k, e, s_end, lo, hi);
      if (k < e) {
        lo = std::max(lo, lower_prev_[k]);
        hi = std::min(hi, upper_prev_[k]);
      }
      lo_run = std::max(lo_run, lo);
      hi_run = std::min(hi_run, hi);
      if (!store(k, lo_run, hi_run)) return k + 1;
    }
    return 0;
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
      const int len = e - k + 1;
      const double s = sum_[e + 1] - sum_[k];
      // the admissible level closest to the segment mean
      const double level = std::min(upper_cur_[k], std::max(lower_cur_[k], s / len));
      // residual sum of squares around that level: Q - 2 mu S + len mu^2
      double rss = square_[e + 1] - square_[k] - s * 2.0 * level + len * level * level;
      if (!(rss > 0.0)) rss = 0.0;
      const double c = rss / sigma2_ + cost_[k];
      if (m < count_[e + 1] || (m == count_[e + 1] && c < cost_[e + 1])) {
        count_[e + 1] = m;
        cost_[e + 1] = c;
        last_start_[e + 1] = k;
      }
    }
  }

  int n_;
  int min_length_ = 1;
  double sigma2_;
  std::vector<double> sum_, square_, width_;
  std::vector<int> count_;
  std::vector<double> cost_;
  std::vector<int> last_start_;
  std::vector<double> lower_prev_, lower_cur_, upper_prev_, upper_cur_;
};

}  // namespace

namespace {

// The program run over y after the checks of its arguments.
SmuceProgram checked_run(double const* y, std::size_t n, double q, double sigma2, bool dyadic,
                         std::size_t min_length) {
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
  SmuceProgram program(y, static_cast<int>(n), q, sigma2);
  // a series shorter than the minimum length stays one segment
  program.run(dyadic, static_cast<int>(std::min(min_length, n)));
  return program;
}

}  // namespace

std::vector<int> smuce_segmentation(double const* y, std::size_t n, double q, double sigma2,
                                    bool dyadic, std::size_t min_length) {
  const SmuceProgram program = checked_run(y, n, q, sigma2, dyadic, min_length);
  // without a minimum length every single observation admits a level, so an end is always reached
  if (min_length > 1 && program.counts()[n] > static_cast<int>(n)) {
    fail("no segmentation into segments of at least min_length observations is admissible");
  }
  return program.ends();
}

std::vector<int> smuce_prefix_counts(double const* y, std::size_t n, double q, double sigma2,
                                     bool dyadic, std::size_t min_length) {
  return checked_run(y, n, q, sigma2, dyadic, min_length).counts();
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
