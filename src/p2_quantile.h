#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Streaming estimate of the p-quantile by the P-squared method: five markers at the minimum, the
// p/2-, p- and (1+p)/2-quantiles and the maximum, whose heights follow piecewise-parabolic
// predictions as the observations arrive. Constant memory and time per observation.
class P2Quantile {
 public:
  double p;
  std::int32_t positions[5] = {0, 0, 0, 0, 0};  // actual marker ranks n_0..n_4, 0-based
  double desired[5] = {0, 0, 0, 0, 0};          // desired ranks n'_0..n'_4
  double increments[5] = {0, 0, 0, 0, 0};       // growth of the desired ranks per observation
  double heights[5] = {0, 0, 0, 0, 0};  // marker heights; the raw observations before the fifth
  std::int32_t count = 0;

  explicit P2Quantile(double p) : p(p) {}

  void add(double x) {
    if (count < 5) {
      heights[count++] = x;
      if (count == 5) start_markers();
      return;
    }
    // cell k of x: markers k..4 lie above it; a new extreme replaces q_0 or q_4
    double* q = heights;
    int k;
    if (x < q[0]) {
      q[0] = x;
      k = 1;
    } else if (x < q[1]) {
      k = 1;
    } else if (x < q[2]) {
      k = 2;
    } else if (x < q[3]) {
      k = 3;
    } else {
      k = 4;
      if (!(q[4] > x)) q[4] = x;
    }
    for (int i = k; i < 5; ++i) ++positions[i];
    for (int i = 0; i < 5; ++i) desired[i] += increments[i];
    for (int i = 1; i <= 3; ++i) adjust(i);
    ++count;
  }

  // Exact order statistic of the stored observations up to five, the middle marker after that.
  double estimate() const {
    if (count == 0) return std::numeric_limits<double>::quiet_NaN();
    if (count > 5) return heights[2];
    double sorted[5];
    std::copy(heights, heights + count, sorted);
    insertion_sort(sorted, count);
    // the rank nearest to (count - 1) p, halves rounded away from zero
    long j = static_cast<long>(std::round((count - 1) * p));
    j = std::clamp<long>(j, 0, count - 1);
    return sorted[j];
  }

 private:
  static void insertion_sort(double* v, int n) {
    for (int i = 1; i < n; ++i) {
      const double x = v[i];
      int j = i;
      for (; j > 0 && v[j - 1] > x; --j) v[j] = v[j - 1];
      v[j] = x;
    }
  }

  void start_markers() {
    insertion_sort(heights, 5);
    for (int i = 0; i < 5; ++i) positions[i] = i;
    const double d[5] = {0.0, 2.0 * p, 4.0 * p, 2.0 + 2.0 * p, 4.0};
    const double inc[5] = {0.0, p / 2.0, p, (1.0 + p) / 2.0, 1.0};
    std::copy(d, d + 5, desired);
    std::copy(inc, inc + 5, increments);
  }

  // Moves middle marker i one rank towards its desired rank when it lags by at least one and the
  // neighbour in that direction is more than one rank away.
  void adjust(int i) {
    const double d = desired[i] - positions[i];
    int s;
    if (d >= 1.0 && positions[i + 1] - positions[i] > 1) {
      s = 1;
    } else if (d <= -1.0 && positions[i - 1] - positions[i] < -1) {
      s = -1;
    } else {
      return;
    }
    const double* q = heights;
    const std::int32_t* n = positions;
    const double sd = s;
    // parabolic prediction through the neighbouring markers:
    // q_i + s/(n_{i+1}-n_{i-1}) [(n_i-n_{i-1}+s)(q_{i+1}-q_i)/(n_{i+1}-n_i)
    //                          + (n_{i+1}-n_i-s)(q_i-q_{i-1})/(n_i-n_{i-1})]
    const double a = static_cast<double>(n[i] - n[i - 1] + s) * (q[i + 1] - q[i]) /
                     static_cast<double>(n[i + 1] - n[i]);
    const double b = static_cast<double>(n[i + 1] - n[i] - s) * (q[i] - q[i - 1]) /
                     static_cast<double>(n[i] - n[i - 1]);
    double next = (a + b) * (sd / static_cast<double>(n[i + 1] - n[i - 1])) + q[i];
    // the parabola must keep the heights ordered; otherwise step linearly towards the neighbour
    if (!(q[i - 1] < next && next < q[i + 1])) {
      next = (q[i + s] - q[i]) * sd / static_cast<double>(n[i + s] - n[i]) + q[i];
    }
    heights[i] = next;
    positions[i] += s;
  }
};
