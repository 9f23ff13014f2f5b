/*
 * Entry point from R for the segmentation: it turns loosely typed arguments into one checked set
 * of options and picks the procedure to run. A static table maps a test name and a subtests name
 * to a runner, and the same table decides which subtests count as multiscale. That classification
 * steers the checks on gamma, the rule name and sigma2 as well as the final lookup. Checks come
 * first, then the AR(1) coefficient, then the segment cost that depends on it, and last the
 * runner.
 */
#include <Rcpp.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ar1_rho.h"
#include "finite.h"
#include "qtm_dispatch.h"
#include "r_result.h"
#include "segment_cost.h"
#include "test_gaussian_mean_variants.h"

namespace qtm_detail {

namespace {

// The three admissibility rules of the dynamic program; any test accepts them.
constexpr char const* kRules[] = {"both", "right", "none"};

// Names of the segment test families, in the order in which they are tried.
constexpr char const* kTests[] = {"gaussian_mean", "gamma_rate",     "gaussian_variance",
                                  "quantile",      "quantileExact",  "varCost",
                                  "WilcoxonCost",  "MedianMoodCost", "AR1",
                                  "AR1Profile",    "AR1Focus"};

// One row of the lookup table. A row with a subtests name matches only that exact name, while a
// row with nullptr matches any subtests that is not multiscale and leaves the rule for the runner
// to read from the options.
struct DispatchRow {
  char const* test;
  char const* subtests;  // nullptr: the row serves the three rules
  QtmRunner run;
};

// The single table that decides which procedure runs. Multiscale subtests (rows with a
// subtests name) require test "gaussian_mean" and run their own procedure.
constexpr DispatchRow kDispatch[] = {
    {"gaussian_mean", "verzelen", run_verzelen},
    {"gaussian_mean", "both_msl", run_both_msl},
    {"gaussian_mean", "both_ms_refined", run_both_ms_refined},
    {"gaussian_mean", "both_focus_lil", run_both_focus_lil},
    {"gaussian_mean", "both_rmin", run_both_rmin},
    {"gaussian_mean", "both_calibrated", run_both_calibrated},
    {"gaussian_mean", "both_correction", run_both_correction},
    {"gaussian_mean", "both_empirical", run_both_empirical},
    {"gaussian_mean", "both_lengthonly", run_both_lengthonly},
    {"gaussian_mean", "both_mosum_sqrt", run_both_mosum_sqrt},
    {"gaussian_mean", "both_mosum", run_both_mosum},
    {"gaussian_mean", "both_mosum_adaptive", run_both_mosum_adaptive},
    {"gaussian_mean", nullptr, run_gaussian_mean},
    {"gamma_rate", nullptr, run_gamma_rate},
    {"gaussian_variance", nullptr, run_gaussian_variance},
    {"quantile", nullptr, run_quantile},
    {"quantileExact", nullptr, run_quantile_exact},
    {"varCost", nullptr, run_var_cost},
    {"WilcoxonCost", nullptr, run_wilcoxon_cost},
    {"MedianMoodCost", nullptr, run_median_mood_cost},
    {"AR1", nullptr, run_ar1},
    {"AR1Profile", nullptr, run_ar1_profile},
    {"AR1Focus", nullptr, run_ar1_focus},
};

// The array is taken by reference so that its length N is deduced and a new name needs no separate
// count. Comparison is exact, including case.
template <std::size_t N>
bool one_of(std::string const& s, char const* const (&names)[N]) {
  for (char const* name : names) {
    if (s == name) return true;
  }
  return false;
}

// Derived from the dispatch table, so adding a row with a subtests name also changes which checks
// QTM applies to that name.
bool is_multiscale(std::string const& subtests) {
  for (DispatchRow const& row : kDispatch) {
    if (row.subtests != nullptr && subtests == row.subtests) return true;
  }
  return false;
}

bool is_ar1_test(std::string const& test) {
  return test == "AR1" || test == "AR1Profile" || test == "AR1Focus";
}

// Finds the runner by test name and by kind of row. For "gaussian_mean" with "right", the subtests
// is not multiscale, so the twelve named rows are passed over and the nullptr row gives
// run_gaussian_mean.
QtmRunner find_runner(std::string const& test, std::string const& subtests) {
  const bool multiscale = is_multiscale(subtests);
  for (DispatchRow const& row : kDispatch) {
    if (test != row.test) continue;
    if (multiscale ? (row.subtests != nullptr && subtests == row.subtests)
                   : row.subtests == nullptr) {
      return row.run;
    }
  }
  // QTM has checked both names before calling, so this is reached only if a name in kTests has no
  // matching row.
  Rcpp::stop("Unknown test type: '%s'.", test);
}

// NaN stands for "not given", which also covers R's numeric NA; infinite values are passed through
// unchanged.
double or_default(double value, double fallback) {
  return std::isnan(value) ? fallback : value;
}

}  // namespace

}  // namespace qtm_detail

