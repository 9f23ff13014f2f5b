// One compiled call for the commonest fits of qtm(), pelt() and op(): plain settings on a plain
// series. On a short series the R layer (checks, the noise estimate, the threshold lookup, the
// result object) cost several times the routine; here it costs a small share of it.
//
// Each entry returns the finished fit, identical() to the one the R function builds, or NULL when
// the call is not of the plain kind it handles: another test or rule, an argument of another type
// or out of range, a time series, an error of the routine. The R function then takes its full
// path, which checks, raises every message and handles every case; the entries raise nothing of
// their own. An interrupt still stops the call.

#include <Rcpp.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "finite.h"
#include "r_result_routines.h"
#include "robust_variance.h"

// The routines behind the R functions (their R entry points).
Rcpp::List QTM(std::vector<double> data, double gamma, std::string test, std::string subtests,
               double sigma2, double rho, bool ar1_profile, double quantile, std::string cost,
               int r_min, double r_min_frac, double calib_a, double calib_b, double calib_c);
Rcpp::List PELT(Rcpp::NumericVector data, double beta);
Rcpp::List OP(std::vector<double> data, double beta);

namespace qtm_detail {

namespace {

// Off only while the tests compare these entries with the full R path.
bool quick_fits_on = true;

// A double or integer vector of length one without attributes, as a double (integer NA as NA).
bool plain_number(SEXP v, double& out) {
  if (Rf_xlength(v) != 1 || ATTRIB(v) != R_NilValue) return false;
  if (TYPEOF(v) == REALSXP) {
    out = REAL(v)[0];
    return true;
  }
  if (TYPEOF(v) == INTSXP) {
    out = INTEGER(v)[0] == NA_INTEGER ? NA_REAL : static_cast<double>(INTEGER(v)[0]);
    return true;
  }
  return false;
}

// A number that the R function takes as it is, NA included (a logical NA too).
bool number_or_na(SEXP v, double& out) {
  if (TYPEOF(v) == LGLSXP && Rf_xlength(v) == 1 && ATTRIB(v) == R_NilValue &&
      LOGICAL(v)[0] == NA_LOGICAL) {
    out = NA_REAL;
    return true;
  }
  return plain_number(v, out);
}

// NULL, or one finite number above 0 (`strict`) or at least 0.
bool null_or_bounded(SEXP v, bool strict, double& out) {
  if (v == R_NilValue) return true;
  return plain_number(v, out) && is_finite(out) && (strict ? out > 0.0 : out >= 0.0);
}

bool string_is(SEXP v, char const* value) {
  return TYPEOF(v) == STRSXP && Rf_xlength(v) == 1 && STRING_ELT(v, 0) != NA_STRING &&
         std::strcmp(CHAR(STRING_ELT(v, 0)), value) == 0;
}

// The observations of a double or integer vector without attributes, all finite; NULL otherwise
// (the R function handles time series and raises the messages). A double vector is the series
// itself; an integer one is converted, as as.double() would.
SEXP plain_series(SEXP x) {
  if (ATTRIB(x) != R_NilValue || Rf_xlength(x) == 0) return R_NilValue;
  const R_xlen_t n = Rf_xlength(x);
  if (TYPEOF(x) == REALSXP) {
    const double* v = REAL(x);
    for (R_xlen_t i = 0; i < n; ++i) {
      if (!is_finite(v[i])) return R_NilValue;
    }
    return x;
  }
  if (TYPEOF(x) != INTSXP) return R_NilValue;
  const int* v = INTEGER(x);
  for (R_xlen_t i = 0; i < n; ++i) {
    if (v[i] == NA_INTEGER) return R_NilValue;
  }
  return Rf_coerceVector(x, REALSXP);
}

// The label of the series as the R functions take it: the name the user passed, or R's own
// deparsed expression for anything else.
SEXP data_label(SEXP expr) {
  if (TYPEOF(expr) == SYMSXP) {
    SEXP name = PRINTNAME(expr);
    bool ascii = true;
    for (char const* c = CHAR(name); *c != '\0'; ++c) ascii = ascii && (*c & 0x80) == 0;
    if (ascii) return LENGTH(name) > 30 ? Rf_mkString("data") : Rf_ScalarString(name);
  }
  Rcpp::Function label = Rcpp::Environment::namespace_env("morvane")["data_label"];
  // quoted, since the function's arguments are evaluated
  return label(Rcpp::Language("quote", expr));
}

// match.call() for a call whose arguments are all named exactly by a formal or positional: the
// arguments in the order of the formals, each named. NULL for any other call (partial names,
// `...`, empty or surplus arguments), which the R function then matches itself.
SEXP matched_call(SEXP call, std::vector<char const*> const& formals) {
  std::vector<SEXP> value(formals.size(), nullptr);
  std::vector<SEXP> positional;
  for (SEXP a = CDR(call); a != R_NilValue; a = CDR(a)) {
    if (CAR(a) == R_DotsSymbol || CAR(a) == R_MissingArg) return R_NilValue;
    if (TAG(a) == R_NilValue) {
      positional.push_back(CAR(a));
      continue;
    }
    char const* tag = CHAR(PRINTNAME(TAG(a)));
    std::size_t k = 0;
    while (k < formals.size() && std::strcmp(tag, formals[k]) != 0) ++k;
    if (k == formals.size() || value[k] != nullptr) return R_NilValue;
    value[k] = CAR(a);
  }
  std::size_t k = 0;
  for (SEXP v : positional) {
    while (k < formals.size() && value[k] != nullptr) ++k;
    if (k == formals.size()) return R_NilValue;
    value[k] = v;
  }
  auto build = [&]() -> SEXP {
    PROTECT_INDEX index;
    SEXP args = R_NilValue;
    PROTECT_WITH_INDEX(args, &index);
    for (std::size_t i = formals.size(); i-- > 0;) {
      if (value[i] == nullptr) continue;
      REPROTECT(args = Rf_cons(value[i], args), index);
      SET_TAG(args, Rf_install(formals[i]));
    }
    SEXP out = Rf_lcons(CAR(call), args);
    UNPROTECT(1);
    return out;
  };
  return build_protected(build);
}

// One element of a fit: its name and value; a NULL value is left out.
struct Element {
  char const* name;
  SEXP value;
};

// The routine's result followed by `extra`, leaving out the NULL values and the names the
// routine's result already has, with the class of a segmentation.
SEXP segmentation(SEXP result, std::vector<Element> const& extra) {
  auto build = [&]() -> SEXP {
    SEXP names = Rf_getAttrib(result, R_NamesSymbol);
    const R_xlen_t n = Rf_xlength(result);
    auto taken = [&](char const* name) {
      for (R_xlen_t i = 0; i < n; ++i) {
        if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return true;
      }
      return false;
    };
    R_xlen_t kept = 0;
    for (Element const& e : extra) kept += e.value != R_NilValue && !taken(e.name);
    SEXP out = PROTECT(Rf_allocVector(VECSXP, n + kept));
    SEXP out_names = PROTECT(Rf_allocVector(STRSXP, n + kept));
    for (R_xlen_t i = 0; i < n; ++i) {
      SET_VECTOR_ELT(out, i, VECTOR_ELT(result, i));
      SET_STRING_ELT(out_names, i, STRING_ELT(names, i));
    }
    R_xlen_t i = n;
    for (Element const& e : extra) {
      if (e.value == R_NilValue || taken(e.name)) continue;
      SET_VECTOR_ELT(out, i, e.value);
      SET_STRING_ELT(out_names, i++, Rf_mkChar(e.name));
    }
    Rf_setAttrib(out, R_NamesSymbol, out_names);
    Rf_setAttrib(out, R_ClassSymbol, Rf_mkString("morvane_segmentation"));
    UNPROTECT(2);
    return out;
  };
  return build_protected(build);
}

// The null quantiles of one family at one length, as null_quantiles_at() in R gives them, kept
// for the session: a call with a length seen before needs no R code.
struct NullQuantiles {
  std::vector<double> alpha, log_alpha, q;
  double longest = 0.0, shortest = 0.0;
};

std::map<std::pair<std::string, R_xlen_t>, NullQuantiles> null_cache;

std::vector<double> doubles_of(SEXP v) {
  const double* p = REAL(v);
  return std::vector<double>(p, p + Rf_xlength(v));
}

NullQuantiles const& null_quantiles(std::string const& family, R_xlen_t n) {
  const auto key = std::make_pair(family, n);
  auto found = null_cache.find(key);
  if (found != null_cache.end()) return found->second;
  if (null_cache.size() >= 4096) null_cache.clear();
  Rcpp::Function at = Rcpp::Environment::namespace_env("morvane")["null_quantiles_at"];
  Rcpp::List r = at(family, static_cast<int>(n));
  NullQuantiles entry;
  entry.alpha = doubles_of(r["alpha"]);
  entry.log_alpha = doubles_of(r["log_alpha"]);
  entry.q = doubles_of(r["q"]);
  entry.longest = Rcpp::as<double>(r["longest"]);
  entry.shortest = Rcpp::as<double>(r["shortest"]);
  return null_cache.emplace(key, std::move(entry)).first->second;
}

// The threshold and the rate of a fit, with the note on how the rate was obtained (NULL for none).
struct Threshold {
  Rcpp::RObject gamma;
  Rcpp::RObject alpha;
  std::string note;
  bool noted = false;
};

// approx(x, y, v)$y for x increasing strictly and v within its range, with approx's arithmetic.
double interpolate(std::vector<double> const& x, std::vector<double> const& y, double v) {
  std::size_t i = 0, j = x.size() - 1;
  while (i + 1 < j) {
    const std::size_t ij = (i + j) / 2;
    if (v < x[ij]) {
      j = ij;
    } else {
      i = ij;
    }
  }
  if (v == x[j]) return y[j];
  if (v == x[i]) return y[i];
  return y[i] + (y[j] - y[i]) * ((v - x[i]) / (x[j] - x[i]));
}

// resolve_alpha() of the R code for the tabled mean families; false where only the R code can
// answer (a table with undefined cells or tied quantiles, a level outside the table).
bool resolve_threshold(SEXP gamma_arg, SEXP alpha_arg, R_xlen_t n, std::string const& family,
                       double scale, Threshold& th) {
  double alpha = 0.0, gamma = 0.0;
  if (gamma_arg == R_NilValue) {
    if (!plain_number(alpha_arg, alpha) || std::isnan(alpha) || alpha < 0.01 || alpha > 0.5) {
      return false;
    }
  } else {
    plain_number(gamma_arg, gamma);
  }
  if (n < 2) {
    th.gamma = gamma_arg == R_NilValue ? Rf_ScalarReal(1.0) : gamma_arg;
    th.alpha = Rf_ScalarReal(0.0);
    return true;
  }
  NullQuantiles const& table = null_quantiles(family, n);
  const std::size_t k = table.q.size();
  if (k < 2) return false;
  for (double q : table.q) {
    if (std::isnan(q)) return false;
  }
  char buffer[64];
  if (static_cast<double>(n) > table.longest) {
    std::snprintf(buffer, sizeof buffer, "extrapolated beyond n = %.0f", table.longest);
    th.note = buffer;
    th.noted = true;
  } else if (static_cast<double>(n) < table.shortest) {
    std::snprintf(buffer, sizeof buffer, "as at n = %.0f", table.shortest);
    th.note = buffer;
    th.noted = true;
  }
  if (gamma_arg == R_NilValue) {
    const double la = std::log(alpha);
    std::vector<double> const& x = table.log_alpha;
    if (la < x.front() || la > x.back()) return false;
    std::size_t i = 0;
    while (i + 1 < k && x[i + 1] <= la) ++i;
    const double q =
        x[i] == la ? table.q[i]
                   : table.q[i] + (table.q[i + 1] - table.q[i]) * ((la - x[i]) / (x[i + 1] - x[i]));
    th.gamma = Rf_ScalarReal(std::fmax(q * scale, DBL_EPSILON * scale));
    th.alpha = alpha_arg;
    return true;
  }
  const double g = gamma / scale;
  double q_max = table.q[0], q_min = table.q[0];
  for (double q : table.q) {
    q_max = std::fmax(q_max, q);
    q_min = std::fmin(q_min, q);
  }
  double implied = 0.0;
  std::string how;
  if (g >= q_max) {
    implied = 0.01;
    how = "or less, ";
  } else if (g <= q_min) {
    implied = 0.5;
    how = "or more, ";
  } else {
    // approx() orders the pairs by quantile; tied quantiles it would average, left to R
    std::vector<std::pair<double, double>> pairs;
    for (std::size_t i = 0; i < k; ++i) pairs.emplace_back(table.q[i], std::log(table.alpha[i]));
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](auto const& a, auto const& b) { return a.first < b.first; });
    std::vector<double> xs, ys;
    for (auto const& p : pairs) {
      if (!xs.empty() && xs.back() == p.first) return false;
      xs.push_back(p.first);
      ys.push_back(p.second);
    }
    implied = std::exp(interpolate(xs, ys, g));
  }
  th.note = how + "implied by gamma" + (th.noted ? ", " + th.note : std::string());
  th.noted = true;
  th.gamma = gamma_arg;
  th.alpha = Rf_ScalarReal(implied);
  return true;
}

