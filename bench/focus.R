# Cost per observation of focus_valid_cpp(x, gamma, FALSE) on 1e7 standard normal points, as a
# ratio to cumsum(x) on the same vector measured in the same run.
# Times are the least CPU time of three runs.
# Run from the repository root after `make test`: Rscript bench/focus.R [n]
source("bench/common.R")
set.seed(1)
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1) as.numeric(args[[1]]) else 1e7
x <- rnorm(n)
t_focus <- best_time(morvane:::focus_valid_cpp(x, 1e9, FALSE), 3)
t_cumsum <- best_time(cumsum(x), 3)
cat(sprintf("focus_valid_cpp: %.2f ns per observation (n = %g)\n", 1e9 * t_focus / n, n))
cat(sprintf("cumsum:          %.2f ns per observation\n", 1e9 * t_cumsum / n))
cat(sprintf("ratio focus_valid_cpp / cumsum: %.1f (target below 30)\n", t_focus / t_cumsum))
