#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qtm_detail {

// Streaming estimate of the p-quantile by the P-squared method: five markers at the minimum, the
// p/2-, p- and (1+p)/2-quantiles and the maximum, whose heights follow piecewise-parabolic
// predictions as the observations arrive. Constant memory and time per observation.
//
// `P2Markers` is the state of one estimator without its probability and count, which its owner
// passes in: two estimators over the same stream share them, and a candidate of the segmentation
// holds two. Of the ten ranks only the middle three are stored: the first marker's rank stays 0,
// the last's is the count less one, and so are their desired ranks (the desired ranks grow by
// 0, p/2, p, (1+p)/2 and 1 per observation, recomputed from p each time).
struct P2Markers {
  double heights[5] = {0, 0, 0, 0, 0};    // marker heights; the raw observations before the fifth
  double desired[3] = {0, 0, 0};          // desired ranks n'_1..n'_3
  std::int32_t positions[3] = {0, 0, 0};  // actual ranks n_1..n_3, 0-based

  // Adds x as observation number `count` + 1 (`count` observations came before it).
  void add(double x, double p, std::int32_t count) {
    if (count < 5) {
      heights[count] = x;
      if (count == 4) start(p);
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
    for (int i = k; i < 4; ++i) ++positions[i - 1];
    desired[0] += p / 2.0;
    desired[1] += p;
    desired[2] += (1.0 + p) / 2.0;
    // n_0 = 0 and n_4 = count (the last marker has just moved up with x)
    std::int32_t n[5] = {0, positions[0], positions[1], positions[2], count};
    for (int i = 1; i <= 3; ++i) adjust(i, n);
    std::copy(n + 1, n + 4, positions);
  }

  // Exact order statistic of the stored observations up to five, the middle marker after that.
  double estimate(double p, std::int32_t count) const {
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

  void start(double p) {
    insertion_sort(heights, 5);
    for (int i = 0; i < 3; ++i) positions[i] = i + 1;
    desired[0] = 2.0 * p;
    desired[1] = 4.0 * p;
    desired[2] = 2.0 + 2.0 * p;
  }

  // Moves middle marker i one rank towards its desired rank when it lags by at least one and the
  // neighbour in that direction is more than one rank away; n holds the five ranks.
  void adjust(int i, std::int32_t* n) {
    const double d = desired[i - 1] - n[i];
    int s;
    if (d >= 1.0 && n[i + 1] - n[i] > 1) {
      s = 1;
    } else if (d <= -1.0 && n[i - 1] - n[i] < -1) {
      s = -1;
    } else {
      return;
    }
    const double* q = heights;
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
    n[i] += s;
  }
};

// One estimator with its own probability and count.
class P2Quantile {
 public:
  explicit P2Quantile(double p) : p_(p) {}

  void add(double x) { markers_.add(x, p_, count_++); }
  double estimate() const { return markers_.estimate(p_, count_); }

  std::int32_t count() const { return count_; }
  double height(int i) const { return markers_.heights[i]; }
  // Ranks of the markers (0-based) and their desired ranks, once five observations have come.
  std::int32_t position(int i) const {
    return i == 0 ? 0 : i == 4 ? count_ - 1 : markers_.positions[i - 1];
  }
  double desired(int i) const {
    return i == 0 ? 0.0 : i == 4 ? count_ - 1.0 : markers_.desired[i - 1];
  }

 private:
  double p_;
  P2Markers markers_;
  std::int32_t count_ = 0;
};

}  // namespace qtm_detail
