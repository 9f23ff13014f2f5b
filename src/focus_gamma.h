#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

// Online FOCuS statistic for a change of the scale of gamma data with known shape k. Every
// candidate change position tau is a piece of a piecewise cost over the post-change scale; a
// piece is pruned once its neighbour's maximiser shows that it can no longer be the best split.
//
// With the log-likelihood of one observation y under scale theta written as -k ln(theta) - y/theta,
// each direction keeps the largest log-likelihood ratio of a single change against no change:
// `cost_up` for increases of the scale, `cost_down` for decreases.

namespace changepoint {

// Running sum and count of everything fed so far.
struct CUSUM {
  double sum = 0.0;
  int n = 0;
};

// One candidate change position tau: the change happens right after observation tau.
class Piece {
 public:
  double sum_tau;     // CUSUM sum when the piece was made: the sum of observations 1..tau
  int tau;            // CUSUM count when the piece was made
  double max_before;  // theta0 unknown: maximised log-likelihood of 1..tau; theta0 known: 0

  Piece(double sum_tau_, int tau_, double max_before_)
      : sum_tau(sum_tau_), tau(tau_), max_before(max_before_) {}
  virtual ~Piece() = default;
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;

  // Log-likelihood (ratio, when theta0 is known) of observations tau+1..n at scale theta.
  virtual double eval(CUSUM const& cu, double theta, double const& theta0) const = 0;
  // The scale that maximises `eval` over observations tau+1..n.
  virtual double argmax(CUSUM const& cu) const = 0;
  virtual void set_shape(double shape) = 0;
};

// A piece for gamma observations of shape k.
class PieceGam final : public Piece {
 public:
  double shape;

  PieceGam(double sum_tau_, int tau_, double max_before_, double shape_)
      : Piece(sum_tau_, tau_, max_before_), shape(shape_) {}

  double eval(CUSUM const& cu, double theta, double const& theta0) const override {
    const double dn = static_cast<double>(cu.n - tau);
    const double ds = cu.sum - sum_tau;
    if (std::isnan(theta0)) {
      // -dn k ln(theta) - dS/theta + l(1..tau): profile log-likelihood of a change after tau
      return -dn * shape * std::log(theta) - ds / theta + max_before;
    }
    // dn k ln(theta0/theta) - (1/theta - 1/theta0) dS: ratio of scale theta against theta0
    return dn * shape * std::log(theta0 / theta) - (1.0 / theta - 1.0 / theta0) * ds;
  }

  // dS / (dn k): the maximum-likelihood scale of observations tau+1..n
  double argmax(CUSUM const& cu) const override {
    return (cu.sum - sum_tau) / (static_cast<double>(cu.n - tau) * shape);
  }

