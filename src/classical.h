#pragma once

// Classical mean-change segmentations of a unit-variance Gaussian series: optimal partitioning,
// PELT and segment neighbourhood. Plain C++ without R; the entry functions in
// classical_routines.cpp validate the arguments and build the R lists.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "failure.h"
#include "finite.h"
#include "interrupt.h"
#include "series_centre.h"

namespace qtm_detail {

// The costs do not depend on the data's offset: every sum is taken on the observations minus
// the centring reference (series_centre.h), so that the sums have the size of the variation,
// not of the offset. Each least cost is checked: an overflowing sum of squares leaves no value
// below +inf, and an overflowing squared segment sum gives a value of -inf that would win.

// Entry j (j = 0..n) describes the first j observations: the position j as a double, the sum
// S(j) and the sum of squares Q(j) of the centred observations, accumulated left to right.
struct PrefixTables {
  std::vector<double> position;
  std::vector<double> sum;
  std::vector<double> sum_sq;
};

inline PrefixTables prefix_tables(const std::vector<double>& data) {
  const std::size_t n = data.size();
  const double reference = centring_reference(data.data(), n);
  PrefixTables p;
  p.position.resize(n + 1);
  p.sum.resize(n + 1);
  p.sum_sq.resize(n + 1);
  p.position[0] = p.sum[0] = p.sum_sq[0] = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double y = data[j] - reference;
    p.position[j + 1] = static_cast<double>(j + 1);
    p.sum[j + 1] = p.sum[j] + y;
    p.sum_sq[j + 1] = p.sum_sq[j] + y * y;
  }
  return p;
}

// The origins tau offered as the start of the last segment at one end t, as parallel contiguous
// arrays: position tau, S(tau), Q(tau) and the best cost of the observations before tau.
struct Origins {
  const double* position;
  const double* sum;
  const double* sum_sq;
  const double* cost;
  std::size_t size;
};

// The end t of the last segment, with S(t) and Q(t).
struct SegmentEnd {
  double position;
  double sum;
  double sum_sq;
};

// The first origin of least value; index == size when no value is below +inf.
struct Choice {
  double value;
  std::size_t index;
};

namespace classical_lanes {

// Two doubles processed together; every lane operation rounds exactly as the scalar one does.
typedef double Pair __attribute__((vector_size(16)));

inline Pair load(const double* a) {
  Pair r;
  std::memcpy(&r, a, sizeof r);
  return r;
}

inline Pair broadcast(double x) {
  return Pair{x, x};
}

// NaN values never replace the running minimum, as with a strict "less than" scan.
inline double min_of(double a, double b) {
  return a < b ? a : b;
}

// Minima are tracked per block without branches; only the block holding the overall minimum is
// scanned again for the first position of that value.
constexpr std::size_t kBlock = 64;

}  // namespace classical_lanes

