# Time of QTM with the pruned "AR1Focus" test against the exact "AR1" scan on n = 1e4 AR(1)
# observations (rho = 0.5, unit innovations) whose mean changes every 200, rule "both", both
# measured in this run as CPU time (the least of five rounds taken in alternation so that both
# see the same load), and their ratio.
# Run from the repository root after `make test`: Rscript bench/ar1.R
source("bench/common.R")
set.seed(1)
n <- 1e4
rho <- 0.5
means <- rep(rep(c(0, 2), length.out = n / 200), each = 200)
x <- means + as.numeric(stats::filter(rnorm(n), rho, method = "recursive"))
gamma <- 2 * log(n)
run <- function(test) {
  morvane:::QTM(x, gamma, test, "both", 1, rho, FALSE, 0.5, "auto", 1L, 0, NA, NA, NA)
}
times <- alternate_rounds(function() run("AR1Focus"), function() run("AR1"), rounds = 5L)
focus <- list(time = min(times$a), k = length(run("AR1Focus")$changepoints))
exact <- list(time = min(times$b), k = length(run("AR1")$changepoints))
cat(sprintf("AR1Focus: %.3f s, %d segments (n = %g, true segments %d)\n", focus$time, focus$k,
            n, n / 200))
cat(sprintf("AR1:      %.3f s, %d segments\n", exact$time, exact$k))
cat(sprintf("ratio AR1 / AR1Focus: %.1f (target at least 5)\n", exact$time / focus$time))
