# qtm_smuce_cpp / qtm_smuce_dyadic_cpp against stepR's stepFit with the interval systems "all"
# and "dyaLen" (every interval, or every interval of dyadic length), penalty "sqrt", the same q
# and the known standard deviation, on the same data, as ratios measured in the same run, with a
# check that the segment ends agree. Two kinds of series with unit noise:
#  - change/100: a new N(0, 2^2) level every 100 observations, n = 1e3 to 1e5 (the figures of
#    bench/run.R's table and plot);
#  - change/200: the mean alternates between 0 and 2 every 200 observations, n = 1e4 and 1e5.
# Times are the least CPU time of three runs. Without stepR only morvane's times are printed.
# Run from the repository root after `make test`: Rscript bench/smuce.R [largest n]
# (1e5 by default).
source("bench/common.R")

args <- commandArgs(trailingOnly = TRUE)
largest <- if (length(args) >= 1) as.numeric(args[[1]]) else 1e5

q <- 1
sigma2 <- 1
smuce_routines <- c(all = "qtm_smuce_cpp", dyaLen = "qtm_smuce_dyadic_cpp")
missing <- smuce_routines[!vapply(smuce_routines, routine_available, TRUE)]
if (length(missing) > 0) {
  cat(sprintf("%s: not available in this build\n", paste(missing, collapse = ", ")))
}
have_stepr <- have_peer("stepR")

# series of each kind and size, drawn in the order the sizes are listed
change_series <- list(
  "change/100" = list(sizes = c(1e3, 1e4, 1e5), draw = function(n) {
    set.seed(1)
    rnorm(n, rep(rnorm(ceiling(n / 100), sd = 2), each = 100)[seq_len(n)])
  }),
  "change/200" = list(sizes = c(1e4, 1e5), seed = 1, draw = function(n) {
    rnorm(n) + rep(c(0, 2), length.out = n / 200)[ceiling(seq_len(n) / 200)]
  }))

cat("SMUCE routines against stepR's stepFit: CPU seconds, ratio = stepR / morvane\n")
cat(sprintf("%-11s %-22s %7s %9s %9s %7s %5s  %s\n", "series", "routine", "n", "morvane",
            "stepR", "ratio", "cpts", "same segment ends"))
for (kind in names(change_series)) {
  s <- change_series[[kind]]
  if (!is.null(s$seed)) set.seed(s$seed)
  for (n in s$sizes[s$sizes <= largest]) {
    y <- s$draw(n)
    for (system in setdiff(names(smuce_routines), names(missing))) {
      routine <- smuce_routines[[system]]
      t_ours <- best_time(ends <- .Call(paste0("_morvane_", routine), y, q, sigma2))
      if (kind == "change/100") record("SMUCE", routine, n, t_ours)
      row <- sprintf("%-11s %-22s %7d %9.3f", kind, routine, n, t_ours)
      if (!have_stepr) {
        cat(sprintf("%s %9s %7s %5d  stepR not available\n", row, "-", "-", length(ends) - 1L))
        next
      }
      t_peer <- best_time(fit <- stepR::stepFit(y, q = q, family = "gauss",
                                                intervalSystem = system, penalty = "sqrt",
                                                sd = sqrt(sigma2)))
      if (kind == "change/100") record("SMUCE", sprintf("stepR::stepFit %s", system), n, t_peer)
      cat(sprintf("%s %9.3f %7.2f %5d  %s\n", row, t_peer, t_peer / t_ours, length(ends) - 1L,
                  agree_text(ends, fit$rightEnd)))
    }
  }
}
