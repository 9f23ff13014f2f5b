#include "segment_test_ar1.h"

#include <cmath>
#include <limits>

#include "interrupt.h"

namespace qtm_detail {

void AR1ExactMeanChange::compute() const {
  if (!dirty) return;
  const std::size_t m = count > 0 ? count - 1 : 0;  // residuals
  qtm_detail::poll_interrupt(2 * m + 1);            // two passes over the residuals below
  constexpr double kEps = std::numeric_limits<double>::epsilon();
  stat = 0.0;
  rss0 = 0.0;
  best_rss = 0.0;
  best_tau = -1;
  if (count > 3) {
    // S = S_m and Q = Q_m, the running sums of the residuals and their squares
    double s = 0.0, q = 0.0;
    for (std::size_t i = 1; i <= m; ++i) {
      const double r = residual(i);
      s = s + r;
      q = q + r * r;
    }
    const double phi = 1.0 - rho;
    const double phi2 = phi * phi;
    // one mean phi mu for every residual: rss0 = Q - S^2 / m
    const double r0 = q - s * s / static_cast<double>(m);
    rss0 = r0 > 0.0 ? r0 : 0.0;

    // normal equations of the two-mean fit: [h -rho; -rho l] (u, v) = (a, b), so the fit removes
    // (l a^2 + 2 rho a b + h b^2) / D from Q, with D = h l - rho^2
    // the loop meets transition i with cum_before = S_(i-1), summed in the same order as S
    double best = std::numeric_limits<double>::infinity();
    long long best_i = -1;
    double cum_before = 0.0 + residual(1);  // S_1, signed zero as in the sum S
    for (std::size_t i = 2; i + 1 <= m; ++i) {
      const double r_i = residual(i);
      const double cum_i = cum_before + r_i;
      const double h = static_cast<double>(i - 1) * phi2 + rho * rho;
      const double l = static_cast<double>(m - i) * phi2 + 1.0;
      const double d = h * l - rho * rho;
      const double cum_prev = cum_before;
      cum_before = cum_i;
      if (d <= kEps) continue;
      const double a = phi * cum_prev - rho * r_i;
      const double b = (s - cum_i) * phi + r_i;
      double rss = q - (l * a * a + 2.0 * rho * a * b + h * b * b) / d;
      if (!(rss > 0.0)) rss = 0.0;
      if (rss < best) {
        best = rss;
        best_i = static_cast<long long>(i);
      }
    }

    if (best_i >= 0) {
      best_tau = best_i;
      best_rss = best;
      if (!profile) {
        const double v = (rss0 - best_rss) / sigma2;
        stat = v > 0.0 ? v : 0.0;
      } else if (rss0 > 0.0) {
        if (best_rss <= kEps * rss0) {
          stat = std::numeric_limits<double>::infinity();
        } else if (best_rss > 0.0 && best_rss < rss0) {
          stat = static_cast<double>(m) * std::log(rss0 / best_rss);
        }
      }
    }
  }
  dirty = false;
}

}  // namespace qtm_detail
