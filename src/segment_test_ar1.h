#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "focus_ar1.h"
#include "segment_test_base.h"
#include "series_view.h"

namespace qtm_detail {

// Tests for one change of the mean inside a segment with AR(1) noise of known autocorrelation
// rho, on the residuals r_i = x_(i+1) - rho x_i. Transition index i: observations 1..i have mean
// u and observations i+1.. mean v, so residuals 1..i-1 have mean phi u, residual i mean v - rho u
// and residuals i+1..m mean phi v, with phi = 1 - rho.

// Scans every transition exactly, reading the segment through the program's shared SeriesView:
// a candidate holds its start and length, and each evaluation recomputes the residuals and their
// running sums in order. With `profile` clear the statistic is (rss0 - rss1) / sigma2; with
// `profile` set the variance is profiled out: m log(rss0 / rss1).
class AR1ExactMeanChange final : public TestBase {
 public:
  using Series = qtm_detail::SeriesView;

  double rho;
  double sigma2;
  bool profile;
  Series const* series;
  unsigned long long start;
  unsigned long long count = 0;
  // caches refreshed by compute() when the data changed since the last refresh
  mutable double stat = 0.0;
  mutable double rss0 = 0.0;
  mutable double best_rss = 0.0;
  mutable long long best_tau = -1;
  mutable bool dirty = false;

  AR1ExactMeanChange(Series const& s, unsigned long long first, double rho, double sigma2,
                     bool profile)
      : rho(rho), sigma2(sigma2), profile(profile), series(&s), start(first) {}
  void update(double) override {
    ++count;
    dirty = true;
  }

  // Refreshes stat, rss0, best_rss and best_tau; O(m), and only when new data arrived.
  void compute() const;

  double statistic() const override {
    compute();
    return stat;
  }

 private:
  // residual i = 1..count-1 of the segment: x_(i+1) - rho x_i
  double residual(unsigned long long i) const {
    return (*series)[start + i] - rho * (*series)[start + i - 1];
  }
};

// The same statistic at a given sigma2, computed online by the pruned AR(1) FOCuS state; pruning
// may drop the best transition, so it never exceeds the exact statistic. Owns its state, which
// moves with it; assignment releases the state it replaces.
//
// Each observation only advances the state; the value is evaluated when asked (and kept in `out`
// until the next observation). For a finite gamma >= 0, `passes` asks the state whether the value
// stays within gamma sigma2, which is the default rule (statistic finite and not above gamma);
// the state's running bound on the gain answers most of these questions without evaluating every
// candidate.
class AR1FocusMeanChange final : public TestBase {
 public:
  double sigma2;
  unsigned long long count = 0;
  double rho;
  mutable double out = -1.0;  // value of the FOCuS state after the last observation
  std::unique_ptr<changepoint::AR1FocusState> state;  // null until the first observation
  mutable bool stale = false;                         // `out` predates the last observation

  AR1FocusMeanChange(double rho, double sigma2) : sigma2(sigma2), rho(rho) {}

  void update(double x) override {
    ++count;
    changepoint::advance_ar1_focus_state(x, rho, state);
    stale = true;
  }

  double statistic() const override {
    if (count <= 3) return 0.0;
    if (stale) {
      out = changepoint::ar1_focus_value(state.get());
      stale = false;
    }
    const double s = out / sigma2;
    return s > 0.0 ? s : 0.0;  // a NaN quotient gives 0 too
  }

  bool passes(double gamma) const override {
    if (count <= 3) return TestBase::passes(gamma);
    const double limit = gamma * sigma2;
    if (gamma >= 0.0 && qtm_detail::is_finite(limit) && sigma2 > 0.0) {
      return changepoint::ar1_focus_within(state.get(), limit);
    }
    return TestBase::passes(gamma);
  }
};

}  // namespace qtm_detail
