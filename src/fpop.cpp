#include "fpop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "failure.h"
#include "finite.h"
#include "interrupt.h"

namespace qtm_detail {

namespace {

constexpr double kTieShare = 1e-12;

// The live starts in increasing order with their centred S(tau), Q(tau) and the base G(tau) =
// F(tau) + beta of a segment starting after them (G(0) = 0 exactly, whatever beta), and the
// per-step values of each: v(tau) = G(tau) + RSS(tau, t), the mean of (tau, t] and the half width
// of {mu : f_tau(mu) <= G(t)}, negative when that set is empty.
struct Starts {
  std::vector<double> start, sum, sum_sq, base, value, mean, half;
  std::size_t size = 0;

  void push(double tau, double s, double q, double g) {
    if (size == start.size()) {
      // std::vector grows its capacity geometrically, so this costs O(1) amortised
      for (std::vector<double>* a : {&start, &sum, &sum_sq, &base, &value, &mean, &half}) {
        a->resize(size + 1);
      }
    }
    start[size] = tau;
    sum[size] = s;
    sum_sq[size] = q;
    base[size] = g;
    ++size;
  }

  void move(std::size_t from, std::size_t to) {
    start[to] = start[from];
    sum[to] = sum[from];
    sum_sq[to] = sum_sq[from];
    base[to] = base[from];
  }
};

// The axis of mu over [lo, hi] as consecutive pieces: piece k covers [right(k-1), right(k)]
// (piece 0 from lo) and belongs to the start with index owner(k).
struct Pieces {
  std::vector<double> right;
  std::vector<std::size_t> owner;

  // Adds a piece ending at x; pieces of the newest start (index `fresh`) that meet are joined.
  void append(double x, std::size_t who, std::size_t fresh) {
    if (who == fresh && !owner.empty() && owner.back() == fresh) {
      right.back() = x;
    } else {
      right.push_back(x);
      owner.push_back(who);
    }
  }
};

// Per start at end t (centred S(t) = s_t, Q(t) = q_t): v(tau) = G(tau) + (Q(t) - Q(tau)) -
// d * (d / len) with d = S(t) - S(tau), len = t - tau, and the segment mean d / len. Returns the
// least value.
double evaluate(Starts& c, double t, double s_t, double q_t) {
  double least = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < c.size; ++i) {
    const double d = s_t - c.sum[i];
    const double mean = d / (t - c.start[i]);
    const double v = ((q_t - c.sum_sq[i]) + c.base[i]) - d * mean;
    c.value[i] = v;
    c.mean[i] = mean;
    least = std::min(least, v);
  }
  return least;
}

// f_tau(mu) = v(tau) + len (mu - mean)^2 <= level + tol on mean +- sqrt((level + tol - v) / len).
void sublevel_widths(Starts& c, double t, double level, double tol) {
  for (std::size_t i = 0; i < c.size; ++i) {
    const double slack = level + tol - c.value[i];
    c.half[i] = slack >= 0.0 ? std::sqrt(slack / (t - c.start[i])) : -1.0;
  }
}

// Each piece keeps the part of it where its owner lies at most at the new level; the rest
// passes to the new start, index c.size.
void cut_pieces(const Pieces& old, const Starts& c, double lo, Pieces& next) {
  const std::size_t fresh = c.size;
  next.right.clear();
  next.owner.clear();
  double a = lo;
  for (std::size_t k = 0; k < old.right.size(); ++k) {
    const double b = old.right[k];
    const std::size_t o = old.owner[k];
    const double from = std::max(a, c.mean[o] - c.half[o]);
    const double to = std::min(b, c.mean[o] + c.half[o]);
    if (c.half[o] >= 0.0 && from <= to) {
      if (from > a) next.append(from, fresh, fresh);
      next.append(to, o, fresh);
      if (to < b) next.append(b, fresh, fresh);
    } else {
      next.append(b, fresh, fresh);
    }
    a = b;
  }
}

// Drops the starts that own no piece, keeping the order, adds the new start when it owns one,
// and renumbers the owners. `index` is scratch.
void keep_owners(Starts& c, Pieces& pieces, double t, double s_t, double q_t, double g_t,
                 std::vector<std::size_t>& index) {
  const std::size_t none = std::numeric_limits<std::size_t>::max();
  index.assign(c.size + 1, none);
  for (std::size_t o : pieces.owner) index[o] = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < c.size; ++i) {
    if (index[i] == none) continue;
    c.move(i, kept);
    index[i] = kept++;
  }
  const bool fresh_owns = index[c.size] != none;
  c.size = kept;
  if (fresh_owns) {
    index[index.size() - 1] = kept;
    c.push(t, s_t, q_t, g_t);
  }
  for (std::size_t& o : pieces.owner) o = index[o];
}

struct CentredRange {
  double lo, hi;
};

// Least and greatest centred observation; stops when the centred values or their sum of squares
// overflow.
CentredRange centred_range(const double* data, std::size_t n, double reference) {
  CentredRange r{0.0, 0.0};
  double q = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double y = data[i] - reference;
    r.lo = std::min(r.lo, y);
    r.hi = std::max(r.hi, y);
    q += y * y;
  }
  check_finite_cost(r.lo);
  check_finite_cost(r.hi);
  check_finite_cost(q);
  return r;
}

}  // namespace

PeltSegmentation functional_pruning(const double* data, std::size_t n, double beta) {
  const double reference = centring_reference(data, n);
  const CentredRange range = centred_range(data, n, reference);
  PeltSegmentation r;
  r.cost.assign(n + 1, std::numeric_limits<double>::infinity());
  r.last.assign(n + 1, 0);
  r.evaluated.assign(n, 0);
  r.cost[0] = -beta;
  Starts starts;
  starts.push(0.0, 0.0, 0.0, 0.0);
  Pieces pieces, next;
  pieces.right.push_back(range.hi);
  pieces.owner.push_back(0);
  std::vector<std::size_t> index;
  double s_t = 0.0, q_t = 0.0;
  for (std::size_t step = 1; step <= n; ++step) {
    poll_interrupt(starts.size + pieces.right.size() + kStepWork);
    const double y = data[step - 1] - reference;
    const double t = static_cast<double>(step);
    s_t += y;
    q_t += y * y;
    const double least = evaluate(starts, t, s_t, q_t);
    const double tol = kTieShare * (q_t + std::fabs(least));
    std::size_t chosen = 0;
    while (starts.value[chosen] > least + tol) ++chosen;
    const double f_t = starts.value[chosen];
    r.cost[step] = f_t;
    r.last[step] = static_cast<std::uint64_t>(starts.start[chosen]);
    r.evaluated[step - 1] = starts.size;
    const double g_t = f_t + beta;
    sublevel_widths(starts, t, g_t, tol);
    cut_pieces(pieces, starts, range.lo, next);
    std::swap(pieces, next);
    keep_owners(starts, pieces, t, s_t, q_t, g_t, index);
  }
  r.candidates.resize(starts.size);
  for (std::size_t i = 0; i < starts.size; ++i) {
    r.candidates[i] = static_cast<std::uint64_t>(starts.start[i]);
  }
  return r;
}

}  // namespace qtm_detail
