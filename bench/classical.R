# Speed of the classical segmentations, measured in one run:
#  - PELT against changepoint's PELT (normal mean change, the same manual penalty 2 ln n) on the
#    same vectors, with the ratio of the two times and a check that the change points agree:
#    a change every 100 observations for n = 1e4 to 1e7 (target at 1e6: changepoint slower), and
#    the series changepoint ships, wave.c44137 and HC1, scaled to unit noise variance;
#  - OP on n = 1e4 as nanoseconds per (start, end) pair, n^2/2 pairs, against 1.3 ns per pair.
# Times are the least CPU time of several runs; the 1e7 pair runs once.
# Run from the repository root after `make test`: Rscript bench/classical.R [largest n]
# (the largest n of the PELT sizes, 1e7 by default).
source("bench/common.R")

args <- commandArgs(trailingOnly = TRUE)
largest <- if (length(args) >= 1) as.numeric(args[[1]]) else 1e7

# a change every 100 observations, new levels N(0, 2^2), unit noise
change_every_100 <- function(n) {
  set.seed(1)
  rnorm(n, rep(rnorm(n / 100, sd = 2), each = 100))
}

have_cp <- have_peer("changepoint")

# penalised cost of a segmentation given by its segment ends: RSS of the segment means plus
# beta per change point
penalised_cost <- function(x, ends, beta) {
  starts <- c(1L, head(ends, -1L) + 1L)
  rss <- mapply(function(a, b) sum((x[a:b] - mean(x[a:b]))^2), starts, ends)
  sum(rss) + beta * (length(ends) - 1L)
}

# changepoint's normal mean cost is x2 - x^2/n per segment: the residual sum of squares, twice
# the negative log-likelihood at unit variance. That is the cost scale of PELT here, so the same
# beta is its manual penalty per change point.
cp_pelt <- function(x, beta) {
  changepoint::cpt.mean(x, penalty = "Manual", pen.value = beta, method = "PELT",
                        test.stat = "Normal", class = FALSE)
}

# Prints one row of the table; returns changepoint's time over PELT's (NA without changepoint).
compare_pelt <- function(label, x, beta, times) {
  t_ours <- best_time(fit <- morvane:::PELT(x, beta), times)
  if (label == "change/100") record("PELT", "PELT", length(x), t_ours)
  if (!have_cp) {
    cat(sprintf("%-14s %9d %9.3f %9s %7s %5d  changepoint not available\n", label, length(x),
                t_ours, "-", "-", length(fit$changepoints) - 1L))
    return(NA_real_)
  }
  t_peer <- best_time(cp <- cp_pelt(x, beta), times)
  if (label == "change/100") record("PELT", "changepoint::cpt.mean PELT", length(x), t_peer)
  cat(sprintf("%-14s %9d %9.3f %9.3f %7.2f %5d  %s\n", label, length(x), t_ours, t_peer,
              t_peer / t_ours, length(fit$changepoints) - 1L, agree_text(fit$changepoints, cp)))
  if (!identical(as.integer(cp), fit$changepoints)) {
    cat(sprintf("%-14s only in morvane: %s; only in changepoint: %s\n", "",
                paste(head(setdiff(fit$changepoints, cp), 10), collapse = " "),
                paste(head(setdiff(cp, fit$changepoints), 10), collapse = " ")))
    # on data with many exact ties (values rounded to one decimal) two optimal segmentations can
    # differ; they must then have the same penalised cost up to rounding
    ours <- penalised_cost(x, fit$changepoints, beta)
    theirs <- penalised_cost(x, as.integer(cp), beta)
    cat(sprintf("%-14s penalised cost: morvane %.10g, changepoint %.10g, relative gap %.2g\n",
                "", ours, theirs, (theirs - ours) / abs(ours)))
  }
  t_peer / t_ours
}

cat(sprintf("PELT against changepoint's PELT%s: CPU seconds, ratio = changepoint / morvane\n",
            if (have_cp) sprintf(" (changepoint %s)", packageVersion("changepoint")) else ""))
cat(sprintf("%-14s %9s %9s %9s %7s %5s  %s\n", "series", "n", "morvane", "peer", "ratio",
            "cpts", "same change points"))
ratio_1e6 <- NA_real_
for (n in c(1e4, 1e5, 1e6, 1e7)) {
  if (n > largest) break
  ratio <- compare_pelt("change/100", change_every_100(n), 2 * log(n),
                        times = if (n >= 1e7) 1 else 3)
  if (n == 1e6) ratio_1e6 <- ratio
}
if (have_cp) {
  env <- new.env()
  utils::data("wave.c44137", "HC1", package = "changepoint", envir = env)
  for (name in c("wave.c44137", "HC1")) {
    y <- as.numeric(env[[name]])
    # unit noise variance, estimated from the differences (robust to the changes themselves)
    y <- y / (stats::mad(diff(y)) / sqrt(2))
    compare_pelt(name, y, 2 * log(length(y)), times = 3)
  }
}
if (!is.na(ratio_1e6)) {
  cat(sprintf("ratio changepoint / morvane at n = 1e6, beta = 2 ln n = %.2f: %.2f %s\n",
              2 * log(1e6), ratio_1e6, "(target above 1)"))
}

n_op <- 1e4
y <- change_every_100(1e6)[seq_len(n_op)]
t_op <- best_time(morvane:::OP(y, 2 * log(n_op)))
ns_pair <- 1e9 * t_op / (n_op^2 / 2)
cat(sprintf("\nOP (morvane):       %.3f s CPU on n = %g: %.2f ns per (start, end) pair\n",
            t_op, n_op, ns_pair))
cat(sprintf("ratio to 1.3 ns per pair: %.2f (target below 3)\n", ns_pair / 1.3))
