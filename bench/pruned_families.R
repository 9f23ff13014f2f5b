# CPU time of qtm() at its default threshold on a change-free series for every test family and
# subtests that runs on the pruned driver, against a second installed build (for example the
# branch point, installed into another library), in alternating rounds: each round runs one call
# of each build in its own child process (bench/family_memory_child.R), the order of the two
# builds alternating from round to round. Prints the min and median CPU seconds of each build
# and their ratios (current / baseline), and whether both builds found the same segments.
#
# Run from the package root after `make test` (which installs into .rlib):
#   MORVANE_BASELINE_LIB=/path/to/lib Rscript bench/pruned_families.R
# BENCH_N sets the length (default 1e6), BENCH_ROUNDS the rounds (default 5), BENCH_FAMILIES
# picks rows by their printed name (comma-separated), BENCH_SHAPE the series' shape as in
# bench/family_memory_child.R.
current <- normalizePath(".rlib")
baseline <- Sys.getenv("MORVANE_BASELINE_LIB")
if (!nzchar(baseline)) stop("set MORVANE_BASELINE_LIB to the library of the build to compare")
n <- as.numeric(Sys.getenv("BENCH_N", "1e6"))
rounds <- as.integer(Sys.getenv("BENCH_ROUNDS", "5"))

families <- list(
  c("gaussian_mean", "both"), c("gaussian_mean", "right"),
  c("gamma_rate", "both"), c("gaussian_variance", "both"),
  c("AR1", "both"), c("AR1Profile", "both"), c("AR1Focus", "both"),
  c("gaussian_mean", "both_focus_lil"), c("gaussian_mean", "both_lengthonly"),
  c("gaussian_mean", "both_calibrated"), c("gaussian_mean", "verzelen"),
  c("gaussian_mean", "both_msl"), c("gaussian_mean", "both_ms_refined"),
  c("gaussian_mean", "both_rmin"), c("gaussian_mean", "both_mosum"),
  c("gaussian_mean", "both_mosum_adaptive")
)
name_of <- function(f) paste(f, collapse = "/")
picked <- Sys.getenv("BENCH_FAMILIES")
if (nzchar(picked)) {
  keep <- strsplit(picked, ",")[[1]]
  families <- Filter(function(f) name_of(f) %in% keep, families)
}

child <- function(lib, f) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("bench/family_memory_child.R", lib, f[1], f[2], n), stdout = TRUE)
  v <- as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])
  c(cpu = v[2], segments = v[3])
}

cat(sprintf("n = %g, %d alternating rounds, CPU seconds of the qtm() call in a child process\n\n",
            n, rounds))
cat("| family | current min | current median | baseline min | baseline median |",
    "ratio min | ratio median | same segments |\n", sep = "")
cat("|---|---|---|---|---|---|---|---|\n")
for (f in families) {
  now <- base <- NULL
  for (r in seq_len(rounds)) {
    if (r %% 2 == 1) {
      now <- rbind(now, child(current, f))
      base <- rbind(base, child(baseline, f))
    } else {
      base <- rbind(base, child(baseline, f))
      now <- rbind(now, child(current, f))
    }
  }
  cat(sprintf("| %s | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %s |\n", name_of(f),
              min(now[, "cpu"]), median(now[, "cpu"]), min(base[, "cpu"]),
              median(base[, "cpu"]), min(now[, "cpu"]) / min(base[, "cpu"]),
              median(now[, "cpu"]) / median(base[, "cpu"]),
              all(now[, "segments"] == base[, "segments"])))
}
