# Peak memory of QTM under rule "none", which keeps every candidate (and its test) alive for the
# whole call. On a series without change the whole prefix always passes, so only the start-0
# candidate is ever fed and the run is fast, while the n + 1 candidates are all held.
# Run: /usr/bin/time -f "maxrss %M KB" Rscript bench/qtm_none_memory.R 1e5
# (and with n = 10 for the baseline of the R process itself)
source("bench/common.R")
n <- as.numeric(commandArgs(trailingOnly = TRUE)[1])
set.seed(1)
x <- rnorm(n)
t <- cpu_time(res <- .Call("_morvane_QTM", x, 1e6, "gaussian_mean", "none", 1, NA_real_, FALSE,
                           0.5, "auto", 1L, 0, NA_real_, NA_real_, NA_real_))
cat(sprintf("n = %g: %.2f s CPU, %d segments, %g live candidates at the end\n", n, t,
            length(res$changepoints), length(res$lastIndexSet)))
