// Bench-only hook, compiled by bench/variants.R with Rcpp::sourceCpp: runs the candidate dynamic
// program over a scanning Gaussian-mean test wrapped so that every `passes` call is counted, and
// reports how many of them were settled before the O(n) scan of the splits.

// [[Rcpp::plugins(cpp17)]]
#include <Rcpp.h>

#include <string>
#include <vector>

// bench/variants.R copies this file beside the library sources; sourceCpp then compiles the
// sources of the included headers (failure, segment cost, dynamic program) with it.
#include "failure.h"
#include "qtm_dynamic_program.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean_variants.h"

namespace {

struct PassCounts {
  double calls = 0.0;
  double without_scan = 0.0;
};

// Forwards to Test and counts its decisions; the counts live with the caller, shared by every
// candidate of the run.
template <class Test>
class CountedPasses {
 public:
  using Series = typename Test::Series;

  template <class... Args>
  CountedPasses(Series const& series, unsigned long long start, PassCounts* counts, Args&... args)
      : test_(series, start, args...), counts_(counts) {}
  CountedPasses(CountedPasses&&) = default;
  CountedPasses& operator=(CountedPasses&&) = default;

  void update(double x) { test_.update(x); }

  bool passes(double gamma) const {
    counts_->calls += 1.0;
    if (test_.accepts_without_scan(gamma)) {
      counts_->without_scan += 1.0;
      return true;
    }
    return test_.passes(gamma);
  }

 private:
  Test test_;
  PassCounts* counts_;
};

template <class Test, class... Args>
Rcpp::NumericVector counted_run(std::vector<double> const& x, double gamma, Args... args) {
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  PassCounts counts;
  PassCounts* counts_ptr = &counts;
  const qtm_detail::QtmTables tables =
      qtm_detail::qtm_run<CountedPasses<Test>>(x, gamma, qtm_detail::QtmRule::kBoth, cost, counts_ptr, args...);
  const double segments = static_cast<double>(tables.segment_counts.back());
  return Rcpp::NumericVector::create(Rcpp::Named("calls") = counts.calls,
                                     Rcpp::Named("without_scan") = counts.without_scan,
                                     Rcpp::Named("segments") = segments);
}

}  // namespace

// [[Rcpp::export]]
Rcpp::NumericVector quick_bound_share(std::vector<double> x, double gamma, std::string subtests,
                                      double sigma2, int r_min, double r_min_frac) {
  const unsigned long long n = x.size();
  if (subtests == "both_msl") return counted_run<GaussianMeanMSL>(x, gamma, sigma2);
  if (subtests == "both_ms_refined") {
    return counted_run<GaussianMeanMSFamily>(x, gamma, sigma2, n, 1.0, 0.5);
  }
  if (subtests == "both_rmin") {
    return counted_run<GaussianMeanRMin>(x, gamma, sigma2, static_cast<unsigned long long>(r_min),
                                         r_min_frac);
  }
  Rcpp::stop("no scanning test for '%s'", subtests);
}
