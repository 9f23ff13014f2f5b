#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "finite.h"
#include "interrupt.h"
#include "path_hulls.h"
#include "qtm_dynamic_program.h"
#include "qtm_pruned_driver.h"
#include "rounding.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean_variants.h"
#include "series_view.h"

// The pruned program (on the driver of qtm_pruned_driver.h, rule "both") of the moving-sum test
// GaussianMeanMosumSqrt. A segment of N observations has the bandwidth w = max(floor(sqrt N), 2)
// and passes when
//   max_i V_i^2 - c(N / w)^2 <= gamma,  V_i = (A_i - B_i) / sqrt(2 w sigma2),
// A_i and B_i the sums of the w observations after and before i, over the windows
// (i - w, i + w] inside the segment. A window's value does not depend on the segment that holds
// it, so it is computed once, when its last observation arrives, from the series' prefix sums,
// and kept only when |V| exceeds the root of the least threshold of the lengths with its
// bandwidth, less the rounding allowance: a window below it passes every segment of those
// lengths that holds it. At an endpoint t the starts of one bandwidth (lengths w^2 ..
// (w + 1)^2 - 1) pass together when no kept window of that bandwidth lies in the longest of their
// segments; otherwise each is judged, newest first, from the largest kept window of its segment,
// and by the test itself when that lies within the allowance of its threshold. A step costs one
// window per bandwidth up to half the live range, and one check per bandwidth of the live
// starts: O(sqrt N) for a live range of N.
//
// Rounding: the test sums its windows with running sums from the segment's start, each within
// N u sum |x| <= N^2 u max|x| of the exact sum, and this program from prefix sums within e (the
// prefix sums' error) and a few roundings of values up to n max|x|, so the two differences
// A - B lie within 4 e + 8 u max|x| (N^2 + 2 N + n) of each other; the divisions, square roots
// and the comparison v - c^2 <= gamma round relatively.

namespace qtm_detail {

class PrunedMosumSqrtProgram : public PrunedDriver<PrunedMosumSqrtProgram, GaussianMeanMosumSqrt> {
  using Driver = PrunedDriver<PrunedMosumSqrtProgram, GaussianMeanMosumSqrt>;
  friend Driver;

 public:
  // `allowance` scales the rounding allowance; values above 1 only move decisions to the test
  // itself (the unit tests use it to exercise that stage).
  PrunedMosumSqrtProgram(std::vector<double> const& x, double gamma, SegmentCost const& cost,
                         double sigma2, double allowance = 1.0)
      : Driver(x, gamma, QtmRule::kBoth, cost),
        sums_(x, false),
        view_(x),
        sigma2_(sigma2),
        allowance_(allowance) {
    for (double v : x) x_max_ = std::max(x_max_, std::fabs(v));
    build_widths();
  }

  // Whether the pruned program applies: finite gamma, a finite positive variance whose inverse
  // is finite too, and sums far from overflow so that the allowances are meaningful.
  static bool applicable(std::vector<double> const& x, double gamma, double sigma2) {
    if (!is_finite(gamma) || !(sigma2 > 0.0) || !is_finite(sigma2) || !(1.0 / sigma2 < 1e200))
      return false;
    long double q = 0.0L;
    for (double v : x) {
      if (!is_finite(v)) return false;
      q += static_cast<long double>(v) * v;
    }
    const long double n = static_cast<long double>(x.size());
    return q * n * n * n / sigma2 < 1e270L;
  }

 private:
  using Test = GaussianMeanMosumSqrt;

  // The windows of one bandwidth kept so far (ordered by their centre i), from `front` on.
  struct Kept {
    std::vector<unsigned long long> centre;
    std::vector<double> value;  // |V| as this program computes it
    std::size_t front = 0;
  };

  // What a bandwidth's checks need: the lengths that use it, the root its kept windows exceed
  // (none kept when `hopeless`: every start of those lengths is judged by the test), and the
  // allowance of |V|.
  struct Width {
    unsigned long long shortest = 0, longest = 0;
    double root = 0.0;
    double error = 0.0;
    double scale = 0.0;  // sqrt(2 w sigma2)
    bool hopeless = false;
  };

  double critical_square(unsigned long long n) const {
    const double dn = static_cast<double>(n);
    const double c =
        Test::critical_value(dn / static_cast<double>(Test::width(n)), Test::kDefaultAlpha);
    return c * c;
  }

  // The allowance of |V| for segments of up to `longest` observations with bandwidth w.
  double value_error(unsigned long long w, unsigned long long longest, double size) const {
    const double n = static_cast<double>(this->n_);
    const double m = static_cast<double>(longest);
    const double diff = 4.0 * sums_.sum_error() +
                        8.0 * kUnit * x_max_ * (m * m + 2.0 * m + n) * (1.0 + kBoundSlack);
    const double scale = std::sqrt(2.0 * static_cast<double>(w) * sigma2_);
    return allowance_ * (diff / scale * (1.0 + 16.0 * kUnit) + 16.0 * kUnit * (size + 1.0));
  }

  // The slack of the test's own comparison v - c^2 <= gamma, relative to its terms.
  double compare_slack(double v, double cc) const {
    return allowance_ * 16.0 * kUnit * (std::fabs(v) + std::fabs(cc) + std::fabs(this->gamma_));
  }

