#include "focus_ar1.h"

#include <cmath>
#include <limits>

namespace changepoint {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Room reserved per list so that short series allocate only when the state is made.
constexpr std::size_t kReservedPieces = 32;

constexpr bool kRising[4] = {true, false, true, false};
constexpr double kSign[4] = {1.0, 1.0, -1.0, -1.0};

// The quantities of one side update: the side's sign applied to the newest residual and to the
// residual total.
struct SideContext {
  long long n;  // residuals so far
  double phi;
  double r;  // newest signed residual
  double e;  // signed sum of all residuals
};

// Pruning key: twice the phi-weighted mean level of the residuals after tau, the newest left out;
// with rho = 0 it is twice the mean of residuals tau+1..n-1. Kept as a ratio num / den with
// den > 0 and num >= 0 (a negative or NaN key counts as 0), so that keys compare without dividing.
// `k` is the numerator before clamping, `l` the count (n - 1 - tau) phi^2; l = 0 gives key 0.
inline void store_pruning_key(AR1FocusPiece& p, double k, double l) {
  const bool positive = l != 0.0 && k > 0.0;
  p.bound_num = positive ? k : 0.0;
  p.bound_den = positive ? l : 1.0;
}

inline void set_pruning_key(AR1FocusPiece& p, SideContext const& c) {
  const double l = static_cast<double>(c.n - 1 - p.tau) * c.phi * c.phi;
  store_pruning_key(p, 2.0 * ((p.s_next - p.s_tau) - c.r + (c.e - p.s_next) * c.phi), l);
}

// Whether key x / dx >= y / dy (both denominators positive).
inline bool key_at_least(double x, double dx, double y, double dy) {
  return x * dy >= y * dx;
}

// One side fewer keeps candidate tau; the candidates dropped by every side are swept out at the
// next evaluation. Pruning drops recent candidates, so the search starts from the newest.
inline void release(std::vector<AR1FocusCandidate>& candidates, long long tau) {
  AR1FocusCandidate* p = candidates.data() + candidates.size();
  while ((--p)->tau != tau) {
  }
  --p->holders;
}

// Drops the newest pieces while their predecessor dominates them, refreshing the key of each
// piece that becomes the newest. The key of the newest piece is already fresh.
void prune(std::vector<AR1FocusPiece>& pieces, std::vector<AR1FocusCandidate>& candidates,
           SideContext const& c, bool rising) {
  AR1FocusPiece* const first = pieces.data();
  AR1FocusPiece* end = first + pieces.size();  // one past the newest piece kept
  while (end - first > 1) {
    // the newest piece is dominated when its predecessor's stored key is ordered the wrong way for
    // the side; equal keys remove it in both kinds of side
    AR1FocusPiece const& newest = end[-1];
    AR1FocusPiece const& before = end[-2];
    const bool dominated =
        rising
            ? key_at_least(before.bound_num, before.bound_den, newest.bound_num, newest.bound_den)
            : key_at_least(newest.bound_num, newest.bound_den, before.bound_num, before.bound_den);
    if (!dominated) break;
    release(candidates, newest.tau);
    set_pruning_key(end[-2], c);
    --end;
  }
  // the oldest piece faces a sentinel predecessor, -inf for a rising side and +inf otherwise: only
  // an infinite key in a falling side is dominated by it
  if (end - first == 1 && !rising && first->bound_num == kInf) {
    release(candidates, first->tau);
    end = first;
  }
  pieces.resize(static_cast<std::size_t>(end - first));
}

// Appends candidate tau from the (sign +1) sums S_tau and S_(tau+1), kept by all four sides.
inline void append_candidate(std::vector<AR1FocusCandidate>& candidates, long long tau,
                             double s_tau, double s_next, double rho, double phi) {
  candidates.emplace_back();
  AR1FocusCandidate& p = candidates.back();
  p.tau = tau;
  p.holders = 4;
  p.transition = s_next - s_tau;
  p.h = static_cast<double>(tau) * phi * phi + rho * rho;
  p.a = phi * s_tau - rho * p.transition;
  p.s_next = s_next;
}

// Appends piece tau to a side, with the side's signed sums and the key 2 r of its transition
// residual (recomputed before it is first compared).
inline void append_piece(std::vector<AR1FocusPiece>& pieces, long long tau, double s_tau,
                         double s_next) {
  pieces.emplace_back();
  AR1FocusPiece& p = pieces.back();
  p.tau = tau;
  p.s_tau = s_tau;
  p.s_next = s_next;
  p.bound_num = 2.0 * (s_next - s_tau);
  p.bound_den = 1.0;
}

// Largest gain 2 (max Q - max of the no-change fit) over the candidates, sweeping out those no
// side keeps; -1 when none gives a value. The maximum of the quadratic is
// q0 + (l a^2 + 2 rho a b + h b^2) / (2 D) with D = h l - rho^2, the determinant of the
// quadratic's Hessian divided by 4 (D > 0 whenever phi != 0), and q0 cancels against the
// no-change fit.
double best_gain(std::vector<AR1FocusCandidate>& candidates, AR1FocusState const& st,
                 double none_gain) {
  const double phi = st.one_minus_rho;
  const double phi2 = phi * phi;
  const double rho = st.rho;
  const double rho2 = rho * rho;
  const long long n = st.n_res;
  const double two_rho = 2.0 * rho;
  const double e = st.sum_e;
  double best = -kInf;
  std::size_t kept = 0;
  const std::size_t count = candidates.size();
  for (std::size_t j = 0; j < count; ++j) {
    if (candidates[j].holders == 0) continue;
    if (kept != j) candidates[kept] = candidates[j];
    AR1FocusCandidate const& p = candidates[kept++];
    const double l = static_cast<double>(n - 1 - p.tau) * phi2 + 1.0;
    const double d = p.h * l - rho2;
    if (!(d >= 1e-12)) continue;
    const double b = p.transition + phi * (e - p.s_next);
    const double num = l * p.a * p.a + b * (two_rho * p.a + p.h * b);
    const double ratio = num / d;
    best = ratio > best ? ratio : best;  // a NaN ratio is skipped
  }
  candidates.resize(kept);
  const double gain = best - none_gain;
  return gain > -1.0 ? gain : -1.0;  // a NaN gain leaves -1
}

}  // namespace