// values[i] = (Q(t) - Q(tau_i) + F(tau_i)) - (S(t) - S(tau_i))^2 / (t - tau_i) + beta, left to
// right, for every origin; returns the first origin whose value is least, the minimum being taken
// with strict "less than" from +inf in origin order.
inline Choice offer_origins(const Origins& o, const SegmentEnd& end, double beta, double* values) {
  using namespace classical_lanes;
  const std::size_t m = o.size;
  const std::size_t paired = m & ~std::size_t(3);
  const double inf = std::numeric_limits<double>::infinity();
  const Pair t = broadcast(end.position), s_t = broadcast(end.sum);
  const Pair q_t = broadcast(end.sum_sq), pen = broadcast(beta);
  double best = inf;
  std::size_t best_from = m;
  std::size_t i = 0;
  while (i < paired) {
    const std::size_t from = i, to = std::min(paired, i + kBlock);
    Pair low0 = broadcast(inf), low1 = low0;
    for (; i < to; i += 4) {
      const Pair d0 = s_t - load(o.sum + i), d1 = s_t - load(o.sum + i + 2);
      const Pair v0 = ((q_t - load(o.sum_sq + i)) + load(o.cost + i)) -
                      d0 * d0 / (t - load(o.position + i)) + pen;
      const Pair v1 = ((q_t - load(o.sum_sq + i + 2)) + load(o.cost + i + 2)) -
                      d1 * d1 / (t - load(o.position + i + 2)) + pen;
      std::memcpy(values + i, &v0, sizeof v0);
      std::memcpy(values + i + 2, &v1, sizeof v1);
      low0 = v0 < low0 ? v0 : low0;
      low1 = v1 < low1 ? v1 : low1;
    }
    const Pair low = low0 < low1 ? low0 : low1;
    const double block_min = min_of(low[0], low[1]);
    if (block_min < best) {
      best = block_min;
      best_from = from;
    }
  }
  for (; i < m; ++i) {
    const double d = end.sum - o.sum[i];
    const double v =
        ((end.sum_sq - o.sum_sq[i]) + o.cost[i]) - d * d / (end.position - o.position[i]) + beta;
    values[i] = v;
    if (v < best) {
      best = v;
      best_from = i;
    }
  }
  if (best_from == m) return Choice{inf, m};
  std::size_t k = best_from;
  while (!(values[k] == best)) ++k;
  return Choice{values[k], k};
}

// Best penalised costs F(0..n) (F(0) = -beta) and the start last(j) of the final segment of the
// optimum for x_1..x_j.
struct PenalisedSegmentation {
  std::vector<double> cost;
  std::vector<std::uint64_t> last;
};

// Segment ends from the last-start table: follow last() from n down to 0, ascending, ending with
// n. Terminates because last(j) < j.
inline std::vector<int> back_track(const std::vector<std::uint64_t>& last) {
  const std::uint64_t n = last.size() - 1;
  std::vector<int> ends;
  for (std::uint64_t a = last[n]; a != 0; a = last[a]) ends.push_back(static_cast<int>(a));
  std::reverse(ends.begin(), ends.end());
  ends.push_back(static_cast<int>(n));
  return ends;
}

// Optimal partitioning: F(j) = min over k <= j - min_length of F(k) + RSS(x_(k+1)..x_j) + beta,
// smallest k on ties, so that no segment is shorter than min_length; F(j) = +inf for
// j < min_length. Theta(n^2); the user may interrupt between ends. Requires min_length >= 1.
inline PenalisedSegmentation optimal_partitioning(const std::vector<double>& data, double beta,
                                                  std::size_t min_length = 1) {
  const std::size_t n = data.size();
  const PrefixTables p = prefix_tables(data);
  PenalisedSegmentation r{std::vector<double>(n + 1, std::numeric_limits<double>::infinity()),
                          std::vector<std::uint64_t>(n + 1, 0)};
  r.cost[0] = -beta;
  std::vector<double> values(n + 1);
  for (std::size_t j = min_length; j <= n; ++j) {
    poll_interrupt(j);
    const Origins all{p.position.data(), p.sum.data(), p.sum_sq.data(), r.cost.data(),
                      j - min_length + 1};
    const Choice c =
        offer_origins(all, SegmentEnd{p.position[j], p.sum[j], p.sum_sq[j]}, beta, values.data());
    check_finite_cost(c.value);
    r.cost[j] = c.value;
    r.last[j] = c.index;
  }
  return r;
}

struct PeltSegmentation : PenalisedSegmentation {
  std::vector<std::uint64_t> candidates;  // the candidate set after step n, ascending
  std::vector<std::uint64_t> evaluated;   // entry t-1: candidates evaluated at step t
};

