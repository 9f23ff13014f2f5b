# What the R layer costs on top of the compiled routine: qtm() with its defaults (robust
# variance, default threshold, checks, result object) against the bare routine call with the
# same options, and the methods (summary, fitted, residuals) against the qtm() call itself,
# at n = 1e4 and 1e5 on series with a mean change every 100 observations. Ratios of times
# measured in this run (least CPU time of five runs). Run from the repository root after
# `make test`: Rscript bench/r_interface.R
source("bench/common.R")

for (n in c(1e4, 1e5)) {
  set.seed(1)
  x <- rep(rnorm(n / 100, sd = 3), each = 100) + rnorm(n)
  fit <- qtm(x)
  bare <- function() {
    .Call("_morvane_QTM", x, fit$gamma, "gaussian_mean", "both", fit$sigma2, NA_real_, FALSE,
          0.5, "auto", 1L, 0, NA_real_, NA_real_, NA_real_)
  }
  t_bare <- best_time(bare(), 5)
  t_qtm <- best_time(qtm(x), 5)
  t_methods <- best_time({ summary(fit); fitted(fit); residuals(fit) }, 5)
  cat(sprintf("n = %.0e: routine %.3f s; qtm() / routine = %.3f; summary + fitted + residuals / qtm() = %.3f\n",
              n, t_bare, t_qtm / t_bare, t_methods / t_qtm))
}