AR1FocusState::AR1FocusState(double rho) : rho(rho), one_minus_rho(1.0 - rho) {
  for (AR1FocusSide& side : sides) side.pieces.reserve(kReservedPieces);
  candidates.reserve(kReservedPieces);
}

void update_ar1_focus_state(double x, double rho, void*& state, double& out) {
  if (state == nullptr) state = new AR1FocusState(rho);
  AR1FocusState& st = *static_cast<AR1FocusState*>(state);
  st.n_obs += 1;
  if (st.n_obs == 1) {
    st.prev_x = x;
    out = -1.0;
    return;
  }
  const double e = x - st.rho * st.prev_x;
  st.prev_x = x;
  if (st.n_recent <= 2) {
    st.recent[st.n_recent++] = e;
  } else {
    st.recent[0] = st.recent[1];
    st.recent[1] = st.recent[2];
    st.recent[2] = e;
  }
  st.n_res += 1;
  st.sum_e += e;
  if (st.n_res <= 2) {
    out = -1.0;
    return;
  }
  const long long n = st.n_res;
  const double phi = st.one_minus_rho;
  if (n == 3) {
    // the first candidate, tau = 1, from the first two residuals
    const double r1 = st.recent[0], r2 = st.recent[1];
    st.candidates.clear();
    append_candidate(st.candidates, 1, r1, r1 + r2, st.rho, phi);
    for (int i = 0; i < 4; ++i) {
      st.sides[i].pieces.clear();
      append_piece(st.sides[i].pieces, 1, kSign[i] * r1, kSign[i] * (r1 + r2));
      st.sides[i].pieces.back().bound_num = 0.0;
    }
  }
  // every side's newest piece is tau = n-2, whose key numerator only changes sign with the side
  const AR1FocusPiece& newest = st.sides[0].pieces.back();
  const double newest_l = phi * phi;
  const double newest_k =
      2.0 * ((newest.s_next - newest.s_tau) - st.recent[2] + (st.sum_e - newest.s_next) * phi);
  for (int i = 0; i < 4; ++i) {
    store_pruning_key(st.sides[i].pieces.back(), kSign[i] * newest_k, newest_l);
    const SideContext c{n, phi, kSign[i] * st.recent[2], kSign[i] * st.sum_e};
    prune(st.sides[i].pieces, st.candidates, c, kRising[i]);
  }

  // no-change fit, every residual of mean phi mu: a mu^2 + b mu (+ q0) at mu = -b / 2a (not
  // finite when phi = 0, which then rejects every candidate)
  const double a = -0.5 * static_cast<double>(n) * phi * phi;
  const double b = phi * st.sum_e;
  const double mu = -b / (2.0 * a);
  out = best_gain(st.candidates, st, 2.0 * (a * mu * mu + b * mu));

  // the newest candidate, tau = n-1: every earlier residual before the change, the newest the
  // transition; it is judged from the next residual on
  const double r = st.recent[2];
  append_candidate(st.candidates, n - 1, st.sum_e - r, st.sum_e, st.rho, phi);
  for (int i = 0; i < 4; ++i) {
    append_piece(st.sides[i].pieces, n - 1, kSign[i] * (st.sum_e - r), kSign[i] * st.sum_e);
  }
}

void destroy_ar1_focus_state(void* state) {
  delete static_cast<AR1FocusState*>(state);
}

}  // namespace changepoint
