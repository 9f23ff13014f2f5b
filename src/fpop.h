#pragma once

// Exact penalised segmentation of a unit-variance Gaussian mean-change series by functional
// pruning (Maidstone, Hocking, Rigaill and Fearnhead, Statistics and Computing 27, 2017): the
// optimum of optimal_partitioning (classical.h) in O(n log n) work on typical series, whatever
// the number of changes. Plain C++ without R.
//
// Every start tau carries the cost of a last segment (tau, t] with mean mu,
//   f_tau(mu) = F(tau) + beta + sum_(i = tau+1..t) (x_i - mu)^2,
// and F(t) = min over tau and mu of f_tau(mu). The axis of mu is cut into pieces, each owned by
// the start whose f is least there; a start that owns no piece can never be optimal again and is
// dropped. After step t the new start t, whose f is the constant F(t) + beta, takes over every
// stretch where the older owners lie above that constant.
//
// Ties: values within 1e-12 of the step's scale (the centred sum of squares Q(t) plus |F(t)|,
// the size of the rounding of the sums) count as equal; F(t) is then taken from the earliest
// start among the least, and a stretch of mu where an older start ties with a newer one stays
// with the older. The segmentation returned is thus the one optimal_partitioning and pelt return
// on exact ties: the earliest last change, then the earliest change before it, and so on back.

#include <cstddef>
#include <vector>

#include "classical.h"
#include "series_centre.h"

namespace qtm_detail {

// F(0..n) (F(0) = -beta) and last(1..n) of the optimum; candidates are the starts still owning a
// piece after step n, ascending, and evaluated(t - 1) the number of starts examined at step t.
// Stops with an error when the centred sums overflow.
PeltSegmentation functional_pruning(const double* data, std::size_t n, double beta);

inline PeltSegmentation functional_pruning(const std::vector<double>& data, double beta) {
  return functional_pruning(data.data(), data.size(), beta);
}

}  // namespace qtm_detail
