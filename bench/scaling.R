# Scaling of QTM (rule "both") for every test family at a fixed segment length: a change every
# 200 observations, n = 1e4, 1e5, 1e6 (a size is skipped when the previous one predicts more
# than 30 seconds), with the exponent b of time ~ n^b fitted over the sizes measured (target for
# "gaussian_mean": below 1.15). Then the CPU time per candidate step of "gaussian_mean" / "both"
# against a bare loop of the same FOCuS updates and checks (bench/bare_step.cpp) on the same
# series and live counts, measured in the same run (target: within 2x).
# Times are the least CPU time (user + system) of several runs.
# Run from the repository root after `make test`: Rscript bench/scaling.R
source("bench/common.R")

seg <- 200
sizes <- c(1e4, 1e5, 1e6)
budget <- 30  # seconds: a larger size is skipped when 10x the last time exceeds it

# data of each family: its kind of change every `seg` observations
series <- function(kind, n) {
  set.seed(1)
  b <- blocks(n, seg)
  alt <- b %% 2 == 0
  switch(kind,
    mean = rnorm(n) + ifelse(alt, 3, 0),
    rate = rexp(n) * ifelse(alt, 4, 1),
    variance = rnorm(n) * ifelse(alt, 3, 1),
    ar1 = as.numeric(stats::filter(rnorm(n), 0.3, "recursive")) + ifelse(alt, 3, 0))
}

# test, subtests, data kind, threshold (recovers about the true segments at n = 1e4)
families <- data.frame(
  test = c("gaussian_mean", "gaussian_mean", "gaussian_mean", "gaussian_mean", "gamma_rate",
           "gaussian_variance", "quantile", "quantileExact", "varCost", "WilcoxonCost",
           "MedianMoodCost", "AR1", "AR1Focus"),
  subtests = c("both", "right", "both_msl", "both_mosum", "both", "both", "both", "both", "both",
               "both", "both", "both", "both"),
  kind = c("mean", "mean", "mean", "mean", "rate", "variance", "mean", "mean", "mean", "mean",
           "mean", "ar1", "ar1"),
  gamma = c(30, 30, 4, 4, 10, 10, 4.1, 3.8, 4.3, 2000, 20, 30, 30),
  stringsAsFactors = FALSE)

qtm <- function(x, gamma, test, subtests) {
  .Call("_morvane_QTM", x, gamma, test, subtests, 1, NA_real_, FALSE, 0.25, "auto", 5L, 0,
        NA_real_, NA_real_, NA_real_)
}

cat(sprintf("QTM scaling, a change every %d observations; least CPU time of several runs\n", seg))
cat(sprintf("%-16s %-11s %8s %9s %9s %10s %8s\n", "test", "subtests", "n", "seconds",
            "segments", "mean live", "exponent"))
for (i in seq_len(nrow(families))) {
  f <- families[i, ]
  label <- paste(f$test, f$subtests, sep = "/")
  probe <- try(qtm(series(f$kind, 100), f$gamma, f$test, f$subtests), silent = TRUE)
  if (inherits(probe, "try-error")) {
    cat(sprintf("%-16s %-11s not available in this build (%s)\n", f$test, f$subtests,
                trimws(conditionMessage(attr(probe, "condition")))))
    next
  }
  ns <- numeric(0)
  ts <- numeric(0)
  for (n in sizes) {
    if (length(ts) > 0 && 10 * ts[length(ts)] > budget) break
    x <- series(f$kind, n)
    t <- best_time(res <- qtm(x, f$gamma, f$test, f$subtests), times = if (n >= 1e6) 1 else 2)
    ns <- c(ns, n)
    ts <- c(ts, t)
    record("scaling", label, n, t)
    expo <- if (length(ns) > 1) coef(lm(log(ts) ~ log(ns)))[[2]] else NA
    cat(sprintf("%-16s %-11s %8.0e %9.3f %9d %10.1f %8s\n", f$test, f$subtests, n, t,
                length(res$changepoints), mean(res$nb),
                if (is.na(expo)) "" else sprintf("%.3f", expo)))
  }
}

# bare loop of the same engine work, compiled in a scratch copy of the headers so that no object
# file lands in the package sources
hook_dir <- tempfile("bare_step_")
dir.create(hook_dir)
invisible(file.copy(c(Sys.glob("src/*.h"), "bench/bare_step.cpp"), hook_dir))
Rcpp::sourceCpp(file.path(hook_dir, "bare_step.cpp"), rebuild = TRUE,
                env = environment())
n <- 1e6
x <- series("mean", n)
gamma <- 30
t_qtm <- best_time(res <- qtm(x, gamma, "gaussian_mean", "both"), times = 2)
steps <- sum(res$nb)
t_bare <- best_time(bare_focus_steps(x, res$nb, gamma), times = 2)
cat(sprintf(paste0("\ncandidate steps at n = %g: %.4g (%.1f live per position)\n",
                   "QTM gaussian_mean/both: %.2f ns per candidate step; bare FOCuS ",
                   "update-and-check loop: %.2f ns; ratio %.2f (target below 2)\n"),
            n, steps, steps / n, 1e9 * t_qtm / steps, 1e9 * t_bare / steps, t_qtm / t_bare))
