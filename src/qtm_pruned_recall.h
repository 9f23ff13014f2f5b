#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace qtm_detail {

// An upper bound of the statistic of one start, or of every live start of a node of an anchor's
// tree, at the endpoint `at` (0: none; kDeadStart: a start that failed, which needs no bound any
// more). The pruned programs that keep them raise such a bound to a later endpoint from a few
// sums, in place of a search. Eight bytes: the endpoint of a series below 2^32 - 1 observations,
// and the bound rounded up to a float, which keeps it a bound.
struct RecalledBound {
  std::uint32_t at = 0;
  float bound = 0.0f;

  RecalledBound() = default;
  RecalledBound(unsigned long long endpoint, double b)
      : at(static_cast<std::uint32_t>(endpoint)), bound(float_above(b)) {}

  // the least float not below b (NaN stays NaN)
  static float float_above(double b) {
    const double top = std::numeric_limits<float>::max();
    if (b > top) return std::numeric_limits<float>::infinity();
    if (b < -top) return -std::numeric_limits<float>::max();
    const float f = static_cast<float>(b);
    return f < b ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
  }
};

constexpr unsigned long long kDeadStart = ~std::uint32_t{0};

// Whether the programs that keep them can: endpoints below kDeadStart.
inline bool recall_fits(unsigned long long n) {
  return n < kDeadStart;
}

// The bound of the live starts of node `node` (over n1 = first..last, starts a - n1) that the
// descent settled below it at t: its start's own bound at t (`starts`, by start), or the larger
// of its children's (`nodes`, by node), a child past the live starts (n1 > live_len) holding
// none. Left unset when one of them is unknown.
inline void settle_node(std::vector<RecalledBound>& nodes, std::vector<RecalledBound> const& starts,
                        unsigned long long a, unsigned long long t, unsigned long long live_len,
                        unsigned long long node, unsigned long long first,
                        unsigned long long last) {
  RecalledBound& r = nodes[node];
  r.at = 0;
  if (first == last) {
    RecalledBound const& own = starts[a - first];
    if (own.at == t) r = own;
    if (own.at == kDeadStart) r = RecalledBound{t, -std::numeric_limits<double>::infinity()};
    return;
  }
  const unsigned long long mid = first + (last - first) / 2;
  double bound = -std::numeric_limits<double>::infinity();
  for (unsigned long long child = 2 * node; child <= 2 * node + 1; ++child) {
    if ((child == 2 * node ? first : mid + 1) > live_len) continue;
    RecalledBound const& c = nodes[child];
    if (c.at != t) return;
    bound = std::max<double>(bound, c.bound);
  }
  r = RecalledBound{t, bound};
}

}  // namespace qtm_detail
