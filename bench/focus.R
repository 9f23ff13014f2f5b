# Cost per observation of focus_valid_cpp(x, gamma, FALSE) on 1e7 standard normal points, as a
# ratio to cumsum(x) on the same vector measured in the same run.
# Run from the repository root after installing the package: Rscript bench/focus.R
suppressPackageStartupMessages(library(morvane))
set.seed(1)
n <- 1e7
x <- rnorm(n)
t_focus <- min(replicate(3, system.time(morvane:::focus_valid_cpp(x, 1e9, FALSE))[["elapsed"]]))
t_cumsum <- min(replicate(3, system.time(cumsum(x))[["elapsed"]]))
cat(sprintf("focus_valid_cpp: %.2f ns per observation (n = %g)\n", 1e9 * t_focus / n, n))
cat(sprintf("cumsum:          %.2f ns per observation\n", 1e9 * t_cumsum / n))
cat(sprintf("ratio focus_valid_cpp / cumsum: %.1f (target below 30)\n", t_focus / t_cumsum))
