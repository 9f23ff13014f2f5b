# Time of QTM for each Gaussian-mean variant on n = 1e4 observations whose mean changes every 200
# observations (unit noise), as a ratio to the plain Gaussian mean test under rule "both" in the
# same run; and, for the three scanning variants, the share of `passes` calls that the quick
# bound settled without scanning the splits (counted by bench/quick_bound_share.cpp).
# Times are the least CPU time of three runs.
# Run from the repository root after `make test`: Rscript bench/variants.R
source("bench/common.R")

qtm <- function(x, gamma, test = "gaussian_mean", subtests = "both", sigma2 = 1, r_min = 5L,
                r_min_frac = 0) {
  .Call("_morvane_QTM", x, gamma, test, subtests, sigma2, NA_real_, FALSE, 0.5, "auto",
        r_min, r_min_frac, NA_real_, NA_real_, NA_real_)
}

set.seed(1)
n <- 1e4
block <- 200
means <- rep(cumsum(sample(c(-2, -1.5, 1.5, 2), n / block, TRUE)), each = block)
x <- means + rnorm(n)

# thresholds on each variant's own scale, chosen so that each finds about n / block segments
runs <- data.frame(
  subtests = c("both", "both_msl", "both_ms_refined", "both_rmin", "both_focus_lil",
               "both_lengthonly", "both_calibrated", "both_mosum", "both_mosum_adaptive",
               "both_mosum_sqrt"),
  gamma = c(2 * log(n), 3, 3, 20, 15, 1, 3, 20, 3, 0),
  stringsAsFactors = FALSE
)

cat(sprintf("n = %d, a mean change every %d observations (%d true segments)\n", n, block,
            n / block))
cat(sprintf("%-20s %7s %9s %9s %9s\n", "subtests", "gamma", "seconds", "ratio", "segments"))
base <- NA
for (i in seq_len(nrow(runs))) {
  st <- runs$subtests[i]
  g <- runs$gamma[i]
  res <- qtm(x, g, subtests = st)
  t <- best_time(qtm(x, g, subtests = st))
  if (is.na(base)) base <- t
  cat(sprintf("%-20s %7.2f %9.3f %9.2f %9d\n", st, g, t, t / base, length(res$changepoints)))
}

cat("\nshare of passes calls settled by the quick bound (no scan of the splits)\n")
# compiled in a scratch copy of src/ so that no object file lands in the package sources
hook_dir <- tempfile("quick_bound_")
dir.create(hook_dir)
invisible(file.copy(c(Sys.glob("src/*.h"), "src/failure_routines.cpp", "src/interrupt_routines.cpp",
                     "src/segment_cost.cpp", "src/qtm_dynamic_program.cpp",
                     "bench/quick_bound_share.cpp"), hook_dir))
Rcpp::sourceCpp(file.path(hook_dir, "quick_bound_share.cpp"))
for (st in c("both_msl", "both_ms_refined", "both_rmin")) {
  g <- runs$gamma[runs$subtests == st]
  counts <- quick_bound_share(x, g, st, 1, 5L, 0)
  cat(sprintf("%-20s calls %10.0f  settled by the bound %10.0f  share %.4f  segments %d\n", st,
              counts[["calls"]], counts[["without_scan"]],
              counts[["without_scan"]] / counts[["calls"]], counts[["segments"]]))
}
