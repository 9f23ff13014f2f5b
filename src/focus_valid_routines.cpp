#include <Rcpp.h>

#include <vector>

#include "interrupt.h"
#include "segment_test_gaussian_mean.h"
#include "series_centre.h"

// Whether a whole series passes the Gaussian mean test at `gamma`, judged at its end or, with
// `every_prefix`, at every prefix (stopping at the first prefix whose statistic exceeds gamma).
// [[Rcpp::export]]
bool focus_valid_cpp(std::vector<double> data, double gamma, bool every_prefix) {
  // the split gains do not depend on the offset; centring keeps their sums on the scale of the
  // variation
  qtm_detail::GaussianMean test;
  for (double x : qtm_detail::centred_series(data)) {
    test.update(x);
    // a statistic reads every hull point: on a convex path the prefixes take quadratic time
    const unsigned long long read =
        every_prefix ? test.focus.increase.size + test.focus.decrease.size : 0;
    qtm_detail::poll_interrupt(qtm_detail::kFocusWork + read);
    if (every_prefix && test.statistic() > gamma) return false;
  }
  return gamma >= test.statistic();
}
