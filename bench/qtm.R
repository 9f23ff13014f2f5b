# QTM with test "gaussian_mean" and rule "both" on series with a mean change every 100
# observations: time at n = 2e4 and 2e5 and their ratio (linear in n gives 10), and the time
# per candidate step (one update and one admissibility check) against a bare FOCuS loop of
# update-and-check on the same data, measured in the same run (least CPU time of three runs).
# Run from the repository root after `make test`: Rscript bench/qtm.R
source("bench/common.R")

make_series <- function(n, seg = 100) {
  set.seed(1)
  means <- rep(rnorm(ceiling(n / seg), sd = 3), each = seg)[seq_len(n)]
  means + rnorm(n)
}
qtm <- function(x, gamma, rule) {
  .Call("_morvane_QTM", x, gamma, "gaussian_mean", rule, 1, NA_real_, FALSE, 0.5, "auto", 1L, 0,
        NA_real_, NA_real_, NA_real_)
}
gamma <- 2 * log(2e5)
x_small <- make_series(2e4)
x_large <- make_series(2e5)
t_small <- best_time(qtm(x_small, gamma, "both"))
t_large <- best_time(qtm(x_large, gamma, "both"))
res <- qtm(x_large, gamma, "both")
steps <- sum(res$nb)  # live candidates fed and judged per position, summed

# bare loop: one FOCuS update and one statistic evaluation per observation, on fresh states fed
# chunks as long as twice the mean number of live candidates, so that the states have the same
# mean age (and hull sizes) as the candidates of the QTM run
chunk <- max(2, round(2 * steps / 2e5))
x_bare <- make_series(2e6)
chunks <- split(x_bare, ceiling(seq_along(x_bare) / chunk))
t_bare <- best_time(for (ch in chunks) morvane:::focus_valid_cpp(ch, 1e300, TRUE))
t_calls <- best_time(for (ch in chunks) morvane:::focus_valid_cpp(ch[1], 1e300, TRUE))
t_bare <- t_bare - t_calls  # leave out the R call overhead per chunk

cat(sprintf("n = 2e4: %.3f s; n = 2e5: %.3f s; ratio %.2f (target below 12)\n",
            t_small, t_large, t_large / t_small))
cat(sprintf("segments found at n = 2e5: %d (true: %d)\n", length(res$changepoints), 2e5 / 100))
cat(sprintf("candidate steps at n = 2e5: %.0f (%.1f live per position)\n", steps, steps / 2e5))
per_step <- 1e9 * t_large / steps
per_bare <- 1e9 * t_bare / length(x_bare)
cat(sprintf("QTM: %.1f ns per candidate step; bare update-and-check loop: %.1f ns; ratio %.2f\n",
            per_step, per_bare, per_step / per_bare))
