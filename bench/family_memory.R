# Peak memory added per observation and CPU time of qtm() with its default threshold on
# change-free series, for the test families whose candidates read their segment from the shared
# series instead of keeping a copy of it, and for two whose tests hold a fixed state ("quantile",
# "varCost"). Each call runs in a child process
# (bench/family_memory_child.R), where the peak resident memory is read from /proc.
#
# Run from the package root after `make test` (which installs into .rlib):
#   Rscript bench/family_memory.R
# With a second installed build (for example the branch point, installed into another library)
# the script measures both in alternating rounds and prints the ratios of one run:
#   MORVANE_BASELINE_LIB=/path/to/lib Rscript bench/family_memory.R
# BENCH_FAMILIES picks families by test or subtests name (comma-separated); BENCH_SHAPE ("ten
# changes" or "a change every 200") measures on that shape of bench/common.R's shape_series
# instead of change-free series. BENCH_LENGTHS and BENCH_BASELINE_MAX narrow or widen the lengths
# (comma-separated; the baseline is only run up to BENCH_BASELINE_MAX observations, its memory
# grows with n^2). BENCH_RULE="right" runs the families under that rule instead of "both" (the
# subtests names that start with "both" take it in their place).
source("bench/common.R")

current <- normalizePath(".rlib")
baseline <- Sys.getenv("MORVANE_BASELINE_LIB")
rounds <- 3L

# Families and the lengths each reaches in seconds: the first group runs on the pruned engine
# (group bounds clear most candidates, the rest are judged on the block hulls or the prefix sums
# and rarely by a test object fed for the judgement alone), the second judges most candidates
# from a running bound or in O(1) on the literal schedule, the third scans the whole segment at
# every judgement (cubic time on a change-free series). The rank-sum test reads its values from
# the shared series and keeps split sums only while it is near its threshold.
families <- list(
  list(test = "gaussian_mean", subtests = "both", n = c(1e5, 1e6)),  # the default, for comparison
  list(test = "gaussian_mean", subtests = "both_msl", n = c(1e4, 1e5)),
  list(test = "gaussian_mean", subtests = "both_ms_refined", n = c(1e4, 1e5)),
  list(test = "gaussian_mean", subtests = "both_rmin", n = c(1e4, 1e5)),
  list(test = "gaussian_mean", subtests = "both_mosum", n = c(1e4, 1e5)),
  list(test = "gaussian_mean", subtests = "both_mosum_adaptive", n = c(1e4, 1e5)),
  list(test = "quantileExact", subtests = "both", n = c(2000, 8000)),
  list(test = "quantile", subtests = "both", n = c(2000, 8000)),
  list(test = "varCost", subtests = "both", n = c(2000, 8000)),
  list(test = "WilcoxonCost", subtests = "both", n = c(1000, 2000)),
  list(test = "gaussian_mean", subtests = "both_mosum_sqrt", n = c(500, 1000)),
  list(test = "MedianMoodCost", subtests = "both", n = c(500, 1000)),
  list(test = "AR1", subtests = "both", n = c(500, 1000))
)
rule <- Sys.getenv("BENCH_RULE", "both")
families <- lapply(families, function(f) {
  f$subtests <- sub("^both", rule, f$subtests)
  f
})
# the Gaussian-mean variants go by their subtests name, the rest (and the default) by the test's
family_name <- function(f) {
  if (f$test == "gaussian_mean" && f$subtests != rule) f$subtests else f$test
}
picked <- Sys.getenv("BENCH_FAMILIES")  # comma-separated names as printed, all when empty
if (nzchar(picked)) {
  keep <- strsplit(picked, ",")[[1]]
  families <- Filter(function(f) family_name(f) %in% keep, families)
}
lengths_env <- Sys.getenv("BENCH_LENGTHS")
baseline_max <- as.numeric(Sys.getenv("BENCH_BASELINE_MAX", "2000"))

child <- function(lib, f, n) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("bench/family_memory_child.R", lib, f$test, f$subtests, n), stdout = TRUE)
  v <- as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])
  c(peak = v[1], cpu = v[2], segments = v[3])
}

cat(sprintf("%d rounds per cell, builds alternating within each round; CPU seconds min/median\n",
            rounds))
# bytes/obs is the peak added by the call over n; marginal bytes/obs is the growth of that peak
# from the previous length of the same family over the added observations, free of the call's
# fixed cost (the R side of qtm() adds a few MB whatever the test)
header <- c("family", "n", "segs", "bytes/obs", "marginal", "cpu min", "cpu med")
if (nzchar(baseline)) {
  header <- c(header, "base bytes/obs", "base cpu min", "memory ratio", "time ratio min/med")
}
cat(paste(formatC(header, width = -19), collapse = ""), "\n")
for (f in families) {
  ns <- if (nzchar(lengths_env)) as.numeric(strsplit(lengths_env, ",")[[1]]) else f$n
  previous <- NULL  # n and peak of the previous length
  for (n in ns) {
    with_base <- nzchar(baseline) && n <= baseline_max
    now <- base <- NULL
    for (r in seq_len(rounds)) {
      now <- rbind(now, child(current, f, n))
      if (with_base) base <- rbind(base, child(baseline, f, n))
    }
    name <- family_name(f)
    peak <- min(now[, "peak"])
    per_obs <- peak / n
    marginal <- if (is.null(previous)) "-" else
      sprintf("%.0f", (peak - previous[2]) / (n - previous[1]))
    previous <- c(n, peak)
    row <- c(name, n, now[1, "segments"], sprintf("%.0f", per_obs), marginal,
             sprintf("%.3f", min(now[, "cpu"])), sprintf("%.3f", median(now[, "cpu"])))
    if (nzchar(baseline)) {
      if (with_base) {
        base_obs <- min(base[, "peak"]) / n
        row <- c(row, sprintf("%.0f", base_obs), sprintf("%.3f", min(base[, "cpu"])),
                 sprintf("%.3f", per_obs / base_obs),
                 sprintf("%.2f/%.2f", min(now[, "cpu"]) / min(base[, "cpu"]),
                         median(now[, "cpu"]) / median(base[, "cpu"])))
      } else {
        row <- c(row, "-", "-", "-", "-")
      }
    }
    cat(paste(formatC(row, width = -19), collapse = ""), "\n")
  }
}
