#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "failure.h"
#include "finite.h"
#include "qtm_dynamic_program.h"
#include "qtm_rule.h"
#include "series_centre.h"

namespace qtm_detail {

// Validates the options of the segmentation with a caller-supplied test and returns its rule:
// here only the three rule names are accepted.
inline QtmRule qtm0_rule(std::vector<double> const& x, std::string const& subtests) {
  if (x.empty()) fail("'data' must contain at least one observation.");
  if (subtests == "both") return QtmRule::kBoth;
  if (subtests == "right") return QtmRule::kRight;
  if (subtests == "none") return QtmRule::kNone;
  fail("Invalid value for 'subtests'. Must be 'both', 'right', or 'none'.");
}

// The fewest segments that the caller's test accepts, then the least residual sum of squares.
// A candidate is just its start tau; `accept(first, length)` judges the segment of `length` >= 2
// observations beginning at `first` and is asked once per live candidate and step. Segments of
// one observation are always accepted.
//
// Under "both" every candidate is judged before the choice, and only the accepted candidates
// whose start is after the latest rejected start may be chosen: an older candidate's segment
// contains the rejected one. With `use_pruning`, a candidate tau with as many segments as the
// new start t and a worse value at t is dropped: starting the last segment at t instead is
// never worse, since the RSS of a segment is at least the sum of the RSS of its two parts.
//
// The costs are sums of the observations minus the centring reference, so they do not depend on
// the data's offset; `accept` still sees the observations themselves. Sums or a chosen cost that
// are not finite stop the call.
template <class Accept>
QtmTables qtm0_run(std::vector<double> const& x, QtmRule rule, bool use_pruning, Accept&& accept) {
  const unsigned long long n = x.size();
  const double reference = centring_reference(x.data(), x.size());
  std::vector<double> sum(n + 1, 0.0), square(n + 1, 0.0);
  for (unsigned long long k = 0; k < n; ++k) {
    const double y = x[k] - reference;
    sum[k + 1] = sum[k] + y;
    square[k + 1] = square[k] + y * y;
  }
  check_finite_cost(sum[n]);
  check_finite_cost(square[n]);
  QtmTables tables(n);
  std::vector<double> const& best_cost = tables.cost_table;
  std::vector<unsigned long long> const& best_count = tables.segment_counts;

  // value of ending the last segment (tau, t] at t: (Q + F[tau]) - S^2 / length
  auto value = [&](unsigned long long tau, unsigned long long t) {
    const double s = sum[t] - sum[tau];
    return (square[t] - square[tau] + best_cost[tau]) - s * s / static_cast<double>(t - tau);
  };

  std::vector<unsigned long long> live, accepted;
  live.reserve(n + 1);
  accepted.reserve(n + 1);
  live.push_back(0);

  for (unsigned long long t = 1; t <= n; ++t) {
    tables.nb[t - 1] = live.size();
    unsigned long long rejected_max = 0;
    accepted.clear();
    for (unsigned long long tau : live) {
      if (t - tau >= 2 && !accept(x.data() + tau, t - tau)) {
        rejected_max = std::max(rejected_max, tau);
        continue;
      }
      accepted.push_back(tau);
    }

    // starts are increasing, so the starts after the latest rejection form a suffix
    auto choosable = accepted.begin();
    if (rule == QtmRule::kBoth) {
      choosable = std::lower_bound(accepted.begin(), accepted.end(), rejected_max);
    }
    StepChoice choice;
    for (auto it = choosable; it != accepted.end(); ++it) {
      const double v = value(*it, t);
      const unsigned long long m = best_count[*it] + 1;
      if (m < choice.count) {
        choice = StepChoice{v, m, *it};
      } else if (m == choice.count && choice.value > v) {
        choice.value = v;
        choice.start = *it;
      }
    }
    // finite sums can still give a value of -inf, from an overflowing squared segment sum
    check_finite_cost(choice.value);
    tables.cost_table[t] = choice.value;
    tables.segment_counts[t] = choice.count;
    tables.last_starts[t] = choice.start;

    if (rule == QtmRule::kBoth) accepted.erase(accepted.begin(), choosable);
    if (rule != QtmRule::kNone) live.swap(accepted);
    if (use_pruning) {
      live.erase(std::remove_if(live.begin(), live.end(),
                                [&](unsigned long long tau) {
                                  return best_count[tau] == choice.count &&
                                         value(tau, t) > choice.value;
                                }),
                 live.end());
    }
    live.push_back(t);
  }

  tables.last_index_set.assign(live.rbegin(), live.rend());
  return tables;
}

}  // namespace qtm_detail
