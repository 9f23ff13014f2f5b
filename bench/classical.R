# Speed of the classical segmentations, measured in one run:
#  - PELT on n = 1e6 observations with a mean change every 100 observations and penalty 2 ln n,
#    against the PELT of CRAN's `changepoint` (normal mean change, the same manual penalty) on
#    the same vector, with the ratio of the two times and a check that the change points agree;
#  - OP on n = 1e4 as nanoseconds per (start, end) pair, n^2/2 pairs, against 1.3 ns per pair.
# Run from the repository root after `make test` (which installs into ./.rlib) or after
# installing the package: Rscript bench/classical.R
if (dir.exists(".rlib")) .libPaths(c(normalizePath(".rlib"), .libPaths()))
suppressPackageStartupMessages(library(morvane))

# Least CPU time (user + system) of `times` evaluations of expr in the caller's frame. CPU time
# rather than elapsed time, so that other work on a shared machine inflates the figures less.
best_time <- function(expr, times = 3) {
  expr <- substitute(expr)
  env <- parent.frame()
  min(replicate(times, sum(system.time(eval(expr, env))[c("user.self", "sys.self")])))
}

set.seed(1)
n <- 1e6
mu <- rep(rnorm(n / 100, sd = 2), each = 100)
x <- rnorm(n, mu)
beta <- 2 * log(n)

t_pelt <- best_time(fit <- morvane:::PELT(x, beta))
cat(sprintf("PELT (morvane):     %.3f s CPU on n = %g, beta = 2 ln n = %.2f, %d change points\n",
            t_pelt, n, beta, length(fit$changepoints) - 1L))

have_peer <- requireNamespace("changepoint", quietly = TRUE)
if (!have_peer) {
  cat("changepoint is not installed; installing it from CRAN\n")
  try(install.packages("changepoint", quiet = TRUE), silent = TRUE)
  have_peer <- requireNamespace("changepoint", quietly = TRUE)
}
if (have_peer) {
  # changepoint's normal mean cost is x2 - x^2/n per segment: the residual sum of squares, twice
  # the negative log-likelihood at unit variance. That is the cost scale used here, so the same
  # beta is its manual penalty per change point.
  t_peer <- best_time(cp <- changepoint::cpt.mean(x, penalty = "Manual", pen.value = beta,
                                                  method = "PELT", test.stat = "Normal",
                                                  class = FALSE))
  cat(sprintf("PELT (changepoint %s): %.3f s CPU, %d change points\n",
              as.character(packageVersion("changepoint")), t_peer, length(cp) - 1L))
  cat(sprintf("ratio changepoint / morvane: %.2f (target above 1)\n", t_peer / t_pelt))
  same <- identical(as.integer(cp), fit$changepoints)
  cat(sprintf("change points agree: %s\n", if (same) "yes" else "NO"))
  if (!same) {
    cat(sprintf("  only in morvane: %s\n  only in changepoint: %s\n",
                paste(head(setdiff(fit$changepoints, cp), 10), collapse = " "),
                paste(head(setdiff(cp, fit$changepoints), 10), collapse = " ")))
  }
} else {
  cat("changepoint could not be installed (no CRAN access?): no peer comparison\n")
}

n_op <- 1e4
y <- x[seq_len(n_op)]
t_op <- best_time(morvane:::OP(y, 2 * log(n_op)))
ns_pair <- 1e9 * t_op / (n_op^2 / 2)
cat(sprintf("OP (morvane):       %.3f s CPU on n = %g: %.2f ns per (start, end) pair\n",
            t_op, n_op, ns_pair))
cat(sprintf("ratio to 1.3 ns per pair: %.2f (target below 3)\n", ns_pair / 1.3))
