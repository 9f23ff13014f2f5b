#pragma once

#include <vector>

// Online statistic for one change in the mean of a series with AR(1) noise of known
// autocorrelation rho, on the one-step residuals r_i = x_(i+1) - rho x_i (unit innovation
// variance). Candidate change positions tau (counted in residuals) live in four pruned lists; the
// statistic is the largest doubled log-likelihood ratio over the candidates that survive.
//
// Callers hold the state through an untyped handle: it starts null, is allocated by the first
// update and must be passed to destroy_ar1_focus_state exactly once.

namespace changepoint {

// Candidate tau: residuals 1..tau have mean phi u, residual tau+1 (the transition) mean v - rho u,
// residuals tau+2.. mean phi v, with phi = 1 - rho. Its log-likelihood
// Q(u, v) = -1/2 sum (s r_i - mean_i)^2 over the residuals seen so far (s the side's sign) is the
// quadratic -h u^2 / 2 - l v^2 / 2 + rho u v + a u + b v + q0 with
//   h = tau phi^2 + rho^2,  l = (n - tau - 1) phi^2 + 1,  q0 = -(sum of squared residuals) / 2,
//   a = phi S_tau - rho r_(tau+1),  b = r_(tau+1) + phi (S_n - S_(tau+1))
// (S the signed residual sums), so a candidate is known from tau and two prefix sums; q0 is common
// to every candidate and to the no-change fit, and cancels from the statistic.

// A candidate as one side keeps it, with the side's sign applied to the sums.
struct AR1FocusPiece {
  long long tau;
  double s_tau;      // signed residual sum up to tau
  double s_next;     // signed residual sum up to tau + 1
  double bound_num;  // pruning key as last computed, bound_num / bound_den (>= 0)
  double bound_den;
};

// A candidate held by at least one side, with the parts of its quadratic that do not change as
// residuals arrive. The maximum over (u, v) does not depend on the sign, so each candidate is
// evaluated once for all sides; the sums carry sign +1.
struct AR1FocusCandidate {
  long long tau;
  int holders;        // how many sides keep it
  double h;           // tau phi^2 + rho^2
  double a;           // phi S_tau - rho r_(tau+1)
  double transition;  // r_(tau+1)
  double s_next;      // S_(tau+1)
};

struct AR1FocusSide {
  std::vector<AR1FocusPiece> pieces;  // oldest first
};

// Sides in their fixed order: (rising, sign) = (set, +1), (clear, +1), (set, -1), (clear, -1).
struct AR1FocusState {
  double rho;
  double one_minus_rho;
  long long n_obs = 0;
  long long n_res = 0;
  double prev_x = 0.0;
  double sum_e = 0.0;
  double recent[3] = {0.0, 0.0, 0.0};  // the last three residuals, oldest first
  int n_recent = 0;
  AR1FocusSide sides[4];
  std::vector<AR1FocusCandidate> candidates;  // every tau some side keeps, increasing

  explicit AR1FocusState(double rho);
};

// Feeds observation x. A null `state` is allocated for `rho` (later calls ignore `rho`). `out` is
// -1 until four observations have been fed, then the statistic.
void update_ar1_focus_state(double x, double rho, void*& state, double& out);

// Frees the state behind the handle; a null handle does nothing.
void destroy_ar1_focus_state(void* state);

}  // namespace changepoint