SEXP note_of(Threshold const& th) {
  return th.noted ? Rf_mkString(th.note.c_str()) : R_NilValue;
}

}  // namespace

}  // namespace qtm_detail

// Switches the quick entries on or off; returns the previous setting.
// [[Rcpp::export(rng = false)]]
bool quick_fits(bool on) {
  const bool was = qtm_detail::quick_fits_on;
  qtm_detail::quick_fits_on = on;
  return was;
}

// qtm() with the Gaussian mean test under one of the three rules, the Gaussian cost, and gamma
// or alpha: the noise variance (given or estimated robustly), the threshold from the null table,
// the routine, and the fit. `call` is the R function's sys.call(), `label` its substitute(x).
// [[Rcpp::export(rng = false)]]
SEXP qtm_quick(SEXP x, SEXP gamma, SEXP alpha, SEXP test, SEXP subtests, SEXP sigma2, SEXP rho,
               SEXP quantile, SEXP cost, SEXP ar1_profile, SEXP r_min, SEXP r_min_frac,
               SEXP calib_a, SEXP calib_b, SEXP calib_c, SEXP call, SEXP label) {
  using namespace qtm_detail;
  if (!quick_fits_on || !string_is(test, "gaussian_mean")) return R_NilValue;
  char const* rule = nullptr;
  for (char const* r : {"both", "right", "none"}) {
    if (string_is(subtests, r)) rule = r;
  }
  if (rule == nullptr || !(string_is(cost, "auto") || string_is(cost, "gaussian"))) {
    return R_NilValue;
  }
  double gamma_value = 0.0, sigma2_value = 0.0, rho_value = 0.0, quantile_value = 0.0;
  double r_min_value = 0.0, frac = 0.0, a = 0.0, b = 0.0, c = 0.0;
  if (!null_or_bounded(gamma, true, gamma_value) || !null_or_bounded(sigma2, true, sigma2_value) ||
      !number_or_na(rho, rho_value) || !number_or_na(quantile, quantile_value) ||
      !number_or_na(r_min_frac, frac) || !number_or_na(calib_a, a) || !number_or_na(calib_b, b) ||
      !number_or_na(calib_c, c)) {
    return R_NilValue;
  }
  if (TYPEOF(ar1_profile) != LGLSXP || Rf_xlength(ar1_profile) != 1 ||
      LOGICAL(ar1_profile)[0] == NA_LOGICAL) {
    return R_NilValue;
  }
  if (!plain_number(r_min, r_min_value) || std::isnan(r_min_value) ||
      r_min_value != std::round(r_min_value) || std::fabs(r_min_value) > INT_MAX) {
    return R_NilValue;
  }
  Rcpp::RObject values = plain_series(x);
  if (values == R_NilValue) return R_NilValue;
  const double* v = REAL(values);
  const R_xlen_t n = Rf_xlength(values);
  try {
    const bool estimated = sigma2 == R_NilValue;
    Rcpp::RObject noise =
        estimated ? Rf_ScalarReal(robust_noise_variance(v, static_cast<std::size_t>(n))) : sigma2;
    const double scale = estimated ? REAL(noise)[0] : sigma2_value;
    Threshold th;
    if (!resolve_threshold(gamma, alpha, n, std::string("gaussian_mean/") + rule, scale, th)) {
      return R_NilValue;
    }
    double g = 0.0;
    plain_number(th.gamma, g);
    Rcpp::RObject result =
        QTM(std::vector<double>(v, v + n), g, "gaussian_mean", rule, scale, rho_value,
            LOGICAL(ar1_profile)[0] != 0, quantile_value, CHAR(STRING_ELT(cost, 0)),
            static_cast<int>(r_min_value), frac, a, b, c);
    Rcpp::RObject note = note_of(th);
    Rcpp::RObject name = data_label(label);
    Rcpp::RObject matched = matched_call(
        call, {"x", "gamma", "alpha", "test", "subtests", "sigma2", "rho", "quantile", "cost",
               "ar1_profile", "r_min", "r_min_frac", "calib_a", "calib_b", "calib_c"});
    char method[96];
    std::snprintf(method, sizeof method, "qtm, test \"gaussian_mean\", subtests \"%s\"", rule);
    Rcpp::RObject method_string = Rf_mkString(method);
    Rcpp::RObject is_estimate = Rf_ScalarLogical(estimated);
    return segmentation(result, {{"data", values},
                                 {"method", method_string},
                                 {"test", test},
                                 {"alpha", th.alpha},
                                 {"alpha_note", note},
                                 {"gamma", th.gamma},
                                 {"sigma2", noise},
                                 {"sigma2_estimated", is_estimate},
                                 {"data_name", name},
                                 {"call", matched}});
  } catch (std::exception const&) {
    // an error of the routine or of the noise estimate: the R function's full path raises it
    return R_NilValue;
  }
}

