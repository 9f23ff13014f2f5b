# Peak memory added per observation and CPU time of every family of bench/long_segments_families.R
# (each test under "both" and "right", the multiscale subtests, the other procedures and the scan
# statistics) at its default threshold. Each call runs in a fresh child process
# (bench/long_segments_child.R), which reads the peak resident memory from /proc after resetting
# the kernel's high-water mark, so the figure is what the call adds.
#
# Run from the package root after `make test` (which installs into .rlib):
#   Rscript bench/family_memory.R
# With a second installed build (for example the branch point, installed into another library)
# the script measures both in alternating rounds and prints the ratios of one run:
#   MORVANE_BASELINE_LIB=/path/to/lib Rscript bench/family_memory.R
# BENCH_FAMILIES picks families ("family" or "family/rule", comma-separated, as printed);
# BENCH_RULE keeps one rule ("both", "right"; "own" for the multiscale subtests, "-" for the
# procedures); BENCH_SHAPE ("ten changes" or "a change every 200") measures on that shape of
# bench/common.R's shape_series instead of change-free series; BENCH_LENGTHS (comma-separated,
# default 1e4,1e5,1e6) the lengths, and BENCH_BASELINE_MAX the largest length the baseline runs
# at. A call that reaches BENCH_BUDGET CPU seconds (default 60) ends its family's lengths;
# BENCH_CORES families run at a time, each family's rounds inside one worker.
source("bench/common.R")
source("bench/long_segments_families.R")

current <- normalizePath(".rlib")
baseline <- Sys.getenv("MORVANE_BASELINE_LIB")
rounds <- 3L
shape <- Sys.getenv("BENCH_SHAPE", "change-free")
budget <- as.numeric(Sys.getenv("BENCH_BUDGET", "60"))
cores <- as.integer(Sys.getenv("BENCH_CORES", "1"))
lengths_env <- Sys.getenv("BENCH_LENGTHS")
lengths <- if (nzchar(lengths_env)) as.numeric(strsplit(lengths_env, ",")[[1]]) else 10^(4:6)
baseline_max <- as.numeric(Sys.getenv("BENCH_BASELINE_MAX", "1e6"))

families <- pick_families(long_segment_families(), Sys.getenv("BENCH_FAMILIES"))
rule <- Sys.getenv("BENCH_RULE")
if (nzchar(rule)) families <- Filter(function(f) f$rule == rule, families)
families <- Filter(function(f) shape %in% f$shapes, families)

# c(peak bytes, CPU seconds) of one call in a child process; the peak is NA over the budget.
child <- function(lib, f, n) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("bench/long_segments_child.R", format(n, scientific = FALSE), shQuote(shape),
                   shQuote(f$call), lib, budget), stdout = TRUE)
  v <- as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])
  c(peak = v[1], cpu = v[2])
}

# The rows of one family, one per length, up to the first length over the budget.
family_rows <- function(f) {
  name <- paste(f$family, f$rule, sep = "/")
  rows <- character()
  previous <- NULL  # n and peak of the previous length
  for (n in lengths) {
    with_base <- nzchar(baseline) && n <= baseline_max
    now <- base <- NULL
    for (r in seq_len(rounds)) {
      now <- rbind(now, child(current, f, n))
      if (anyNA(now[, "peak"])) break
      if (with_base) base <- rbind(base, child(baseline, f, n))
    }
    if (anyNA(now[, "peak"])) {
      rows <- c(rows, sprintf("%-30s%-12g over budget (%g s)", name, n, budget))
      break
    }
    peak <- min(now[, "peak"])
    marginal <- if (is.null(previous)) "-" else
      sprintf("%.0f", (peak - previous[2]) / (n - previous[1]))
    previous <- c(n, peak)
    row <- c(sprintf("%-30s", name), sprintf("%-12g", n), sprintf("%.0f", peak / n), marginal, sprintf("%.3f", min(now[, "cpu"])),
             sprintf("%.3f", median(now[, "cpu"])))
    if (nzchar(baseline)) {
      if (with_base && !anyNA(base[, "peak"])) {
        base_obs <- min(base[, "peak"]) / n
        row <- c(row, sprintf("%.0f", base_obs), sprintf("%.3f", min(base[, "cpu"])),
                 sprintf("%.3f", peak / n / base_obs),
                 sprintf("%.2f/%.2f", min(now[, "cpu"]) / min(base[, "cpu"]),
                         median(now[, "cpu"]) / median(base[, "cpu"])))
      } else {
        row <- c(row, "-", "-", "-", "-")
      }
    }
    rows <- c(rows, paste(c(row[1:2], formatC(row[-(1:2)], width = -19)), collapse = ""))
  }
  rows
}

cat(sprintf("%s; %d rounds per cell, builds alternating within each round; CPU seconds min/median\n",
            shape, rounds))
# bytes/obs is the peak added by the call over n; marginal bytes/obs is the growth of that peak
# from the previous length of the same family over the added observations, free of the call's
# fixed cost (the R side of qtm() adds a few MB whatever the test)
header <- c(sprintf("%-30s", "family"), sprintf("%-12s", "n"), "bytes/obs", "marginal", "cpu min", "cpu med")
if (nzchar(baseline)) {
  header <- c(header, "base bytes/obs", "base cpu min", "memory ratio", "time ratio min/med")
}
cat(paste(c(header[1:2], formatC(header[-(1:2)], width = -19)), collapse = ""), "\n")
rows <- if (cores > 1) {
  parallel::mclapply(families, family_rows, mc.cores = cores, mc.preschedule = FALSE)
} else {
  lapply(families, family_rows)
}
for (r in rows) cat(paste0(r, "\n"), sep = "")
