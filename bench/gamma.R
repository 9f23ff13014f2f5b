# Time of QTM with "gamma_rate" on n = 1e4 exponential observations whose rate changes every 200,
# as a ratio to "gaussian_mean" on Gaussian data of the same shape (mean changes every 200), both
# measured in this run (least CPU time of three runs); and the mean number of active pieces per
# direction and engine update.
# Run from the repository root after `make test`: Rscript bench/gamma.R
source("bench/common.R")
qtm <- function(x, gamma, test, rule) {
  .Call("_morvane_QTM", x, gamma, test, rule, 1, NA_real_, FALSE, 0.5, "auto", 1L, 0,
        NA_real_, NA_real_, NA_real_)
}
set.seed(1)
n <- 1e4
block <- rep(seq_len(n / 200), each = 200)
x_rate <- rexp(n) * ifelse(block %% 2 == 0, 4, 1)
x_mean <- rnorm(n) + ifelse(block %% 2 == 0, 2, 0)
# thresholds on each test's own scale: log-likelihood ratio, and its double for the mean test
gamma_rate <- 10
gamma_mean <- 2 * gamma_rate
Rcpp::sourceCpp("bench/gamma_pieces.cpp")
for (rule in c("both", "right")) {
  t_rate <- best_time(qtm(x_rate, gamma_rate, "gamma_rate", rule))
  t_mean <- best_time(qtm(x_mean, gamma_mean, "gaussian_mean", rule))
  k_rate <- length(qtm(x_rate, gamma_rate, "gamma_rate", rule)$changepoints)
  k_mean <- length(qtm(x_mean, gamma_mean, "gaussian_mean", rule)$changepoints)
  pieces <- gamma_active_pieces(x_rate, gamma_rate, rule)
  cat(sprintf("rule %-5s gamma_rate: %.3f s (%d segments); gaussian_mean: %.3f s (%d segments)\n",
              rule, t_rate, k_rate, t_mean, k_mean))
  cat(sprintf("           ratio gamma_rate / gaussian_mean: %.2f (target at most 5)\n",
              t_rate / t_mean))
  cat(sprintf("           mean active pieces per update: up %.2f, down %.2f (%.3g updates)\n",
              pieces[["up"]], pieces[["down"]], pieces[["updates"]]))
}
