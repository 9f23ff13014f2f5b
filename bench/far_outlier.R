# CPU time of the pruned engines on the inputs where their rounding allowances once grew with
# the wrong quantity, as ratios to the literal candidate program of the same call
# (_morvane_QTM_literal), both timed in alternating rounds:
#   - a far outlier before ordinary noise, c(2.41e7, rnorm(2000)), for the penalised and
#     restricted scans (their allowance took the whole series' largest square for every
#     segment), and for the variance test beside a value 3e9 times the noise;
#   - change-free series of sd 1e-9 with sigma2 = 1e-18 for the length-penalised variants
#     (an allowance term on the scale of gamma, not of the split gains).
# Each call at the threshold qtm() gives it by default. Run from the package root after
# `make test` (which installs into .rlib):
#   Rscript bench/far_outlier.R
source("bench/common.R")

rounds <- 5L

qtm_routine <- function(routine, x, gamma, test, subtests, sigma2) {
  .Call(routine, x, gamma, test, subtests, sigma2, NA_real_, FALSE, 0.25, "auto", 1L, 0,
        NA_real_, NA_real_, NA_real_)
}

set.seed(1)
outlier <- c(2.41e7, rnorm(2000))
set.seed(2)
tiny <- rnorm(4000) * 1e-9
set.seed(3)
variance <- c(3e9, rnorm(3000))
cases <- list(
  list(x = outlier, test = "gaussian_mean", subtests = "both_ms_refined", sigma2 = 1),
  list(x = outlier, test = "gaussian_mean", subtests = "both_rmin", sigma2 = 1),
  list(x = outlier, test = "gaussian_mean", subtests = "both_msl", sigma2 = 1),
  list(x = tiny, test = "gaussian_mean", subtests = "both_focus_lil", sigma2 = 1e-18),
  list(x = tiny, test = "gaussian_mean", subtests = "both_lengthonly", sigma2 = 1e-18),
  list(x = tiny, test = "gaussian_mean", subtests = "both_calibrated", sigma2 = 1e-18),
  list(x = variance, test = "gaussian_variance", subtests = "both", sigma2 = 1)
)

cat(sprintf("%d alternating rounds; CPU seconds\n", rounds))
header <- c("subtests", "test", "n", "pruned min", "pruned med", "literal min", "literal med",
            "ratio min/med")
cat(paste(formatC(header, width = -19), collapse = ""), "\n")
for (cs in cases) {
  gamma <- suppressWarnings(qtm(cs$x, test = cs$test, subtests = cs$subtests,
                                sigma2 = cs$sigma2)$gamma)
  run <- function(routine) function() qtm_routine(routine, cs$x, gamma, cs$test, cs$subtests,
                                                    cs$sigma2)
  stopifnot(identical(run("_morvane_QTM")(), run("_morvane_QTM_literal")()))
  times <- alternate_rounds(run("_morvane_QTM"), run("_morvane_QTM_literal"), rounds = rounds)
  row <- c(cs$subtests, cs$test, length(cs$x),
           sprintf("%.4f", min(times$a)), sprintf("%.4f", stats::median(times$a)),
           sprintf("%.4f", min(times$b)), sprintf("%.4f", stats::median(times$b)),
           sprintf("%.3f/%.3f", min(times$a) / min(times$b),
                   stats::median(times$a) / stats::median(times$b)))
  cat(paste(formatC(row, width = -19), collapse = ""), "\n")
}
