#pragma once

#include <cmath>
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

// An index in 0..size-1 from a draw u in [0, 1): floor(u size).
template <class Uniform>
std::size_t uniform_index(Uniform& uniform, std::size_t size) {
  std::size_t pick = static_cast<std::size_t>(uniform() * static_cast<double>(size));
  return pick >= size ? size - 1 : pick;  // a draw of exactly 1 from a coarse generator
}

// Bootstrap of the change between consecutive segments x[a..c-1] and x[c..b-1] (0-based,
// a < c < b): each replicate redraws both segments, with replacement, and takes the
// least-squares split of the joined window. `uniform` returns draws in [0, 1), one per redrawn
// observation, left segment first. The result holds the change position a + k of every
// replicate. The user may interrupt between replicates.
//
// Without a noise level (noise_sd not above 0) each segment is redrawn from its own
// observations. With one, each is redrawn as its mean plus deviations drawn from both segments'
// deviations from their own means, pooled and scaled so that their root mean square is
// noise_sd: a short segment's own spread falls short of the noise, its mean and both of its
// ends having been fitted to it, and the redraw would place the change too surely.
template <class Uniform>
std::vector<std::size_t> bootstrap_change(std::vector<double> const& x, std::size_t a,
                                          std::size_t c, std::size_t b, std::size_t replicates,
                                          Uniform& uniform, double noise_sd = 0.0) {
  std::vector<std::size_t> out;
  out.reserve(replicates);
  std::vector<double> window(b - a);
  const bool pooled = noise_sd > 0.0 && noise_sd <= 1.7976931348623157e308;
  std::vector<double> deviations;
  double left_mean = 0.0, right_mean = 0.0;
  if (pooled) {
    auto mean = [&](std::size_t from, std::size_t to) {
      double sum = 0.0;
      for (std::size_t i = from; i < to; ++i) sum += x[i];
      return sum / static_cast<double>(to - from);
    };
    left_mean = mean(a, c);
    right_mean = mean(c, b);
    deviations.resize(b - a);
    double squares = 0.0;
    for (std::size_t i = a; i < b; ++i) {
      deviations[i - a] = x[i] - (i < c ? left_mean : right_mean);
      squares += deviations[i - a] * deviations[i - a];
    }
    const double rms = std::sqrt(squares / static_cast<double>(b - a));
    const double scale = rms > 0.0 ? noise_sd / rms : 0.0;
    for (double& d : deviations) d *= scale;
  }
  auto draw = [&](std::size_t from, std::size_t to, std::size_t at, double centre) {
    for (std::size_t i = 0; i < to - from; ++i) {
      window[at + i] = pooled ? centre + deviations[uniform_index(uniform, deviations.size())]
                              : x[from + uniform_index(uniform, to - from)];
    }
  };
  for (std::size_t r = 0; r < replicates; ++r) {
    poll_interrupt((b - a) * kSplitWork);
    draw(a, c, 0, left_mean);
    draw(c, b, c - a, right_mean);
    out.push_back(a + best_split(window));
  }
  return out;
}

}  // namespace qtm_detail
