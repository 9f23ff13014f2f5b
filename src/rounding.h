#pragma once

#include <cmath>

// Rounding constants of the pruned programs' allowances. The programs decide a test's verdict
// only when a bound clears the test's limit by more than every rounding error involved, so each
// allowance is a multiple of the unit roundoff with room to spare; the room only moves decisions
// to the later, exact stages and never changes one.

namespace qtm_detail {

// u = 2^-53, the unit roundoff of IEEE double precision with rounding to nearest: every basic
// operation gives fl(a op b) = (a op b)(1 + d) with |d| <= u, and the square root and (to within
// a unit in the last place) the library's log and exp are as close.
constexpr double kUnit = 0x1p-53;

// 2^-40 = 2^13 u: the relative slack of a bound computed in a few dozen roundings (square roots,
// products and sums of nonnegative terms, a logarithm): k roundings of relative size u compound
// to at most 1.01 k u for k u < 0.01, so 2^-40 covers more than 8000 of them. A bound b is made
// safe as b (1 + kBoundSlack), a lower bound as b (1 - kBoundSlack).
constexpr double kBoundSlack = 0x1p-40;

// 2^-50 = 8 u: the relative slack of a value formed in at most a handful of roundings (one
// product, quotient or difference of rounded terms and its use).
constexpr double kFewRoundings = 0x1p-50;

// 2^-52 = 2u: the error of a value accumulated in extended precision and rounded once to double,
// at most u relative, with a factor 2 to spare.
constexpr double kRoundToDouble = 2.0 * kUnit;

// 2^-40 = 2^13 u, relative to the sum of squares of the parts: the least split gain that is a
// gain. A gain s^2/k + (S - s)^2/(N - k) - S^2/N is the difference of two sums of squares formed
// from rounded sums, each within a few thousand roundings of its exact value, so a smaller one
// is their rounding: a stretch of equal values, whose sums round, then holds no split at any
// threshold of 0 or more.
constexpr double kGainRounding = 0x1p-40;

// The rounding of the GaussianMean test on a segment of `count` observations with sum of squares
// q, the prefix sums it is checked against erring by at most e:
//   - its sequential sums err by at most about 12 N u Q, below 2^-49 N Q; 2^-44 N Q leaves a
//     factor 32 for the bound's own arithmetic;
//   - it counts a gain within 2^-40 of its terms (each at most q) as none: 4 such terms, 2^-38 q;
//   - an error e in the range sums moves the root of a split gain, |s - k S / N| divided by
//     sqrt(k (N - k) / N) >= sqrt(1/2), by at most 2 sqrt(2) e < 3 e, so a gain of at most q by
//     6 sqrt(q) e + 9 e^2; 32 e (sqrt(q) + e) covers it with room for the part sums' own error.
inline double mean_test_rounding(double count, double q, double e) {
  return 0x1p-44 * count * q + 0x1p-38 * q + 32.0 * e * (std::sqrt(q) + e);
}

}  // namespace qtm_detail