// One step t of pelt(): the first `offered` candidates offered as origins, F(t), last(t) and
// the number evaluated recorded in r; returns the pruning bound F(t) + beta. With no origin
// offered (t < min_length) F(t) stays +inf.
inline double offer_step(const std::vector<double>& position, const std::vector<double>& sum,
                         const std::vector<double>& sum_sq, const std::vector<double>& cost,
                         std::vector<double>& values, std::size_t offered, std::size_t t,
                         double s_t, double q_t, double beta, PeltSegmentation& r) {
  r.evaluated[t - 1] = offered;
  if (offered == 0) return std::numeric_limits<double>::infinity();
  const Origins live{position.data(), sum.data(), sum_sq.data(), cost.data(), offered};
  const Choice c =
      offer_origins(live, SegmentEnd{static_cast<double>(t), s_t, q_t}, beta, values.data());
  check_finite_cost(c.value);
  r.cost[t] = c.value;
  r.last[t] = static_cast<std::uint64_t>(position[c.index]);
  return r.cost[t] + beta;
}

// The same optimum as optimal_partitioning. Once F(tau) + RSS(x_(tau+1)..x_t) > F(t), i.e.
// v(tau) > F(t) + beta, at some step t, the origin t beats tau at every end s >= t + min_length
// (RSS(tau..s) >= RSS(tau..t) + RSS(t..s)), so tau is dropped after step t + min_length - 1 (at
// once with min_length 1). Only the origins tau <= t - min_length are offered at t; they form a
// prefix of the candidates, which stay in increasing order, so ties still go to the smallest
// origin. The data are read in place; the candidate arrays grow with the largest live set, not
// with n, and S(t), Q(t) are accumulated, centred, as prefix_tables does.
inline PeltSegmentation pelt(const double* data, std::size_t n, double beta,
                             std::size_t min_length = 1) {
  PeltSegmentation r;
  r.cost.assign(n + 1, std::numeric_limits<double>::infinity());
  r.last.assign(n + 1, 0);
  r.evaluated.assign(n, 0);
  r.cost[0] = -beta;
  // the candidate set, compacted in place after every step so that it stays contiguous
  std::vector<double> position(1, 0.0), sum(1, 0.0), sum_sq(1, 0.0), cost(1, -beta), values(1);
  // the step at which each candidate was found beaten, or never
  constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> beaten_at(1, kNever);
  std::size_t m = 1;
  const double reference = centring_reference(data, n);
  double s_t = 0.0, q_t = 0.0;
  for (std::size_t t = 1; t <= n; ++t) {
    poll_interrupt(m + kStepWork);
    const double y = data[t - 1] - reference;
    s_t += y;
    q_t += y * y;
    std::size_t offered = m;
    while (offered > 0 &&
           position[offered - 1] + static_cast<double>(min_length) > static_cast<double>(t)) {
      --offered;
    }
    const double bound =
        offer_step(position, sum, sum_sq, cost, values, offered, t, s_t, q_t, beta, r);
    // survivors before the first pruned candidate stay where they are
    std::size_t kept = 0;
    auto stays = [&](std::size_t i) {
      if (i >= offered) return true;
      if (!(values[i] <= bound) && beaten_at[i] == kNever) beaten_at[i] = t;
      return beaten_at[i] == kNever || beaten_at[i] + min_length > t + 1;
    };
    while (kept < m && stays(kept)) ++kept;
    for (std::size_t i = kept; i < m; ++i) {
      if (stays(i)) {
        position[kept] = position[i];
        sum[kept] = sum[i];
        sum_sq[kept] = sum_sq[i];
        cost[kept] = cost[i];
        beaten_at[kept] = beaten_at[i];
        ++kept;
      }
    }
    if (kept == position.size()) {
      // std::vector grows its capacity geometrically, so this costs O(1) amortised
      for (std::vector<double>* a : {&position, &sum, &sum_sq, &cost, &values}) a->resize(kept + 1);
      beaten_at.resize(kept + 1);
    }
    position[kept] = static_cast<double>(t);
    sum[kept] = s_t;
    sum_sq[kept] = q_t;
    cost[kept] = r.cost[t];
    beaten_at[kept] = kNever;
    m = kept + 1;
  }
  r.candidates.resize(m);
  for (std::size_t i = 0; i < m; ++i) r.candidates[i] = static_cast<std::uint64_t>(position[i]);
  return r;
}

