# What the R layer costs on top of the compiled routine on a short series (n = 100), where it
# matters most when many short series are segmented: qtm() and pelt() against their bare
# routines called with the options they resolve, timed in alternating rounds of CPU time.
# Each function is timed with its defaults (the robust variance estimate included) and with the
# variance or penalty given (argument checks and the result object only). Run from the
# repository root after `make install` or `make test`:
#   Rscript bench/r_layer.R
if (dir.exists(".rlib")) .libPaths(c(normalizePath(".rlib"), .libPaths()))
suppressPackageStartupMessages(library(morvane))
source("bench/alternate.R")

routine <- function(name) getNativeSymbolInfo(paste0("_morvane_", name), "morvane")
QTM <- routine("QTM")
PELT <- routine("PELT")

set.seed(1)
n <- 100L
x <- rep(c(0, 2, -1, 1), each = n / 4) + rnorm(n)
fit <- qtm(x)
p <- pelt(x)
reps <- 2000L
rounds <- 9L
cat(sprintf("n = %d, %d calls per side and round, %d rounds; CPU time per call\n\n", n, reps,
            rounds))

bare_qtm <- function() {
  .Call(QTM, x, fit$gamma, "gaussian_mean", "both", fit$sigma2, NA_real_, FALSE, 0.5, "auto",
        1L, 0, NA_real_, NA_real_, NA_real_)
}
bare_pelt <- function() .Call(PELT, x, p$penalty)
cases <- list(
  list(label = "qtm(x), defaults", a = function() qtm(x)),
  list(label = "qtm(x, sigma2 = s)", a = function() qtm(x, sigma2 = fit$sigma2)),
  list(label = "pelt(x), defaults", a = function() pelt(x)),
  list(label = "pelt(x, penalty = p)", a = function() pelt(x, penalty = p$penalty)))
bare <- list(bare_qtm, bare_qtm, bare_pelt, bare_pelt)
for (i in seq_along(cases)) {
  times <- alternate_rounds(cases[[i]]$a, bare[[i]], rounds = rounds, reps = reps)
  report_rounds(cases[[i]]$label, times, names = c("R function", "routine"))
}
t_sigma2 <- alternate_rounds(function() robust_sigma2(x), bare_pelt, rounds = rounds,
                             reps = reps)
report_rounds("robust_sigma2(x) against the PELT routine", t_sigma2,
              names = c("robust_sigma2", "PELT routine"))