  void build_widths() {
    const unsigned long long n = this->n_;
    const unsigned long long top = n >= 4 ? Test::width(n) : 2;
    widths_.assign(top + 1, Width{});
    kept_.assign(top + 1, Kept{});
    for (unsigned long long w = 2; w <= top; ++w) {
      Width& wd = widths_[w];
      wd.shortest = w == 2 ? 4 : w * w;
      wd.longest = std::min(n, (w + 1) * (w + 1) - 1);
      double least = std::numeric_limits<double>::infinity(), largest = 0.0;
      for (unsigned long long len = wd.shortest; len <= wd.longest; ++len) {
        poll_interrupt(kFocusWork);
        const double cc = critical_square(len);
        least = std::min(least, this->gamma_ + cc);
        largest = std::max(largest, std::fabs(cc));
      }
      const double threshold = least - compare_slack(least, largest);
      const double nominal = threshold > 0.0 ? std::sqrt(threshold) : 0.0;
      wd.error = value_error(w, wd.longest, nominal);
      wd.root = nominal * (1.0 - 4.0 * kUnit) - wd.error;
      wd.hopeless = !(threshold > 0.0 && wd.root > 0.0);
      wd.scale = std::sqrt(2.0 * static_cast<double>(w) * sigma2_);
    }
  }

  // |A - B| of the window (i - w, i + w] from the prefix sums.
  double window_difference(unsigned long long i, unsigned long long w) const {
    return std::fabs(sums_.sum(i, i + w) - sums_.sum(i - w, i));
  }

  // The windows whose last observation is t, for every bandwidth whose windows fit in the live
  // range lo..: a window that starts before lo belongs to no live segment, now or later.
  void begin_step(unsigned long long lo, unsigned long long t) {
    const unsigned long long top = std::min<unsigned long long>(widths_.size() - 1, (t - lo) / 2);
    poll_interrupt(top);
    for (unsigned long long w = 2; w <= top; ++w) {
      Kept& k = kept_[w];
      while (k.front < k.centre.size() && k.centre[k.front] < lo + w) ++k.front;
      if (k.front == k.centre.size() && k.front > 0) {
        k.centre.clear();
        k.value.clear();
        k.front = 0;
      }
      Width const& wd = widths_[w];
      if (wd.hopeless) continue;
      const double diff = window_difference(t - w, w);
      // the windows below the root (the division only rounds) are not kept
      if (diff * (1.0 - 4.0 * kUnit) > wd.root * wd.scale) {
        k.centre.push_back(t - w);
        k.value.push_back(diff / wd.scale);
      }
    }
  }

  // Judges the starts group_lo..a-1 at t, bandwidth by bandwidth from the newest start.
  template <class IsLive, class OnFail>
  bool judge_group(unsigned, unsigned long long a, unsigned long long group_lo,
                   unsigned long long t, IsLive&, OnFail& on_fail) {
    const unsigned long long longest = t - group_lo;
    // segments of fewer than four observations hold no window; after the first bandwidth the
    // lengths take the next ones in turn
    unsigned long long len = std::max<unsigned long long>(t - a + 1, 4);
    for (unsigned long long w = Test::width(len); len <= longest; ++w) {
      const unsigned long long last = std::min(longest, widths_[w].longest);
      if (clears(w, t - last)) {
        ++this->stages_.groups;
      } else if (!judge_starts(w, t - len, t - last, t, on_fail)) {
        return false;
      }
      len = last + 1;
    }
    return true;
  }

  // Whether no kept window of bandwidth w lies in (lo, t].
  bool clears(unsigned long long w, unsigned long long lo) const {
    if (widths_[w].hopeless) return false;
    Kept const& k = kept_[w];
    return k.front == k.centre.size() || k.centre.back() < lo + w;
  }

  // The starts newest..oldest of bandwidth w at t, newest first, each from the largest kept
  // window of its segment; false when `on_fail` stops the judgement.
  template <class OnFail>
  bool judge_starts(unsigned long long w, unsigned long long newest, unsigned long long oldest,
                    unsigned long long t, OnFail& on_fail) {
    Kept const& k = kept_[w];
    std::size_t next = k.centre.size();  // the kept windows from `next` on lie in (s, t]
    double largest = -1.0;
    for (unsigned long long s = newest + 1; s-- > oldest;) {
      while (next > k.front && k.centre[next - 1] >= s + w)
        largest = std::max(largest, k.value[--next]);
      if (!judge(s, t, w, largest) && on_fail(s)) return false;
    }
    return true;
  }

  // The verdict on (s, t] of bandwidth w whose largest kept window has |V| = `largest` (-1: none
  // kept).
  bool judge(unsigned long long s, unsigned long long t, unsigned long long w, double largest) {
    Width const& wd = widths_[w];
    if (!wd.hopeless) {
      if (largest < 0.0) {
        ++this->stages_.bands;
        return true;
      }
      const double cc = critical_square(t - s);
      const double high = (largest + wd.error) * (1.0 + 4.0 * kUnit);
      const double low = std::max(0.0, largest - wd.error) * (1.0 - 4.0 * kUnit);
      if (high * high + compare_slack(high * high, cc) <= this->gamma_ + cc) {
        ++this->stages_.exact;
        return true;
      }
      if (low * low - compare_slack(high * high, cc) > this->gamma_ + cc) {
        ++this->stages_.exact;
        return false;
      }
    }
    ++this->stages_.literal;
    return literal_passes(s, t);
  }

  bool literal_passes(unsigned long long s, unsigned long long t) const {
    poll_interrupt((t - s) * kFocusWork);  // the feed and the scan of the test
    Test test(view_, s, sigma2_);
    for (unsigned long long k = s; k < t; ++k) test.update(view_[k]);
    return test.passes(this->gamma_);
  }

  PathSums sums_;
  SeriesView view_;
  double sigma2_;
  double allowance_;
  double x_max_ = 0.0;
  std::vector<Width> widths_;  // by bandwidth
  std::vector<Kept> kept_;     // by bandwidth
};

}  // namespace qtm_detail
