#include <Rcpp.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ar1_rho.h"
#include "finite.h"
#include "qtm_dispatch_routines.h"
#include "qtm_series_scale.h"
#include "r_result_routines.h"
#include "segment_cost.h"
#include "segment_test_gaussian_mean_variants.h"

namespace qtm_detail {

namespace {

// The three admissibility rules of the dynamic program; any test accepts them.
constexpr char const* kRules[] = {"both", "right", "none"};

// What a procedure needs besides the series and gamma. The front end checks each in a fixed
// order (see QTM), whichever row asks for it.
enum Needs : unsigned {
  kNoNeeds = 0,
  kSigma2 = 1u << 0,               // a valid noise variance
  kSigma2UnlessProfile = 1u << 1,  // the same, unless the variance is profiled out
  kRho = 1u << 2,                  // the AR(1) coefficient, given or estimated; AR(1) cost
  kPositive = 1u << 3,             // strictly positive observations
  kQuantile = 1u << 4,             // a quantile in (0, 0.5]
  kRmin = 1u << 5,                 // the least split length and share
};

// How a procedure's decisions behave when the series is multiplied by 2^k (Needs says which
// arguments it reads).
enum class Scaling {
  kNone,         // left on the given scale (tests of ranks, counts or raw variance costs)
  kFree,         // unchanged: the statistic is free of the scale
  kGammaSquare,  // unchanged when gamma is multiplied by 2^(2k): it is on the scale of x^2
  kSigma2,       // unchanged when sigma2 is multiplied by 2^(2k): x enters as x / sqrt(sigma2)
};

// The noise scale a test's statistic is measured in, by which the R layer multiplies the
// simulated null quantiles of its threshold (the multiscale subtests are free of it).
enum class NoiseScale {
  kNone,       // free of the noise scale: ranks, counts, likelihood ratios with their own scale
  kVariance,   // on the scale of the data squared: split gains, variance costs
  kDeviation,  // on the scale of the data: quantile spreads
};

struct DispatchRow {
  char const* test;
  char const* subtests;  // nullptr: the test's own row, which serves the three rules
  unsigned needs;
  QtmRunner run;
  Scaling scaling;
  NoiseScale noise_scale = NoiseScale::kNone;
};

// The single table of QTM names: the tests (rows without a subtests name, in the order of the
// "test" message), the multiscale subtests (the rows with one: each requires its test, in the
// order of the "subtests" message), what each needs, and the procedure that runs.
constexpr DispatchRow kDispatch[] = {
    {"gaussian_mean", "verzelen", kSigma2, run_verzelen, Scaling::kSigma2},
    {"gaussian_mean", "both_msl", kSigma2, run_both_msl, Scaling::kSigma2},
    {"gaussian_mean", "both_ms_refined", kSigma2, run_both_ms_refined, Scaling::kSigma2},
    {"gaussian_mean", "both_focus_lil", kSigma2, run_both_focus_lil, Scaling::kSigma2},
    {"gaussian_mean", "both_rmin", kSigma2 | kRmin, run_both_rmin, Scaling::kSigma2},
    {"gaussian_mean", "both_calibrated", kSigma2, run_both_calibrated, Scaling::kSigma2},
    {"gaussian_mean", "both_correction", kSigma2, run_both_correction, Scaling::kSigma2},
    {"gaussian_mean", "both_empirical", kSigma2, run_both_empirical, Scaling::kSigma2},
    {"gaussian_mean", "both_lengthonly", kSigma2, run_both_lengthonly, Scaling::kSigma2},
    {"gaussian_mean", "both_mosum_sqrt", kSigma2, run_both_mosum_sqrt, Scaling::kSigma2},
    {"gaussian_mean", "both_mosum", kSigma2, run_both_mosum, Scaling::kSigma2},
    {"gaussian_mean", "both_mosum_adaptive", kSigma2, run_both_mosum_adaptive, Scaling::kSigma2},
    {"gaussian_mean", nullptr, kNoNeeds, run_gaussian_mean, Scaling::kGammaSquare,
     NoiseScale::kVariance},
    {"gamma_rate", nullptr, kPositive, run_gamma_rate, Scaling::kFree},
    {"gaussian_variance", nullptr, kNoNeeds, run_gaussian_variance, Scaling::kFree},
    {"quantile", nullptr, kQuantile, run_quantile, Scaling::kNone, NoiseScale::kDeviation},
    {"quantileExact", nullptr, kQuantile, run_quantile_exact, Scaling::kNone,
     NoiseScale::kDeviation},
    {"varCost", nullptr, kNoNeeds, run_var_cost, Scaling::kNone, NoiseScale::kVariance},
    {"WilcoxonCost", nullptr, kNoNeeds, run_wilcoxon_cost, Scaling::kNone},
    {"MedianMoodCost", nullptr, kNoNeeds, run_median_mood_cost, Scaling::kNone},
    {"AR1", nullptr, kRho | kSigma2UnlessProfile, run_ar1, Scaling::kSigma2},
    {"AR1Profile", nullptr, kRho, run_ar1_profile, Scaling::kFree},
    {"AR1Focus", nullptr, kRho | kSigma2, run_ar1_focus, Scaling::kSigma2},
};

// The segment costs QTM accepts: least squares ("auto" keeps the AR(1) tests' prewhitened one),
// and the scale tests' own likelihoods, each with the one test it belongs to.
struct CostRow {
  char const* cost;
  char const* test;  // nullptr: any test
  bool squared;      // ScaleCost of the squares (the variance model) or of the values (the rate)
};

constexpr CostRow kCosts[] = {
    {"auto", nullptr, false},      {"gaussian", nullptr, false},
    {"ar1", nullptr, false},       {"variance", "gaussian_variance", true},
    {"rate", "gamma_rate", false},
};

CostRow const* cost_row(std::string const& cost) {
  for (CostRow const& row : kCosts) {
    if (cost == row.cost) return &row;
  }
  return nullptr;
}

bool one_of(std::string const& s, char const* const* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (s == names[i]) return true;
  }
  return false;
}

// The test's own row (the one without a subtests name), else nullptr.
DispatchRow const* test_row(std::string const& test) {
  for (DispatchRow const& row : kDispatch) {
    if (row.subtests == nullptr && test == row.test) return &row;
  }
  return nullptr;
}

DispatchRow const* multiscale_row(std::string const& subtests) {
  for (DispatchRow const& row : kDispatch) {
    if (row.subtests != nullptr && subtests == row.subtests) return &row;
  }
  return nullptr;
}

std::vector<std::string> test_names(unsigned needs = 0) {
  std::vector<std::string> names;
  for (DispatchRow const& row : kDispatch) {
    if (row.subtests == nullptr && (needs == 0 || (row.needs & needs) != 0)) {
      names.push_back(row.test);
    }
  }
  return names;
}

std::vector<std::string> subtests_names() {
  std::vector<std::string> names(std::begin(kRules), std::end(kRules));
  for (DispatchRow const& row : kDispatch) {
    if (row.subtests != nullptr) names.push_back(row.subtests);
  }
  return names;
}

// "'subtests' must be one of 'both', 'right', ..., or 'both_mosum_adaptive'."
std::string subtests_message() {
  const std::vector<std::string> names = subtests_names();
  std::string message = "'subtests' must be one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) message += i + 1 == names.size() ? ", or " : ", ";
    message += "'" + names[i] + "'";
  }
  return message + ".";
}

