#pragma once

#include <vector>

#include "interrupt.h"
#include "qtm_dynamic_program.h"

// Under rule "right", while the whole prefix (0, t] passes, the candidate program takes it as the
// last segment and judges no other candidate; if it passes at every t, the tables follow from
// the series alone: cost (0, t], one segment and start 0 at every position, every candidate
// live. One test fed from the start decides it, in one pass; a pruned program that would judge
// every start at every step from the beginning is spared that work.

namespace qtm_detail {

// Whether (0, k] passes for every k = 2..n, with `test` fresh and fed the series in order.
template <class Test>
bool whole_prefix_passes(std::vector<double> const& x, double gamma, Test test) {
  for (unsigned long long k = 1; k <= x.size(); ++k) {
    poll_interrupt(kFocusWork);
    test.update(x[k - 1]);
    if (k >= 2 && !test.passes(gamma)) return false;
  }
  return true;
}

// The tables of rule "right" when the whole prefix passes at every position.
template <class Cost>
QtmTables whole_prefix_tables(unsigned long long n, Cost const& cost) {
  QtmTables tables(n);
  for (unsigned long long t = 1; t <= n; ++t) {
    tables.nb[t - 1] = t;
    tables.cost_table[t] = cost(0, t);
    tables.segment_counts[t] = 1;
    tables.last_starts[t] = 0;
  }
  tables.last_index_set.reserve(n + 1);
  for (unsigned long long s = n + 1; s-- > 0;) tables.last_index_set.push_back(s);
  return tables;
}

}  // namespace qtm_detail
