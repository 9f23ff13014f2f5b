#include "focus_ar1.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace changepoint {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr double kSign[4] = {1.0, 1.0, -1.0, -1.0};

// Stores a side's key sign k / l as the ratio bound_num / bound_den, so that keys compare without
// dividing: bound_num = max(sign k, 0) (a NaN numerator gives 0) and bound_den = l >= 0. With
// l > 0 this is the key max(sign k / l, 0); l = 0 (phi = 0) makes every key compare equal to every
// other, as keys that are all 0 do.
inline void store_key(AR1FocusPiece& p, double signed_k, double l) {
  // max(signed_k, 0) through a bit mask, branch-free: the sign of k is not predictable, and
  // compilers turn the plain conditional into a branch
  std::uint64_t bits;
  std::memcpy(&bits, &signed_k, sizeof bits);
  bits &= -static_cast<std::uint64_t>(signed_k > 0.0);
  std::memcpy(&p.bound_num, &bits, sizeof bits);
  p.bound_den = l;
}

// Whether key x / dx >= key y / dy (denominators of the same state are all positive or all 0).
inline bool key_at_least(double x, double dx, double y, double dy) {
  return x * dy >= y * dx;
}

// The values of the update in progress that every key recomputation needs.
struct KeyContext {
  double n_minus_1;  // n - 1 as a double
  double phi2;
  double phi_e;  // phi S_n
  double r;      // newest residual
};

// Unsigned key numerator 2 (b - r_n); a side's is its sign times this, exactly.
inline double key_numerator(double b_base, KeyContext const& c) {
  return 2.0 * ((b_base + c.phi_e) - c.r);
}

inline void refresh_key(AR1FocusPiece& p, KeyContext const& c, double sign) {
  store_key(p, sign * key_numerator(p.b_base, c), (c.n_minus_1 - p.tau) * c.phi2);
}

// One side fewer keeps candidate tau; the candidates dropped by every side are swept out before
// the next evaluation. Pruning drops recent candidates, so the search starts from the newest.
inline void release(AR1FocusState& st, double tau) {
  AR1FocusCandidate* const first = st.candidates.data();
  AR1FocusCandidate* p = first + st.candidates.size();
  while ((--p)->tau != tau) {
  }
  // branch-free: the position when no side keeps it any more, else kNoneReleased (all ones)
  const std::size_t at =
      static_cast<std::size_t>(p - first) |
      (static_cast<std::size_t>(0) - static_cast<std::size_t>(--p->holders != 0));
  st.first_released = at < st.first_released ? at : st.first_released;
}

// Drops the newest pieces of one side while their predecessor dominates them, refreshing the key
// of each piece that becomes the newest. The key of the newest piece is already fresh.
template <bool kRisingSide>
void prune(AR1FocusList<AR1FocusPiece>& pieces, AR1FocusState& st, KeyContext const& c,
           double sign) {
  AR1FocusPiece* const first = pieces.data();
  AR1FocusPiece* end = first + pieces.size();  // one past the newest piece kept
  while (end - first > 1) {
    // the newest piece is dominated when its predecessor's stored key is ordered the wrong way for
    // the side; equal keys remove it in both kinds of side
    AR1FocusPiece const& newest = end[-1];
    AR1FocusPiece const& before = end[-2];
    const bool dominated =
        kRisingSide
            ? key_at_least(before.bound_num, before.bound_den, newest.bound_num, newest.bound_den)
            : key_at_least(newest.bound_num, newest.bound_den, before.bound_num, before.bound_den);
    if (!dominated) break;
    release(st, newest.tau);
    refresh_key(end[-2], c, sign);
    --end;
  }
  // the oldest piece faces a sentinel predecessor, -inf for a rising side and +inf otherwise: only
  // an infinite key in a falling side is dominated by it
  if (!kRisingSide && end - first == 1 && first->bound_den != 0.0 &&
      first->bound_num / first->bound_den == kInf) {
    release(st, first->tau);
    end = first;
  }
  pieces.truncate(static_cast<std::size_t>(end - first));
}

