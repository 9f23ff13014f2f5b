/*
 * Recovers segment ends by following last starts back from n: {0, 0, 0, 2} yields 3, then 2,
 * reversed to {2, 3}.
 */
#include "qtm_dynamic_program.h"

namespace qtm_detail {

std::vector<unsigned long long> reconstruct_changepoints(
    std::vector<unsigned long long> const& last_starts) {
  std::vector<unsigned long long> ends;
  const unsigned long long n = last_starts.size() - 1;
  ends.reserve(n / 2 + 1);
  for (unsigned long long e = n; e != 0; e = last_starts[e]) {
    // Each step must move strictly left, or the walk would never reach 0.
    if (last_starts[e] >= e) fail("Internal error while reconstructing the QTM partition.");
    ends.push_back(e);
  }
  std::reverse(ends.begin(), ends.end());
  return ends;
}

}  // namespace qtm_detail