// Fewest-segment segmentation: validates the options in a fixed order, derives the AR(1)
// coefficient and the segment cost, and runs the procedure that (test, subtests) selects.
// [[Rcpp::export]]
Rcpp::List QTM(std::vector<double> data, double gamma, std::string test, std::string subtests,
               double sigma2, double rho, bool ar1_profile, double quantile, std::string cost,
               int r_min, double r_min_frac, double calib_a, double calib_b, double calib_c) {
  using namespace qtm_detail;
  // The order of the checks decides which message a call with several bad arguments gets, so
  // moving one changes what users see.
  if (data.empty()) Rcpp::stop("'data' must contain at least one observation.");
  for (double x : data) {
    if (!is_finite(x)) Rcpp::stop("'data' must contain only finite observations.");
  }
  const bool multiscale = is_multiscale(subtests);
  // Multiscale procedures accept a gamma of zero or below, the others need it strictly positive.
  // Finiteness is tested first in both cases because a NaN would slip past the comparison with
  // zero.
  if (multiscale) {
    if (!is_finite(gamma)) Rcpp::stop("gamma must be finite");
  } else if (!is_finite(gamma) || gamma <= 0.0) {
    Rcpp::stop("gamma must be finite and positive");
  }
  if (!one_of(test, kTests)) Rcpp::stop("Unknown test type: '%s'.", test);
  if (cost != "auto" && cost != "gaussian" && cost != "ar1") {
    Rcpp::stop("Unknown cost type: '%s'.", cost);
  }
  // Only names that are not multiscale remain to be matched with the three rules. The list in the
  // message is written by hand and has to follow the dispatch table.
  if (!multiscale && !one_of(subtests, kRules)) {
    Rcpp::stop(
        "'subtests' must be one of 'both', 'right', 'none', 'verzelen', 'both_msl', "
        "'both_ms_refined', 'both_focus_lil', 'both_rmin', 'both_calibrated', "
        "'both_correction', 'both_empirical', 'both_lengthonly', 'both_mosum_sqrt', "
        "'both_mosum', or 'both_mosum_adaptive'.");
  }
  if (multiscale) {
    if (test != "gaussian_mean") Rcpp::stop("multiscale subtests require test = 'gaussian_mean'");
    check_noise_variance(sigma2);
  }
  if (subtests == "both_rmin") {
    if (r_min < 1) Rcpp::stop("r_min must be at least one");
    // The interval is half open: 0 is accepted and 0.5 is refused.
    if (!is_finite(r_min_frac) || r_min_frac < 0.0 || r_min_frac >= 0.5) {
      Rcpp::stop("r_min_frac must be finite and in [0, 0.5)");
    }
  }
  if (test == "quantile" || test == "quantileExact") {
    if (!is_finite(quantile) || quantile <= 0.0 || quantile > 0.5) {
      Rcpp::stop("quantile must be finite and in (0, 0.5]");
    }
  }
  if (test == "gamma_rate") {
    for (double x : data) {
      if (!(x > 0.0)) Rcpp::stop("'data' must be strictly positive for test 'gamma_rate'.");
    }
  }

  // The coefficient is resolved when either the cost or the test needs it, and it overwrites the
  // argument, so the cost, the options and the returned list all carry the same value.
  const bool ar1_test = is_ar1_test(test);
  if (cost == "ar1" || ar1_test) {
    rho = resolve_ar1_rho(data, rho);
  }
  // "auto" follows the test, while an explicit choice wins over it: test "AR1" with cost
  // "gaussian" still resolves rho for the test but builds the cost without it.
  const bool ar1_cost = cost == "ar1" || (cost == "auto" && ar1_test);
  const SegmentCost segment_cost = ar1_cost ? SegmentCost(data, 1, rho) : SegmentCost(data, 0, 0.0);

  const QtmRunner run = find_runner(test, subtests);
  // sigma2 is checked here for AR1Focus and for AR1 without profiling; AR1Profile, and AR1 with
  // ar1_profile set, skip the check.
  if ((test == "AR1" && !ar1_profile) || test == "AR1Focus") {
    check_noise_variance(sigma2);
  }
  // The values are positional and several neighbours share a type, so a swapped pair such as
  // sigma2 and rho would still compile.
  const QtmOptions options{data,
                           gamma,
                           subtests,
                           sigma2,
                           rho,
                           ar1_profile,
                           quantile,
                           r_min,
                           r_min_frac,
                           or_default(calib_a, GaussianMeanBothCalibrated::kDefaultA),
                           or_default(calib_b, GaussianMeanBothCalibrated::kDefaultB),
                           or_default(calib_c, GaussianMeanBothCalibrated::kDefaultC),
                           segment_cost};
  Rcpp::List result = run(options);
  // AR(1) tests also report the resolved rho, which may differ from the argument, and sigma2 as it
  // was passed in.
  if (ar1_test) return Rcpp::List(with_doubles(result, {{"rho", rho}, {"sigma2", sigma2}}));
  return result;
}
