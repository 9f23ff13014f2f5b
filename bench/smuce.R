# Time of qtm_smuce_cpp and qtm_smuce_dyadic_cpp on n = 1e4 and 1e5 standard normal points with a
# mean change every 200, and, where the CRAN package stepR can be had, the time of its stepFit
# with the same interval system (every interval, or every interval of dyadic length), the same
# penalty ("sqrt"), the same q and sd on the same data, as a ratio measured in the same run.
# Run from the repository root after installing the package: Rscript bench/smuce.R
suppressPackageStartupMessages(library(morvane))

if (!requireNamespace("stepR", quietly = TRUE)) {
  message("stepR is not installed: installing it from CRAN")
  try(install.packages("stepR", quiet = TRUE), silent = TRUE)
}
have_stepr <- suppressPackageStartupMessages(requireNamespace("stepR", quietly = TRUE))
if (!have_stepr) cat("stepR cannot be had here: only morvane's times are printed\n")

q <- 1
sigma2 <- 1
best_of <- function(reps, f) min(replicate(reps, system.time(f())[["elapsed"]]))

set.seed(1)
for (n in c(1e4, 1e5)) {
  x <- rnorm(n) + rep(c(0, 2), length.out = n / 200)[ceiling(seq_len(n) / 200)]
  systems <- list(list(name = "all", fn = morvane:::qtm_smuce_cpp),
                  list(name = "dyaLen", fn = morvane:::qtm_smuce_dyadic_cpp))
  for (s in systems) {
    ends <- s$fn(x, q, sigma2)
    t_ours <- best_of(3, function() s$fn(x, q, sigma2))
    cat(sprintf("n = %g, intervals %-6s: morvane %8.4f s, %d segments", n, s$name, t_ours,
                length(ends)))
    if (have_stepr) {
      fit_stepr <- function() {
        stepR::stepFit(x, q = q, family = "gauss", intervalSystem = s$name, penalty = "sqrt",
                       sd = sqrt(sigma2))
      }
      fit <- fit_stepr()
      t_stepr <- best_of(3, fit_stepr)
      same <- identical(as.integer(fit$rightEnd), ends)
      cat(sprintf("; stepR %8.4f s, %d segments (same ends: %s); ratio stepR / morvane %.2f",
                  t_stepr, nrow(fit), same, t_stepr / t_ours))
    }
    cat("\n")
  }
}
