# Time of QTM with the pruned "AR1Focus" test against the exact "AR1" scan on n = 1e4 AR(1)
# observations (rho = 0.5, unit innovations) whose mean changes every 200, rule "both", both
# measured in this run as CPU time (user + system, the least of five runs taken in alternation so
# that both see the same load: the machine is shared, so wall time mostly measures the
# neighbours), and their ratio.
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
cpu <- function(test) {
  res <- NULL
  tm <- system.time(res <- run(test))
  list(time = tm[["user.self"]] + tm[["sys.self"]], k = length(res$changepoints))
}
rounds <- lapply(1:5, function(i) list(focus = cpu("AR1Focus"), exact = cpu("AR1")))
best <- function(which) {
  runs <- lapply(rounds, `[[`, which)
  list(time = min(vapply(runs, `[[`, 0, "time")), k = runs[[1]]$k)
}
focus <- best("focus")
exact <- best("exact")
cat(sprintf("AR1Focus: %.3f s, %d segments (n = %g, true segments %d)\n", focus$time, focus$k,
            n, n / 200))
cat(sprintf("AR1:      %.3f s, %d segments\n", exact$time, exact$k))
cat(sprintf("ratio AR1 / AR1Focus: %.1f (target at least 5)\n", exact$time / focus$time))
