// Bench-only hook, compiled by bench/scaling.R with Rcpp::sourceCpp: the bare engine work of a
// QTM "gaussian_mean" / "both" run without the dynamic program around it. Given the series and
// the run's live-candidate counts `nb`, it keeps the same window of GaussianMean tests and, at
// every position, feeds and judges them from the newest back to the one that the run found
// inadmissible (exactly the update and passes calls of the run), then drops the older ones and
// appends a fresh test. What QTM adds on top (tables, segment costs, record moves) is the
// difference between the two times.

// [[Rcpp::plugins(cpp17)]]
#include <Rcpp.h>

#include <deque>
#include <vector>

// bench/scaling.R copies this file beside the library's headers before compiling it.
#include "segment_test_gaussian_mean.h"

// [[Rcpp::export]]
double bare_focus_steps(std::vector<double> const& x, std::vector<double> const& nb, double gamma) {
  const std::size_t n = x.size();
  std::deque<GaussianMean> live;
  live.emplace_back();
  double passed = 0.0;  // returned, so that no call can be optimised away
  for (std::size_t t = 1; t <= n; ++t) {
    // kept after this step: the live count of the next step less its fresh candidate
    const std::size_t kept = t < n ? static_cast<std::size_t>(nb[t]) - 1 : live.size();
    const std::size_t dropped = live.size() - kept;
    const std::size_t oldest_fed = dropped > 0 ? dropped - 1 : 0;
    for (std::size_t i = live.size(); i-- > oldest_fed;) {
      GaussianMean& test = live[i];
      test.update(x[t - 1]);
      // the run judges a segment of two or more observations; the newest test has just one
      if (i + 1 < live.size() && test.passes(gamma)) passed += 1.0;
    }
    for (std::size_t d = 0; d < dropped; ++d) live.pop_front();
    live.emplace_back();
  }
  return passed;
}
