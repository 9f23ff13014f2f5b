# Memory held per live candidate at n = 10^6, for every test family that runs the candidate
# program with a test object per candidate. Rule "none" keeps every candidate alive to the end,
# and with gamma = 1e300 the whole prefix always passes, so a change-free series of n leaves
# n + 1 live candidates while only the candidate at the start is ever fed: the run is one pass,
# and its peak is what n + 1 candidates and their (unfed) tests hold. Tests whose state grows as
# they are fed (FOCuS hulls) hold more on a long segment: their growth is in
# bench/family_memory.R. The exact AR(1) tests and the median test go through the start
# candidate's whole segment at each observation or judgement (quadratic time here), so they stop
# at n = 10^5.
#
# Each call runs in a child process (bench/family_memory_child.R), where the peak resident memory
# is read from /proc. Run from the package root after `make test`:
#   Rscript bench/candidate_memory.R [rounds] [test...]
source("bench/common.R")
args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[1]) else 2L
lib <- normalizePath(".rlib")
picked <- if (length(args) >= 2) args[-1] else NULL

tests <- list(
  list(test = "gaussian_mean", n = 1e6), list(test = "gaussian_variance", n = 1e6),
  list(test = "gamma_rate", n = 1e6), list(test = "quantile", n = 1e6),
  list(test = "quantileExact", n = 1e6), list(test = "varCost", n = 1e6),
  list(test = "AR1", n = 1e5), list(test = "AR1Profile", n = 1e5),
  list(test = "AR1Focus", n = 1e6), list(test = "MedianMoodCost", n = 1e5),
  list(test = "WilcoxonCost", n = 1e6))

run <- function(test, n) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("bench/family_memory_child.R", lib, test, "none", n, 1e300), stdout = TRUE)
  v <- as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])
  c(peak = v[1], cpu = v[2], live = v[4])
}

cat(sprintf("Rule \"none\", gamma = 1e300, change-free series; %d rounds, peak bytes min\n\n",
            rounds))
cat("| test | n | live candidates | bytes added / obs | CPU s (min) |\n|---|---|---|---|---|\n")
for (t in tests) {
  if (!is.null(picked) && !t$test %in% picked) next
  r <- do.call(rbind, lapply(seq_len(rounds), function(i) run(t$test, t$n)))
  cat(sprintf("| %s | %g | %d | %.0f | %.2f |\n", t$test, t$n, as.integer(r[1, "live"]),
              min(r[, "peak"]) / t$n, min(r[, "cpu"])))
}