// Appends candidate tau from the sums S_tau and S_(tau+1), kept by all four sides, and its piece to
// every side with the key 2 sign r_(tau+1) (recomputed before it is first compared).
void append_candidate(AR1FocusState& st, long long tau, double s_tau, double s_next) {
  const double rho = st.rho;
  const double phi = st.one_minus_rho;
  const double transition = s_next - s_tau;
  const double b_base = transition - phi * s_next;
  const double tau_d = static_cast<double>(tau);
  AR1FocusCandidate& c = st.candidates.push();
  c.tau = tau_d;
  c.a = phi * s_tau - rho * transition;
  c.b_base = b_base;
  c.holders = 4;
  for (int i = 0; i < 4; ++i) {
    AR1FocusPiece& p = st.sides[i].pieces.push();
    p.tau = tau_d;
    p.b_base = b_base;
    p.bound_num = 2.0 * kSign[i] * transition;  // not read before it is recomputed
    p.bound_den = 1.0;
  }
}

// Removes the candidates no side keeps; those before `first_released` are all kept.
void sweep(AR1FocusState& st) {
  AR1FocusList<AR1FocusCandidate>& cs = st.candidates;
  std::size_t kept = st.first_released;
  for (std::size_t j = kept + 1; j < cs.size(); ++j) {
    if (cs[j].holders != 0) cs[kept++] = cs[j];
  }
  cs.truncate(kept);
  st.first_released = kNoneReleased;
}

// The parts of a candidate's gain that change with every residual. The maximum of the quadratic
// is q0 + num / (2 D) with num = l a^2 + 2 rho a b + h b^2 and D = h l - rho^2, the determinant
// of the quadratic's Hessian divided by 4 (D > 0 whenever phi != 0); q0 cancels against the
// no-change fit.
struct GainContext {
  double n_minus_1;
  double phi2;
  double rho2;
  double two_rho;
  double phi_e;

  explicit GainContext(AR1FocusState const& st)
      : n_minus_1(static_cast<double>(st.n_res - 1)),
        phi2(st.one_minus_rho * st.one_minus_rho),
        rho2(st.rho * st.rho),
        two_rho(2.0 * st.rho),
        phi_e(st.one_minus_rho * st.sum_e) {}

  // Sets num and D of candidate p.
  void terms(AR1FocusCandidate const& p, double& num, double& d) const {
    const double h = p.tau * phi2 + rho2;
    const double l = (n_minus_1 - p.tau) * phi2 + 1.0;
    d = h * l - rho2;
    const double b = p.b_base + phi_e;
    num = l * (p.a * p.a) + b * (two_rho * p.a + h * b);
  }
};

// Twice the maximum of the no-change fit, every residual of mean phi mu: a mu^2 + b mu (+ q0) at
// mu = -b / 2a (not finite when phi = 0, which then rejects every candidate).
double none_gain(AR1FocusState const& st) {
  const double phi = st.one_minus_rho;
  const double a = -0.5 * static_cast<double>(st.n_res) * phi * phi;
  const double b = phi * st.sum_e;
  const double mu = -b / (2.0 * a);
  return 2.0 * (a * mu * mu + b * mu);
}

// Largest num / D over candidates [from, to) of the judged ones, -inf when none gives a value.
double best_ratio(GainContext const& g, AR1FocusCandidate const* cs, std::size_t from,
                  std::size_t to) {
  double best = -kInf;
  for (std::size_t j = from; j < to; ++j) {
    double num, d;
    g.terms(cs[j], num, d);
    if (!(d >= 1e-12)) continue;
    const double ratio = num / d;
    best = ratio > best ? ratio : best;  // a NaN ratio is skipped
  }
  return best;
}

// The candidates judged: all but the newest, tau = n-1, which enters from the next residual on.
inline std::size_t judged_count(AR1FocusState const& st) {
  return st.candidates.empty() ? 0 : st.candidates.size() - 1;
}

}  // namespace

AR1FocusState::AR1FocusState(double rho)
    : rho(rho),
      one_minus_rho(1.0 - rho),
      candidates(candidate_room_, kAR1FocusRoom),
      sides{{{piece_room_[0], kAR1FocusRoom}},
            {{piece_room_[1], kAR1FocusRoom}},
            {{piece_room_[2], kAR1FocusRoom}},
            {{piece_room_[3], kAR1FocusRoom}}} {}

double ar1_focus_value(AR1FocusState const* state) {
  if (state == nullptr) return -1.0;
  AR1FocusState const& st = *state;
  if (st.n_res <= 2) return -1.0;
  const double gain =
      best_ratio(GainContext(st), st.candidates.data(), 0, judged_count(st)) - none_gain(st);
  return gain > -1.0 ? gain : -1.0;  // a NaN gain leaves -1
}

