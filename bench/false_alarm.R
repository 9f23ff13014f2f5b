# Achieved false-alarm rate and detection power of qtm() with its default alpha = 0.05, against
# peers on the same simulated series. Not a test: it prints the rates, with their Monte Carlo
# standard errors, for a reader to judge.
#
#   Rscript bench/false_alarm.R [series per cell, default 500]
#
# False alarm: the share of Gaussian series without change in which a change is reported.
# Power: the share of series with one mean change of 3 sqrt(30 / n) noise standard deviations
# in the middle in which a change is reported within n / 20 observations of it.
# Peers: changepoint's PELT with the MBIC penalty, mosum (alpha = 0.05) and stepR's SMUCE
# (alpha = 0.05), each only when installed; this package's pelt() and smuce() as well.
source("bench/common.R")
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1L]) else 500L

methods <- list(
  `qtm alpha 0.05` = function(x) changepoints(qtm(x)),
  `qtm_dyadic alpha 0.05` = function(x) changepoints(qtm_dyadic(x)),
  `qtm both_focus_lil alpha 0.05` = function(x) changepoints(qtm(x, subtests = "both_focus_lil")),
  `morvane pelt` = function(x) changepoints(pelt(x)),
  `morvane smuce` = function(x) changepoints(smuce(x))
)
if (requireNamespace("changepoint", quietly = TRUE)) {
  methods$`changepoint PELT MBIC` <- function(x) {
    changepoint::cpts(changepoint::cpt.mean(x / mad(diff(x)) * sqrt(2), method = "PELT",
                                            penalty = "MBIC"))
  }
}
if (requireNamespace("mosum", quietly = TRUE)) {
  methods$`mosum alpha 0.05` <- function(x) {
    mosum::mosum(x, G = max(5L, length(x) %/% 8L), alpha = 0.05)$cpts
  }
}
if (requireNamespace("stepR", quietly = TRUE)) {
  methods$`stepR smuce alpha 0.05` <- function(x) {
    fit <- stepR::stepFit(x, alpha = 0.05, family = "gauss", sd = mad(diff(x)) / sqrt(2))
    fit$rightEnd[-nrow(fit)]
  }
}

cat(sprintf("%d series per cell; standard error of a rate near 0.05: %.3f\n\n", reps,
            sqrt(0.05 * 0.95 / reps)))
rows <- list()
for (n in c(30L, 100L, 300L, 1000L)) {
  set.seed(1000 + n)
  null_series <- replicate(reps, rnorm(n), simplify = FALSE)
  # a change that shrinks like 1 / sqrt(n), so that power stays between 0 and 1
  delta <- 3 * sqrt(30 / n)
  change_series <- lapply(seq_len(reps), function(i) {
    rnorm(n) + c(rep(0, n %/% 2), rep(delta, n - n %/% 2))
  })
  for (name in names(methods)) {
    f <- methods[[name]]
    false_alarm <- mean(vapply(null_series, function(x) length(f(x)) > 0L, NA))
    power <- mean(vapply(change_series, function(x) {
      cp <- f(x)
      length(cp) > 0L && any(abs(cp - n %/% 2) <= max(1L, n %/% 20L))
    }, NA))
    rows[[length(rows) + 1L]] <- data.frame(n = n, delta = round(delta, 2), method = name,
                                            false_alarm = false_alarm, power = power)
  }
  print(do.call(rbind, rows[vapply(rows, function(r) r$n == n, NA)]), row.names = FALSE)
  cat("\n")
}