std::vector<std::string> cost_names() {
  std::vector<std::string> names;
  for (CostRow const& row : kCosts) names.push_back(row.cost);
  return names;
}

// The noise scale of every test's statistic, named by the test: c(gaussian_mean = "variance",
// gamma_rate = "none", ..., quantile = "deviation", ...).
Rcpp::CharacterVector noise_scales() {
  std::vector<std::string> tests, scales;
  for (DispatchRow const& row : kDispatch) {
    if (row.subtests != nullptr) continue;
    tests.push_back(row.test);
    scales.push_back(row.noise_scale == NoiseScale::kVariance    ? "variance"
                     : row.noise_scale == NoiseScale::kDeviation ? "deviation"
                                                                 : "none");
  }
  Rcpp::CharacterVector named = Rcpp::wrap(scales);
  named.attr("names") = Rcpp::wrap(tests);
  return named;
}

// The tests with a cost of their own, named by the test: c(gaussian_variance = "variance", ...).
Rcpp::CharacterVector own_costs() {
  std::vector<std::string> tests, costs;
  for (CostRow const& row : kCosts) {
    if (row.test == nullptr) continue;
    tests.push_back(row.test);
    costs.push_back(row.cost);
  }
  Rcpp::CharacterVector named = Rcpp::wrap(costs);
  named.attr("names") = Rcpp::wrap(tests);
  return named;
}

