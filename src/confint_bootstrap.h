#pragma once

#include <cstddef>
#include <vector>

#include "interrupt.h"

namespace qtm_detail {

// The least-squares single change of w[0..m-1], m >= 2: the split k (1 <= k < m) maximising the
// RSS reduction of a two-mean fit, (S_k - k S_m / m)^2 m / (k (m - k)); ties keep the smallest k.
inline std::size_t best_split(std::vector<double> const& w) {
  const std::size_t m = w.size();
  double total = 0.0;
  for (double v : w) total += v;
  const double mean = total / static_cast<double>(m);
  double running = 0.0, best = -1.0;
  std::size_t best_k = 1;
  for (std::size_t k = 1; k < m; ++k) {
    running += w[k - 1] - mean;  // S_k - k S_m / m
    const double dk = static_cast<double>(k);
    const double gain =
        running * running * static_cast<double>(m) / (dk * static_cast<double>(m - k));
    if (gain > best) {
      best = gain;
      best_k = k;
    }
  }
  return best_k;
}

// Bootstrap of the change between consecutive segments x[a..c-1] and x[c..b-1] (0-based,
// a < c < b): each replicate redraws every segment from its own observations, with replacement,
// and takes the least-squares split of the joined window. `uniform` returns draws in [0, 1).
// The result holds the change position a + k of every replicate. The user may interrupt between
// replicates.
template <class Uniform>
std::vector<std::size_t> bootstrap_change(std::vector<double> const& x, std::size_t a,
                                          std::size_t c, std::size_t b, std::size_t replicates,
                                          Uniform& uniform) {
  std::vector<std::size_t> out;
  out.reserve(replicates);
  std::vector<double> window(b - a);
  auto draw = [&](std::size_t from, std::size_t to, std::size_t at) {
    const std::size_t size = to - from;
    for (std::size_t i = 0; i < size; ++i) {
      std::size_t pick = static_cast<std::size_t>(uniform() * static_cast<double>(size));
      if (pick >= size) pick = size - 1;  // a draw of exactly 1 from a coarse generator
      window[at + i] = x[from + pick];
    }
  };
  for (std::size_t r = 0; r < replicates; ++r) {
    poll_interrupt((b - a) * kSplitWork);
    draw(a, c, 0);
    draw(c, b, c - a);
    out.push_back(a + best_split(window));
  }
  return out;
}

}  // namespace qtm_detail