inline PeltSegmentation pelt(const std::vector<double>& data, double beta,
                             std::size_t min_length = 1) {
  return pelt(data.data(), data.size(), beta, min_length);
}

// Column-major (n+1) x K tables: cost(j, c) is the least RSS of x_1..x_j in c+1 segments (+inf
// where impossible) and index(j, c) the end of the c-th segment in that optimum (0 if none).
struct SegmentNeighbourhood {
  std::size_t rows;
  std::size_t columns;
  std::vector<double> cost;
  std::vector<std::uint64_t> index;

  double* cost_column(std::size_t c) { return cost.data() + c * rows; }
  std::uint64_t at_index(std::size_t j, std::size_t c) const { return index[c * rows + j]; }
};

// cost(k, c) = min over l = c m..k-m of (Q(k) - Q(l) + cost(l, c-1)) - (S(k) - S(l))^2 / (k - l),
// m = min_length, smallest l on ties: no segment is shorter than m, and rows k < (c + 1) m of
// column c stay +inf. Theta(K n^2); the user may interrupt between ends. Requires
// max_segments >= 1 and min_length >= 1.
inline SegmentNeighbourhood segment_neighbourhood(const std::vector<double>& data,
                                                  std::size_t max_segments,
                                                  std::size_t min_length = 1) {
  const std::size_t n = data.size(), rows = n + 1;
  const PrefixTables p = prefix_tables(data);
  SegmentNeighbourhood r{
      rows, max_segments,
      std::vector<double>(rows * max_segments, std::numeric_limits<double>::infinity()),
      std::vector<std::uint64_t>(rows * max_segments, 0)};
  double* first = r.cost_column(0);
  for (std::size_t j = min_length; j <= n; ++j) {
    first[j] = p.sum_sq[j] - p.sum[j] * p.sum[j] / p.position[j];
    check_finite_cost(first[j]);
  }
  std::vector<double> values(rows);
  for (std::size_t c = 1; c < max_segments && (c + 1) * min_length <= n; ++c) {
    const double* previous = r.cost_column(c - 1);
    double* column = r.cost_column(c);
    std::uint64_t* index = r.index.data() + c * rows;
    const std::size_t l0 = c * min_length;  // the first row of column c - 1 with a finite cost
    for (std::size_t k = l0 + min_length; k <= n; ++k) {
      poll_interrupt(k - c);
      const Origins splits{p.position.data() + l0, p.sum.data() + l0, p.sum_sq.data() + l0,
                           previous + l0, k - min_length - l0 + 1};
      // no penalty: adding +0 changes no value, as these sums never produce -0
      const Choice ch = offer_origins(splits, SegmentEnd{p.position[k], p.sum[k], p.sum_sq[k]}, 0.0,
                                      values.data());
      // every row k > c has a split with a finite previous cost
      check_finite_cost(ch.value);
      column[k] = ch.value;
      index[k] = l0 + ch.index;
    }
  }
  return r;
}

// Writes the c + 1 segment ends of the best segmentation into c+1 segments to ends[0..c]: n
// last, then the ends found by walking the index table back from (n, c); zeros where that
// segmentation does not exist. Allocates nothing, so that it can fill R vectors in place.
inline void segment_ends(const SegmentNeighbourhood& sn, std::size_t c, int* ends) {
  std::uint64_t e = sn.rows - 1;
  ends[c] = static_cast<int>(e);
  for (std::size_t d = c; d-- > 0;) {
    e = sn.at_index(e, d + 1);
    ends[d] = static_cast<int>(e);
  }
}

}  // namespace qtm_detail