  void set_shape(double shape_) override { shape = shape_; }
};

// The pieces of one direction. Entries 0..last are active; entries after `last` are pruned
// pieces kept allocated as spares, so that a steady-state update allocates nothing.
struct Cost {
  std::vector<std::unique_ptr<Piece>> pieces;
  double max = 0.0;
  std::uint32_t last = 0;
};

using PieceFactory = std::function<std::unique_ptr<Piece>(double, int, double)>;

// The maximum of one piece over the scale: its value at its own maximiser.
inline double get_max(std::unique_ptr<Piece> const& piece, CUSUM const& cu, double const& theta0) {
  return piece->eval(cu, piece->argmax(cu), theta0);
}

// Largest (piece maximum - m0) over the active pieces; NaN terms never win, so the result is
// -infinity when every term is NaN.
inline double get_max_all(Cost const& cost, CUSUM const& cu, double const& theta0,
                          double const& m0) {
  double best = -std::numeric_limits<double>::infinity();
  for (std::uint32_t i = 0; i <= cost.last; ++i) {
    const double v = get_max(cost.pieces[i], cu, theta0) - m0;
    if (v > best) best = v;
  }
  return best;
}

namespace gamma_focus_detail {

// Retires the newest active piece a while `removable(theta_a, theta_b)` holds against its
// predecessor b. Piece 0 (tau = 0) is never retired.
template <class Rule>
void prune_with(Cost& cost, CUSUM const& cu, Rule removable) {
  while (cost.last > 0) {
    const double theta_a = cost.pieces[cost.last]->argmax(cu);
    const double theta_b = cost.pieces[cost.last - 1]->argmax(cu);
    if (!removable(theta_a, theta_b)) return;
    --cost.last;
  }
}

}  // namespace gamma_focus_detail

// Pruning of one direction. With theta0 unknown the newest piece a goes when its maximiser does
// not lie beyond its predecessor's in the direction of the change; with theta0 known the
// predecessor's maximiser is first bounded by theta0 (a NaN maximiser counts as theta0, which
// fmax and fmin give). A comparison with NaN is false, so such a piece stays.
inline void prune(Cost& cost, CUSUM const& cu, double const& theta0, bool up) {
  using gamma_focus_detail::prune_with;
  if (cost.last == 0) return;
  if (std::isnan(theta0)) {
    if (up) {
      prune_with(cost, cu, [](double a, double b) { return b >= a; });
    } else {
      prune_with(cost, cu, [](double a, double b) { return a >= b; });
    }
  } else {
    const double t0 = theta0;
    if (up) {
      prune_with(cost, cu, [t0](double a, double b) { return std::fmax(b, t0) >= a; });
    } else {
      prune_with(cost, cu, [t0](double a, double b) { return a >= std::fmin(b, t0); });
    }
  }
}

class GammaFocusInfo {
 public:
  CUSUM cusum;
  Cost cost_down;
  Cost cost_up;
  PieceFactory new_piece;
  double theta0;  // known pre-change scale; NaN when it is estimated from the data

  // Allocates nothing until the first observation: a program holding many candidates that are
  // not fed yet holds only their fixed part.
  GammaFocusInfo(PieceFactory factory, double theta0_)
      : new_piece(std::move(factory)), theta0(theta0_) {}

  GammaFocusInfo(GammaFocusInfo&&) = default;
  GammaFocusInfo& operator=(GammaFocusInfo&&) = default;
  GammaFocusInfo(const GammaFocusInfo&) = delete;
  GammaFocusInfo& operator=(const GammaFocusInfo&) = delete;

  void update(double const& x) {
    if (cost_up.pieces.empty()) {
      start(cost_down);
      start(cost_up);
    }
    cusum.sum += x;
    cusum.n += 1;
    // With theta0 unknown, piece 0 (tau = 0, max_before = 0) holds the maximised no-change
    // log-likelihood of all n observations.
    const double m0 = std::isnan(theta0) ? get_max(cost_up.pieces[0], cusum, theta0) : 0.0;
    prune(cost_up, cusum, theta0, true);
    prune(cost_down, cusum, theta0, false);
    cost_up.max = get_max_all(cost_up, cusum, theta0, m0);
    cost_down.max = get_max_all(cost_down, cusum, theta0, m0);
    append(cost_up, m0);
    append(cost_down, m0);
  }

  // Returns to the state of a fresh engine while keeping every piece as a spare: equivalent to
  // building a new engine with the same factory and theta0, without allocating.
  void reset() {
    cusum = CUSUM{};
    for (Cost* cost : {&cost_down, &cost_up}) {
      cost->max = 0.0;
      cost->last = 0;
    }
  }

 private:
  void start(Cost& cost) {
    cost.pieces.reserve(16);
    cost.pieces.push_back(new_piece(0.0, 0, 0.0));
  }

  // The piece for tau = n, written into the first spare when there is one.
  void append(Cost& cost, double m0) {
    const std::size_t slot = static_cast<std::size_t>(cost.last) + 1;
    if (slot < cost.pieces.size()) {
      Piece& p = *cost.pieces[slot];
      p.sum_tau = cusum.sum;
      p.tau = cusum.n;
      p.max_before = m0;
    } else {
      cost.pieces.push_back(new_piece(cusum.sum, cusum.n, m0));
    }
    cost.last += 1;
  }
};

// Factory of gamma pieces of one shape.
inline PieceFactory gamma_piece_factory(double shape) {
  return [shape](double sum_tau, int tau, double max_before) -> std::unique_ptr<Piece> {
    return std::make_unique<PieceGam>(sum_tau, tau, max_before, shape);
  };
}

}  // namespace changepoint