double or_default(double value, double fallback) {
  return std::isnan(value) ? fallback : value;
}

// The cost column of "R" back on the given scale: the costs of a series scaled by 2^k are those
// of the given one times 2^(2k), exactly unless they under- or overflow.
void unscale_costs(Rcpp::List& result, int k) {
  Rcpp::NumericMatrix r = result["R"];
  for (int i = 0; i < r.nrow(); ++i) r(i, 0) = std::ldexp(r(i, 0), -2 * k);
}

// The same for the scale tests' own cost, len log(S / len): on values times 2^k each segment
// gains len k log 2 (of the values) or len 2k log 2 (of their squares), so the first t
// observations gain t times that.
void unscale_scale_costs(Rcpp::List& result, int k, bool squared) {
  Rcpp::NumericMatrix r = result["R"];
  const double per_value = (squared ? 2.0 : 1.0) * k * std::log(2.0);
  for (int i = 0; i < r.nrow(); ++i) r(i, 0) -= (i + 1.0) * per_value;
}

// Validates the options in a fixed order, derives the AR(1) coefficient and the segment cost,
// brings a series far from 1 near it by a power of two, and runs the procedure that (test,
// subtests) selects: its pruned engine where one applies, or with `literal` always the candidate
// program itself (or the queue of the scans).
Rcpp::List qtm_front_end(std::vector<double> const& data, QtmCall const& call) {
  const double gamma = call.gamma;
  std::string const& test = call.test;
  std::string const& subtests = call.subtests;
  const double sigma2 = call.sigma2;
  const bool ar1_profile = call.ar1_profile;
  const double quantile = call.quantile;
  std::string const& cost = call.cost;
  const int r_min = call.r_min;
  const double r_min_frac = call.r_min_frac;
  const int min_length = call.min_length;
  double rho = call.rho;
  if (data.empty()) Rcpp::stop("'data' must contain at least one observation.");
  if (min_length < 1) Rcpp::stop("'min_length' must be a single whole number of at least 1");
  for (double x : data) {
    if (!is_finite(x)) Rcpp::stop("'data' must contain only finite observations.");
  }
  DispatchRow const* const multiscale = multiscale_row(subtests);
  if (multiscale != nullptr) {
    if (!is_finite(gamma)) Rcpp::stop("gamma must be finite");
  } else if (!is_finite(gamma) || gamma <= 0.0) {
    Rcpp::stop("gamma must be finite and positive");
  }
  DispatchRow const* const own = test_row(test);
  if (own == nullptr) Rcpp::stop("Unknown test type: '%s'.", test);
  CostRow const* const cost_kind = cost_row(cost);
  if (cost_kind == nullptr) Rcpp::stop("Unknown cost type: '%s'.", cost);
  if (cost_kind->test != nullptr && test != cost_kind->test) {
    Rcpp::stop("cost '%s' requires test = '%s'", cost, cost_kind->test);
  }
  if (multiscale == nullptr && !one_of(subtests, kRules, std::size(kRules))) {
    Rcpp::stop(subtests_message());
  }
  if (multiscale != nullptr) {
    if (test != multiscale->test) {
      Rcpp::stop("multiscale subtests require test = '%s'", multiscale->test);
    }
    if (multiscale->needs & kSigma2) check_noise_variance(sigma2);
  }
  DispatchRow const& row = multiscale != nullptr ? *multiscale : *own;
  if (row.needs & kRmin) {
    if (r_min < 1) Rcpp::stop("r_min must be at least one");
    if (!is_finite(r_min_frac) || r_min_frac < 0.0 || r_min_frac >= 0.5) {
      Rcpp::stop("r_min_frac must be finite and in [0, 0.5)");
    }
  }
  if (own->needs & kQuantile) {
    if (!is_finite(quantile) || quantile <= 0.0 || quantile > 0.5) {
      Rcpp::stop("quantile must be finite and in (0, 0.5]");
    }
  }
  if (own->needs & kPositive) {
    for (double x : data) {
      if (!(x > 0.0)) Rcpp::stop("'data' must be strictly positive for test '%s'.", test);
    }
  }

  const bool ar1_test = (own->needs & kRho) != 0;
  if (cost == "ar1" || ar1_test) {
    rho = resolve_ar1_rho(data, rho);
  }
  const bool ar1_cost = cost == "ar1" || (cost == "auto" && ar1_test);
  // built on the given values first: where their costs overflow, that is the call's message
  const auto make_cost = [&](std::vector<double> const& x) {
    return ar1_cost ? SegmentCost(x, 1, rho) : SegmentCost(x, 0, 0.0);
  };
  const SegmentCost given_cost = make_cost(data);

  if (multiscale == nullptr &&
      ((own->needs & kSigma2) || ((own->needs & kSigma2UnlessProfile) && !ar1_profile))) {
    check_noise_variance(sigma2);
  }
  int k = 0;
  if (row.scaling == Scaling::kSigma2) {
    k = series_scale_exponent(data, sigma2);
  } else if (row.scaling != Scaling::kNone) {
    k = series_scale_exponent(data);
  }
  const std::vector<double> scaled = k != 0 ? scaled_series(data, k) : std::vector<double>();
  const SegmentCost scaled_cost = k != 0 ? make_cost(scaled) : SegmentCost(scaled, 0, 0.0);
  // the scale tests' own cost, on the values the tests see (squares of the given ones may
  // underflow where those of the rescaled ones do not)
  std::unique_ptr<ScaleCost> scale_cost;
  if (cost_kind->test != nullptr) {
    scale_cost = std::make_unique<ScaleCost>(k != 0 ? scaled : data, cost_kind->squared);
  }
  const QtmOptions options{k != 0 ? scaled : data,
                           row.scaling == Scaling::kGammaSquare ? std::ldexp(gamma, 2 * k) : gamma,
                           qtm_rule(subtests),
                           row.scaling == Scaling::kSigma2 ? std::ldexp(sigma2, 2 * k) : sigma2,
                           rho,
                           ar1_profile,
                           quantile,
                           r_min,
                           r_min_frac,
                           or_default(call.calib_a, GaussianMeanBothCalibrated::kDefaultA),
                           or_default(call.calib_b, GaussianMeanBothCalibrated::kDefaultB),
                           or_default(call.calib_c, GaussianMeanBothCalibrated::kDefaultC),
                           k != 0 ? scaled_cost : given_cost,
                           call.literal,
                           scale_cost.get(),
                           static_cast<unsigned long long>(min_length),
                           call};
  Rcpp::List result = row.run(options);
  if (k != 0 && scale_cost) {
    unscale_scale_costs(result, k, cost_kind->squared);
  } else if (k != 0) {
    unscale_costs(result, k);
  }
  if (ar1_test) return Rcpp::List(with_doubles(result, {{"rho", rho}, {"sigma2", sigma2}}));
  return result;
}

