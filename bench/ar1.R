# Time of QTM with the pruned "AR1Focus" test against the exact "AR1" scan on n = 1e4 AR(1)
# observations (rho = 0.5, unit innovations) whose mean changes every 200, rule "both", both
# measured in this run as CPU time (user + system, best of three: the machine is shared, so wall
# time mostly measures the neighbours), and their ratio.
# Run from the repository root after installing the package: Rscript bench/ar1.R
suppressPackageStartupMessages(library(morvane))
set.seed(1)
n <- 1e4
rho <- 0.5
means <- rep(rep(c(0, 2), length.out = n / 200), each = 200)
x <- means + as.numeric(stats::filter(rnorm(n), rho, method = "recursive"))
gamma <- 2 * log(n)
run <- function(test) {
  morvane:::QTM(x, gamma, test, "both", 1, rho, FALSE, 0.5, "auto", 1L, 0, NA, NA, NA)
}
timed <- function(test) {
  res <- NULL
  t <- min(replicate(3, {
    tm <- system.time(res <<- run(test))
    tm[["user.self"]] + tm[["sys.self"]]
  }))
  list(time = t, k = length(res$changepoints))
}
focus <- timed("AR1Focus")
exact <- timed("AR1")
cat(sprintf("AR1Focus: %.3f s, %d segments (n = %g, true segments %d)\n", focus$time, focus$k,
            n, n / 200))
cat(sprintf("AR1:      %.3f s, %d segments\n", exact$time, exact$k))
cat(sprintf("ratio AR1 / AR1Focus: %.1f (target at least 5)\n", exact$time / focus$time))
