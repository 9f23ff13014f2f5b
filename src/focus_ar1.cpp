#include "focus_ar1.h"

#include <cmath>
#include <limits>

namespace changepoint {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Room reserved per side so that short series allocate only when the state is made.
constexpr std::size_t kReservedPieces = 32;

// The quantities of one side update: the side's sign applied to the newest residual and to the
// residual total.
struct SideContext {
  long long n;  // residuals so far
  double rho;
  double phi;
  double r;  // newest signed residual
  double e;  // signed sum of all residuals
};

// Pruning key: twice the phi-weighted mean level of the residuals after tau, the newest left out;
// with rho = 0 it is twice the mean of residuals tau+1..n-1.
double pruning_key(AR1FocusPiece const& p, SideContext const& c) {
  const double l = static_cast<double>(c.n - 1 - p.tau) * c.phi * c.phi;
  if (l == 0.0) return 0.0;
  const double k = 2.0 * ((p.s_next - p.s_tau) - c.r + (c.e - p.s_next) * c.phi) / l;
  return k > 0.0 ? k : 0.0;  // a NaN key counts as 0 too
}

// A piece is dominated by its predecessor when their keys are ordered the wrong way for the side;
// equal keys remove it in both kinds of side.
bool dominated(double key, double predecessor_key, bool rising) {
  return rising ? predecessor_key >= key : key >= predecessor_key;
}

// Drops the newest pieces while their predecessor dominates them, refreshing the key of each
// piece that becomes the newest.
void prune(std::vector<AR1FocusPiece>& pieces, SideContext const& c, bool rising) {
  std::size_t m = pieces.size();
  if (m == 0) return;
  pieces[m - 1].bound = pruning_key(pieces[m - 1], c);
  while (m > 1) {
    if (!dominated(pieces[m - 1].bound, pieces[m - 2].bound, rising)) break;
    pieces[m - 2].bound = pruning_key(pieces[m - 2], c);
    --m;
  }
  // the oldest piece faces a sentinel predecessor: -inf for a rising side, +inf otherwise
  if (m == 1 && dominated(pieces[0].bound, rising ? -kInf : kInf, rising)) m = 0;
  pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(m), pieces.end());
}

// The first candidate, tau = 1, from the first two signed residuals r1, r2:
// Q = -1/2 [(r1 - phi u)^2 + (r2 - v + rho u)^2].
AR1FocusPiece first_piece(double r1, double r2, SideContext const& c, double sum_e2) {
  AR1FocusPiece p;
  p.tau = 1;
  p.s_tau = r1;
  p.s_next = r1 + r2;
  p.bound = 0.0;
  p.quu = -0.5 * (c.rho * c.rho + c.phi * c.phi);
  p.qvv = -0.5;
  p.quv = c.rho;
  p.qu = c.phi * r1 - c.rho * r2;
  p.qv = r2;
  p.q0 = -0.5 * (sum_e2 - c.r * c.r);  // the newest residual enters in the post-change step
  return p;
}

// The candidate tau = n-1: every earlier residual before the change, the newest the transition.
AR1FocusPiece newest_piece(SideContext const& c, double sum_e2) {
  AR1FocusPiece p;
  p.tau = c.n - 1;
  p.s_tau = c.e - c.r;
  p.s_next = c.e;
  p.bound = 2.0 * (p.s_next - p.s_tau);
  p.quu = -0.5 * (static_cast<double>(c.n - 1) * c.phi * c.phi + c.rho * c.rho);
  p.qvv = -0.5;
  p.quv = c.rho;
  p.qu = c.phi * p.s_tau - c.rho * c.r;
  p.qv = c.r;
  p.q0 = -0.5 * sum_e2;
  return p;
}

// Maximum of Q over (u, v), from the stationary point of the quadratic; false when the quadratic
// is nearly singular.
bool quadratic_maximum(AR1FocusPiece const& p, double& value) {
  const double d = 4.0 * p.quu * p.qvv - p.quv * p.quv;
  if (std::fabs(d) < 1e-12) return false;
  const double u = -(2.0 * p.qvv * p.qu - p.quv * p.qv) / d;
  const double v = -(2.0 * p.quu * p.qv - p.quv * p.qu) / d;
  value = p.q0 + p.quu * u * u + p.qvv * v * v + p.quv * u * v + p.qu * u + p.qv * v;
  return true;
}

void update_side(AR1FocusState& st, AR1FocusSide& side, bool rising, double sign) {
  const SideContext c{st.n_res, st.rho, st.one_minus_rho, sign * st.recent[2], sign * st.sum_e};
  std::vector<AR1FocusPiece>& pieces = side.pieces;
  if (c.n == 3) {
    pieces.clear();
    pieces.push_back(first_piece(sign * st.recent[0], sign * st.recent[1], c, st.sum_e2));
  }
  prune(pieces, c, rising);
  pieces.push_back(newest_piece(c, st.sum_e2));

  // the newest residual is a post-change residual of every older candidate: (r - phi v)^2
  const double half_phi2 = 0.5 * c.phi * c.phi;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    pieces[i].qvv -= half_phi2;
    pieces[i].qv += c.phi * c.r;
    pieces[i].q0 -= 0.5 * c.r * c.r;
  }

  // no-change maximum of a mu^2 + b mu - sum_e2 / 2 with every residual of mean phi mu
  const double a = -0.5 * static_cast<double>(c.n) * c.phi * c.phi;
  const double b = c.phi * c.e;
  const double mu = -b / (2.0 * a);
  const double q_none = a * mu * mu + b * mu - 0.5 * st.sum_e2;

  side.stat = -1.0;
  for (AR1FocusPiece const& p : pieces) {
    if (p.tau <= 0 || p.tau >= c.n - 1) continue;
    double value;
    if (!quadratic_maximum(p, value)) continue;
    const double candidate = 2.0 * (value - q_none);
    if (candidate > side.stat) side.stat = candidate;
  }
}

}  // namespace

AR1FocusState::AR1FocusState(double rho) : rho(rho), one_minus_rho(1.0 - rho) {
  for (AR1FocusSide& side : sides) side.pieces.reserve(kReservedPieces);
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
  st.sum_e2 += e * e;
  if (st.n_res <= 2) {
    out = -1.0;
    return;
  }
  static constexpr bool kRising[4] = {true, false, true, false};
  static constexpr double kSign[4] = {1.0, 1.0, -1.0, -1.0};
  out = -kInf;
  for (int i = 0; i < 4; ++i) {
    update_side(st, st.sides[i], kRising[i], kSign[i]);
    if (st.sides[i].stat > out) out = st.sides[i].stat;
  }
}

void destroy_ar1_focus_state(void* state) {
  delete static_cast<AR1FocusState*>(state);
}

}  // namespace changepoint