// pelt() and op() with the penalty or the noise variance given as one number, or neither: the
// penalty 2 sigma2 log n from the robust noise variance, the routine, and the fit.
// [[Rcpp::export(rng = false)]]
SEXP penalised_quick(SEXP x, SEXP penalty, SEXP sigma2, bool pruned, SEXP call, SEXP label) {
  using namespace qtm_detail;
  if (!quick_fits_on) return R_NilValue;
  double penalty_value = 0.0, sigma2_value = 0.0;
  if (!null_or_bounded(penalty, false, penalty_value) ||
      !null_or_bounded(sigma2, true, sigma2_value)) {
    return R_NilValue;
  }
  Rcpp::RObject values = plain_series(x);
  if (values == R_NilValue) return R_NilValue;
  const double* v = REAL(values);
  const R_xlen_t n = Rf_xlength(values);
  try {
    // the noise variance is taken only for a penalty left to its default, and then kept as a
    // double; a given penalty keeps sigma2 as given
    Rcpp::RObject noise = sigma2, is_estimate;
    if (penalty == R_NilValue) {
      const bool estimated = sigma2 == R_NilValue;
      if (estimated) sigma2_value = robust_noise_variance(v, static_cast<std::size_t>(n));
      noise = Rf_ScalarReal(sigma2_value);
      is_estimate = Rf_ScalarLogical(estimated);
      penalty_value = 2 * sigma2_value * std::log(static_cast<double>(n));
    } else if (sigma2 != R_NilValue) {
      is_estimate = Rf_ScalarLogical(false);
    }
    Rcpp::RObject result = pruned ? PELT(Rcpp::NumericVector(values), penalty_value)
                                  : OP(std::vector<double>(v, v + n), penalty_value);
    Rcpp::RObject penalty_used = Rf_ScalarReal(penalty_value);
    Rcpp::RObject name = data_label(label);
    Rcpp::RObject method =
        Rf_mkString(pruned ? "pelt, penalty per change" : "op, penalty per change");
    return segmentation(result, {{"data", values},
                                 {"method", method},
                                 {"penalty", penalty_used},
                                 {"sigma2", noise},
                                 {"sigma2_estimated", is_estimate},
                                 {"data_name", name},
                                 {"call", call}});
  } catch (std::exception const&) {
    return R_NilValue;
  }
}
