#pragma once

#include <cmath>

#include "qtm_pruned_program.h"
#include "scale_split.h"
#include "segment_test_gamma.h"

// The scale-change tests on the pruned program (see qtm_pruned_program.h). Their statistic on a
// segment is its largest split log-likelihood ratio, in the path of the observations (GammaRate)
// or of their squares (GaussianVariance), and they pass it when that is at most gamma. The
// program's arguments carry over from the mean test with the ratio in place of the split gain:
//   stat(s, t) <= max(stat(s, a), stat(a, t)) + B(s, a, t), B the ratio of the split at a,
// since for tau <= a the ratio of (s, t] at tau exceeds that of (s, a] at tau by
// B(s, a, t) - B(tau, a, t) (and symmetrically for tau > a). The anchors' statistics are exact,
// from the hulls of their path points (ScaleScan), and the margins are those of
// literal_rounding and scale_rounding.

namespace qtm_detail {

template <class Test, class Family, class Cost = SegmentCost>
class PrunedScaleProgram : public PrunedProgram<Test, ConstantGainLimit<Test>, Family, Cost> {
 public:
  PrunedScaleProgram(std::vector<double> const& x, double gamma, QtmRule rule, Cost const& cost,
                     double allowance = 1.0)
      : PrunedProgram<Test, ConstantGainLimit<Test>, Family, Cost>(
            x, gamma, rule, cost, ConstantGainLimit<Test>{gamma}, allowance) {}
};

// least squares between candidates, or (the ...Likelihood programs) the tests' own ScaleCost
using PrunedRateProgram = PrunedScaleProgram<GammaRate, RateFamily>;
using PrunedVarianceProgram = PrunedScaleProgram<GaussianVariance, VarianceFamily>;
using PrunedRateLikelihoodProgram = PrunedScaleProgram<GammaRate, RateFamily, ScaleCost>;
using PrunedVarianceLikelihoodProgram =
    PrunedScaleProgram<GaussianVariance, VarianceFamily, ScaleCost>;

}  // namespace qtm_detail