// The fourteen options of the positional routines, in their order, with a minimum length and
// the choice of the literal program.
QtmCall positional_call(double gamma, std::string test, std::string subtests, double sigma2,
                        double rho, bool ar1_profile, double quantile, std::string cost, int r_min,
                        double r_min_frac, double calib_a, double calib_b, double calib_c,
                        bool literal, int min_length) {
  QtmCall call;
  call.gamma = gamma;
  call.test = std::move(test);
  call.subtests = std::move(subtests);
  call.sigma2 = sigma2;
  call.rho = rho;
  call.ar1_profile = ar1_profile;
  call.quantile = quantile;
  call.cost = std::move(cost);
  call.r_min = r_min;
  call.r_min_frac = r_min_frac;
  call.calib_a = calib_a;
  call.calib_b = calib_b;
  call.calib_c = calib_c;
  call.literal = literal;
  call.min_length = min_length;
  return call;
}

}  // namespace

}  // namespace qtm_detail

// Fewest-segment segmentation with its options in one named list (the fields of QtmCall: gamma,
// test, subtests, sigma2, rho, ar1_profile, quantile, cost, r_min, r_min_frac, calib_a,
// calib_b, calib_c, min_length, literal), each left out taking its default. No procedure draws
// random numbers, so the call leaves R's generator alone.
// [[Rcpp::export(rng = false)]]
Rcpp::List QTM_options(std::vector<double> data, SEXP options) {
  return qtm_detail::qtm_front_end(data, qtm_detail::read_qtm_call(options));
}

