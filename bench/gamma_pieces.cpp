// Counts the active pieces of the gamma engines during one QTM run with test "gamma_rate":
// every update of every candidate's engine adds its number of active pieces per direction.
// Compiled by bench/gamma.R with Rcpp::sourceCpp, which also builds the sources of the included
// headers.
// [[Rcpp::plugins(cpp17)]]
#include <Rcpp.h>

#include "../src/failure.h"
#include "../src/qtm_dynamic_program.h"
#include "../src/segment_cost.h"
#include "../src/segment_test_gamma.h"

namespace {

struct PieceTally {
  double updates = 0.0;
  double up = 0.0;
  double down = 0.0;
};

PieceTally tally;

// GammaRate that reports its engine's active pieces after every update.
struct CountingGammaRate {
  GammaRate rate;
  void update(double x) {
    rate.update(x);
    tally.updates += 1.0;
    tally.up += rate.info.cost_up.last + 1.0;
    tally.down += rate.info.cost_down.last + 1.0;
  }
  bool passes(double gamma) const { return rate.passes(gamma); }
};

}  // namespace

// [[Rcpp::export]]
Rcpp::NumericVector gamma_active_pieces(std::vector<double> x, double gamma, std::string rule) {
  tally = PieceTally{};
  const qtm_detail::SegmentCost cost(x, 0, 0.0);
  qtm_detail::qtm_run<CountingGammaRate>(x, gamma, qtm_detail::qtm_rule(rule), cost);
  return Rcpp::NumericVector::create(Rcpp::Named("updates") = tally.updates,
                                     Rcpp::Named("up") = tally.up / tally.updates,
                                     Rcpp::Named("down") = tally.down / tally.updates);
}