bool ar1_focus_within(AR1FocusState* state, double threshold) {
  if (state == nullptr) return true;
  AR1FocusState& st = *state;
  if (st.n_res <= 2) return true;
  const double none = none_gain(st);
  const GainContext g(st);
  AR1FocusCandidate const* const cs = st.candidates.data();
  const std::size_t m = judged_count(st);
  const double newest_judged = static_cast<double>(st.n_res - 2);

  // the bound, raised by the candidates judged since it was last settled (pruning only lowers the
  // maximum); it decides when it clears the threshold by a margin far above rounding
  std::size_t j = m;
  while (j > 0 && cs[j - 1].tau > st.covered_tau) --j;
  const double added = best_ratio(g, cs, j, m) - none;
  const double bound = added > st.gain_bound ? added : st.gain_bound;  // a NaN gain is skipped
  const double margin = 1e-9 * (1.0 + std::fabs(threshold) + std::fabs(none));
  if (bound <= threshold - margin) {
    st.gain_bound = bound;
    st.covered_tau = newest_judged;
    return true;
  }

  // every candidate: the value itself, which becomes the new bound
  const double gain = best_ratio(g, cs, 0, m) - none;
  st.gain_bound = gain;
  st.covered_tau = newest_judged;
  return !(gain > threshold);  // a NaN gain leaves the value at -1
}

void update_ar1_focus_state(double x, double rho, std::unique_ptr<AR1FocusState>& state,
                            double& out) {
  advance_ar1_focus_state(x, rho, state);
  out = ar1_focus_value(state.get());
}

void advance_ar1_focus_state(double x, double rho, std::unique_ptr<AR1FocusState>& state) {
  if (state == nullptr) state = std::make_unique<AR1FocusState>(rho);
  AR1FocusState& st = *state;
  st.n_obs += 1;
  if (st.n_obs == 1) {
    st.prev_x = x;
    return;
  }
  const double e = x - st.rho * st.prev_x;
  st.prev_x = x;
  if (st.n_res >= 1) {
    // the no-change residual sum of squares grows by (n r - S_n)^2 / (n (n + 1))
    const double n_old = static_cast<double>(st.n_res);
    const double dev = n_old * e - st.sum_e;
    st.gain_bound += dev * dev / (n_old * (n_old + 1.0));
  }
  if (st.n_recent <= 2) {
    st.recent[st.n_recent++] = e;
  } else {
    st.recent[0] = st.recent[1];
    st.recent[1] = st.recent[2];
    st.recent[2] = e;
  }
  st.n_res += 1;
  st.sum_e += e;
  if (st.n_res <= 2) return;
  const long long n = st.n_res;
  const double phi = st.one_minus_rho;
  if (n == 3) {
    // the first candidate, tau = 1, from the first two residuals
    st.candidates.clear();
    st.first_released = kNoneReleased;
    for (AR1FocusSide& side : st.sides) side.pieces.clear();
    append_candidate(st, 1, st.recent[0], st.recent[0] + st.recent[1]);
    for (AR1FocusSide& side : st.sides) {
      side.pieces.back().bound_num = 0.0;
      side.pieces.back().bound_den = 1.0;
    }
  }
  const KeyContext c{static_cast<double>(n - 1), phi * phi, phi * st.sum_e, st.recent[2]};
  // every side's newest piece is tau = n-2, whose key numerator only changes sign with the side
  const double newest_k = key_numerator(st.sides[0].pieces.back().b_base, c);
  for (int i = 0; i < 4; ++i) {
    store_key(st.sides[i].pieces.back(), kSign[i] * newest_k, c.phi2);
  }
  prune<true>(st.sides[0].pieces, st, c, 1.0);
  prune<false>(st.sides[1].pieces, st, c, 1.0);
  prune<true>(st.sides[2].pieces, st, c, -1.0);
  prune<false>(st.sides[3].pieces, st, c, -1.0);
  if (st.first_released != kNoneReleased) sweep(st);

  // the newest candidate, tau = n-1: every earlier residual before the change, the newest the
  // transition; it is judged from the next residual on
  append_candidate(st, n - 1, st.sum_e - c.r, st.sum_e);
}

}  // namespace changepoint
