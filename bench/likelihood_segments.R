# The rate test ("gamma_rate") on long segments: CPU time of qtm() at its default threshold on
# change-free exponential series and on series with ten changes of rate, n = 1e4 and 1e5, with
# the ratio to one FOCuS pass over the same series (focus_valid) taken in alternating rounds.
# "gaussian_variance" keeps the literal candidate program (see src/qtm_dispatch_gamma.cpp) and
# is timed in bench/long_segments.R's family table.
# Run from the repository root after `make test`: Rscript bench/likelihood_segments.R [rounds]
source(file.path("bench", "common.R"))
library(morvane, lib.loc = ".rlib")
args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[1]) else 3L
cpu <- function(expr) {
  t <- system.time(expr, gcFirst = FALSE)
  sum(t[c("user.self", "sys.self")])
}
rate_series <- function(n, changes) {
  rate <- rep(1, n)
  if (changes > 0) {
    at <- round(seq(0, n, length.out = changes + 2))
    for (k in seq_len(changes + 1)) rate[(at[k] + 1):at[k + 1]] <- c(1, 4)[k %% 2 + 1]
  }
  rexp(n, rate)
}
set.seed(1)
cat("| series | n | qtm() min | qtm() median | ratio to focus_valid (min / median) | segments |\n")
cat("|---|---|---|---|---|---|\n")
for (changes in c(0, 10)) {
  for (n in c(1e4, 1e5)) {
    x <- rate_series(n, changes)
    z <- x - mean(x)
    q <- f <- numeric(rounds)
    for (r in seq_len(rounds)) {
      f[r] <- max(cpu(focus_valid(z, 4 * log(n))), 1e-3)
      q[r] <- cpu(fit <- qtm(x, test = "gamma_rate"))
    }
    cat(sprintf("| %s | %g | %.3f | %.3f | %.0f / %.0f | %d |\n",
                if (changes) "ten changes" else "change-free", n, min(q), median(q),
                min(q) / min(f), median(q / f), length(fit$changepoints)))
  }
}