// Fewest-segment segmentation: the options validated in a fixed order, the procedure that
// (test, subtests) selects.
// [[Rcpp::export]]
Rcpp::List QTM(std::vector<double> data, double gamma, std::string test, std::string subtests,
               double sigma2, double rho, bool ar1_profile, double quantile, std::string cost,
               int r_min, double r_min_frac, double calib_a, double calib_b, double calib_c) {
  return qtm_detail::qtm_front_end(
      data,
      qtm_detail::positional_call(gamma, test, subtests, sigma2, rho, ar1_profile, quantile, cost,
                                  r_min, r_min_frac, calib_a, calib_b, calib_c, false, 1));
}

// The same call on the literal candidate program (or the scans' queue) whatever the input: the
// reference against which the tests hold the pruned engines.
// [[Rcpp::export]]
Rcpp::List QTM_literal(std::vector<double> data, double gamma, std::string test,
                       std::string subtests, double sigma2, double rho, bool ar1_profile,
                       double quantile, std::string cost, int r_min, double r_min_frac,
                       double calib_a, double calib_b, double calib_c) {
  return qtm_detail::qtm_front_end(
      data,
      qtm_detail::positional_call(gamma, test, subtests, sigma2, rho, ar1_profile, quantile, cost,
                                  r_min, r_min_frac, calib_a, calib_b, calib_c, true, 1));
}

// The same call with no segment shorter than min_length.
// [[Rcpp::export]]
Rcpp::List QTM_min_length(std::vector<double> data, double gamma, std::string test,
                          std::string subtests, double sigma2, double rho, bool ar1_profile,
                          double quantile, std::string cost, int r_min, double r_min_frac,
                          double calib_a, double calib_b, double calib_c, int min_length) {
  return qtm_detail::qtm_front_end(
      data,
      qtm_detail::positional_call(gamma, test, subtests, sigma2, rho, ar1_profile, quantile, cost,
                                  r_min, r_min_frac, calib_a, calib_b, calib_c, false, min_length));
}

// The same on the literal candidate program whatever the input, the reference of the pruned
// engines under a minimum length.
// [[Rcpp::export]]
Rcpp::List QTM_literal_min_length(std::vector<double> data, double gamma, std::string test,
                                  std::string subtests, double sigma2, double rho, bool ar1_profile,
                                  double quantile, std::string cost, int r_min, double r_min_frac,
                                  double calib_a, double calib_b, double calib_c, int min_length) {
  return qtm_detail::qtm_front_end(
      data,
      qtm_detail::positional_call(gamma, test, subtests, sigma2, rho, ar1_profile, quantile, cost,
                                  r_min, r_min_frac, calib_a, calib_b, calib_c, true, min_length));
}

// The names QTM accepts and what they need, from the dispatch table: the R layer keeps a copy
// for its own checks, and a test compares the two. Read at load, so it leaves the random
// number state alone.
// [[Rcpp::export(rng = false)]]
Rcpp::List qtm_names() {
  using namespace qtm_detail;
  std::vector<std::string> multiscale;
  for (DispatchRow const& row : kDispatch) {
    if (row.subtests != nullptr) multiscale.push_back(row.subtests);
  }
  return Rcpp::List::create(
      Rcpp::Named("tests") = test_names(),
      Rcpp::Named("rules") = std::vector<std::string>(std::begin(kRules), std::end(kRules)),
      Rcpp::Named("multiscale") = multiscale, Rcpp::Named("ar1_tests") = test_names(kRho),
      Rcpp::Named("sigma2_tests") = test_names(kSigma2),
      Rcpp::Named("sigma2_unless_profile") = test_names(kSigma2UnlessProfile),
      Rcpp::Named("subtests_message") = subtests_message(), Rcpp::Named("costs") = cost_names(),
      Rcpp::Named("own_costs") = own_costs(), Rcpp::Named("noise_scales") = noise_scales());
}
