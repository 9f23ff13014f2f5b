#pragma once

// The R list shared by the penalised segmentations that prune their candidates (PELT and the
// functional pruning of fpop.h): "changepoints", "lastIndexSet" (the final candidate set,
// newest first), "nb" (candidates evaluated at each step) and "costQ" (F(1..n)).

#include <Rcpp.h>

#include "classical.h"

Rcpp::List pruned_segmentation_list(const qtm_detail::PeltSegmentation& r);
