#include "smuce.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "failure.h"
#include "finite.h"

namespace qtm_detail {

namespace {

// len - 1 and len share a set bit unless len is a power of two
bool is_power_of_two(int len) {
  return (len & (len - 1)) == 0;
}

template <bool Dyadic>
std::vector<int> smuce_run(double const* y, int n, double q, double sigma2) {
  const double inf = std::numeric_limits<double>::infinity();

  // prefix sums of the values centred on the first one, which keeps the sums small
  std::vector<double> sum(n + 1, 0.0), square(n + 1, 0.0);
  for (int i = 0; i < n; ++i) {
    const double d = y[i] - y[0];
    sum[i + 1] = sum[i] + d;
    square[i + 1] = square[i] + d * d;
  }
  // band half-width W[len] = (sqrt(2 (ln(n / len) + 1)) + q) sqrt(sigma2 / len)
  std::vector<double> width(n + 1, 0.0);
  for (int len = 1; len <= n; ++len) {
    width[len] = (std::sqrt(2.0 * (std::log(static_cast<double>(n) / len) + 1.0)) + q) *
                 std::sqrt(sigma2 / len);
  }

  std::vector<int> count(n + 1, n + 1);  // n + 1: no admissible segmentation known yet
  std::vector<double> cost(n + 1, inf);
  std::vector<int> last_start(n + 1, -1);
  count[0] = 0;
  cost[0] = 0.0;

  // bounds of the levels admissible for the segment starting at k and ending at the previous
  // (prev) or the current (cur) end
  std::vector<double> lower_prev(n, -inf), lower_cur(n, -inf);
  std::vector<double> upper_prev(n, inf), upper_cur(n, inf);

  for (int e = 0; e < n; ++e) {
    // The levels of (k, e) must satisfy the bands of (k, e - 1), of (k + 1, e) and its own. Once
    // a segment admits no level, no longer segment ending at e does either. The bounds of
    // (k + 1, e) are carried down the scan in lo_run and hi_run.
    int first_feasible = 0;
    double lo_run = -inf, hi_run = inf;
    for (int k = e; k >= 0; --k) {
      const int len = e - k + 1;
      double lo = -inf, hi = inf;
      if (!Dyadic || is_power_of_two(len)) {
        const double mean = (sum[e + 1] - sum[k]) / len;
        lo = mean - width[len];
        hi = mean + width[len];
      }
      if (k < e) {  // (k, e - 1) was bounded at the previous end
        lo = std::max(lo, lower_prev[k]);
        hi = std::min(hi, upper_prev[k]);
      }
      lo_run = std::max(lo_run, lo);
      hi_run = std::min(hi_run, hi);
      lower_cur[k] = lo_run;
      upper_cur[k] = hi_run;
      if (lo_run > hi_run) {
        first_feasible = k + 1;
        break;
      }
    }

    // the last segment (k, e) with the fewest segments, then the least cost; ties keep the
    // smallest start
    for (int k = first_feasible; k <= e; ++k) {
      if (count[k] > n || !is_finite(cost[k])) continue;
      const int m = count[k] + 1;
      if (m > count[e + 1]) continue;  // cannot be taken, whatever its cost
      const int len = e - k + 1;
      const double s = sum[e + 1] - sum[k];
      // the admissible level closest to the segment mean
      const double level = std::min(upper_cur[k], std::max(lower_cur[k], s / len));
      // residual sum of squares around that level: Q - 2 mu S + len mu^2
      double rss = square[e + 1] - square[k] - s * 2.0 * level + len * level * level;
      if (!(rss > 0.0)) rss = 0.0;
      const double c = rss / sigma2 + cost[k];
      if (m < count[e + 1] || (m == count[e + 1] && c < cost[e + 1])) {
        count[e + 1] = m;
        cost[e + 1] = c;
        last_start[e + 1] = k;
      }
    }

    lower_prev.swap(lower_cur);
    upper_prev.swap(upper_cur);
  }

  std::vector<int> ends;
  for (int p = n;;) {
    const int t = last_start[p];
    if (t < 0) fail("no valid partition");
    ends.push_back(p);
    if (t < 1) break;
    p = t;
  }
  std::reverse(ends.begin(), ends.end());
  return ends;
}

}  // namespace

std::vector<int> smuce_segmentation(double const* y, std::size_t n, double q, double sigma2,
                                    bool dyadic) {
  // positions are int, as the segment ends reach R as an integer vector
  if (n < 1 || n > static_cast<std::size_t>(INT_MAX) - 1 || !is_finite(q) || q < 0.0 ||
      !is_finite(sigma2) || !(sigma2 > 0.0)) {
    fail("invalid arguments");
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_finite(y[i])) fail("y must contain only finite values");
  }
  const int len = static_cast<int>(n);
  return dyadic ? smuce_run<true>(y, len, q, sigma2) : smuce_run<false>(y, len, q, sigma2);
}

}  // namespace qtm_detail
