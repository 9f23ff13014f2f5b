# Change-position intervals, paths and their cost.
#
#   Rscript bench/inference.R                 (500 series a cell)
#   MORVANE_INFERENCE_SERIES=100 Rscript bench/inference.R
#   MORVANE_INFERENCE_NOISE=ar0.3 MORVANE_INFERENCE_CELLS=2000:3 Rscript bench/inference.R
#                                             (AR(1) or t(3) noise, chosen cells)
#   MORVANE_INFERENCE_METHODS="pelt (bootstrap),qtm right (bootstrap)" Rscript bench/inference.R
#                                             (those methods only)
#   split over 14 processes, then summed:
#     for i in $(seq 14); do MORVANE_INFERENCE_PART=$i/14 MORVANE_INFERENCE_CSV=part$i.csv \
#       Rscript bench/inference.R & done; wait
#     MORVANE_INFERENCE_COMBINE=$(ls part*.csv | paste -sd,) Rscript bench/inference.R
#
# 1. Coverage at level 0.95 on series of n = 200, 2,000 and 10,000 observations with 1, 3 and
#    10 changes, each a jump of 1 to 3 noise sd (uniform, random sign) at equally spaced
#    positions shifted by up to a tenth of the spacing. Coverage is counted over the series whose
#    number of changes is right: simultaneous (every change in its interval) and per change, with
#    binomial standard errors, and the mean interval width (positions in the interval) beside
#    stepR's jumpint and mosum's bootstrap confint on the same series.
# 2. confint() against its fit at n = 10^6: CPU time in alternating rounds, min and median.
# 3. CROPS over [log n, 10 log n] at n = 10^5, counted in fits.
source("bench/common.R")

reps <- as.integer(Sys.getenv("MORVANE_INFERENCE_SERIES", "500"))
level <- 0.95
peers <- c(stepR = have_peer("stepR"), mosum = have_peer("mosum"))
if (peers[["stepR"]]) suppressPackageStartupMessages(library(stepR))

# smuce() at the false-alarm rate of the others when it takes one, else at its default q.
smuce_fit <- function(y) {
  if ("alpha" %in% names(formals(smuce))) smuce(y, alpha = 1 - level) else smuce(y)
}
smuce_label <- if ("alpha" %in% names(formals(smuce))) "smuce" else "smuce (q = 1)"

# The noise of the series, of unit marginal variance: iid Gaussian (the default), AR(1) with
# coefficient 0.3 or t(3) (MORVANE_INFERENCE_NOISE = "iid", "ar0.3" or "t3").
noise_kind <- Sys.getenv("MORVANE_INFERENCE_NOISE", "iid")
noise_draw <- function(n) {
  switch(noise_kind,
         iid = stats::rnorm(n),
         ar0.3 = as.numeric(stats::arima.sim(list(ar = 0.3), n, sd = sqrt(1 - 0.3^2))),
         t3 = stats::rt(n, 3) / sqrt(3),
         stop("MORVANE_INFERENCE_NOISE must be iid, ar0.3 or t3"))
}

series_with_changes <- function(n, changes) {
  spacing <- n / (changes + 1)
  tau <- round(spacing * seq_len(changes) + stats::runif(changes, -0.1, 0.1) * spacing)
  jumps <- stats::runif(changes, 1, 3) * sample(c(-1, 1), changes, replace = TRUE)
  level_of <- cumsum(c(0, jumps))[findInterval(seq_len(n), tau + 1) + 1]
  list(y = level_of + noise_draw(n), tau = tau)
}

# Intervals of one method on one series as a data frame (lower, upper), NULL when the method
# failed; the rows are the estimated changes in order.
intervals_of <- function(method, y, n, changes) {
  switch(method,
    "qtm (both)" = confint(qtm(y)),
    "qtm_dyadic" = confint(qtm_dyadic(y)),
    "smuce" = confint(smuce_fit(y)),
    "pelt (bootstrap)" = confint(pelt(y), level = level),
    "qtm right (bootstrap)" = confint(qtm(y, subtests = "right"), level = level),
    "stepR jumpint" = {
      fit <- stepR::stepFit(y, alpha = 1 - level, jumpint = TRUE, confband = FALSE)
      ji <- stepR::jumpint(fit)
      k <- nrow(ji) - 1L
      data.frame(lower = ji$rightIndexLeftBound[seq_len(k)],
                 upper = ji$rightIndexRightBound[seq_len(k)])
    },
    "mosum confint" = {
      # a bandwidth below half the spacing of the changes, which mosum needs to see each alone
      G <- max(5L, floor(0.4 * n / (changes + 1)))
      fit <- mosum::mosum(y, G = G, alpha = 1 - level)
      if (!length(fit$cpts)) return(data.frame(lower = integer(), upper = integer()))
      # mosum's level is the error rate: 0.05 for 95% intervals
      ci <- stats::confint(fit, parm = "cpts", level = 1 - level, N_reps = 1000)$CI
      data.frame(lower = ci$pw.left, upper = ci$pw.right)
    })
}

methods <- c("qtm (both)", "qtm_dyadic", "smuce", "pelt (bootstrap)", "qtm right (bootstrap)",
             if (peers[["stepR"]]) "stepR jumpint", if (peers[["mosum"]]) "mosum confint")
only <- Sys.getenv("MORVANE_INFERENCE_METHODS")
if (nzchar(only)) methods <- intersect(methods, strsplit(only, ",")[[1L]])
simultaneous <- c("qtm (both)", "qtm_dyadic", "smuce", "stepR jumpint")

# The counts of one cell over the series whose index modulo `parts` is `part` - 1: the run can
# be split over processes (MORVANE_INFERENCE_PART = "i/k", counts written to
# MORVANE_INFERENCE_CSV) and the parts summed by MORVANE_INFERENCE_COMBINE = "file1,file2,...".
cell_counts <- function(i, part = 1L, parts = 1L) {
  n <- cells$n[i]
  changes <- cells$changes[i]
  set.seed(cells$seed[i])
  sims <- lapply(seq_len(reps), function(r) series_with_changes(n, changes))
  mine <- which((seq_len(reps) - 1L) %% parts == part - 1L)
  do.call(rbind, lapply(methods, function(method) {
    right <- 0L; all_in <- 0L; each_in <- 0L; width_sum <- 0
    cpu <- cpu_time(for (r in mine) {
      s <- sims[[r]]
      set.seed(3000 + r)  # the bootstrap draws of a series do not depend on how the run is split
      ci <- tryCatch(intervals_of(method, s$y, n, changes), error = function(e) NULL)
      if (is.null(ci) || nrow(ci) != changes) next
      inside <- ci$lower <= s$tau & s$tau <= ci$upper
      right <- right + 1L
      all_in <- all_in + all(inside)
      each_in <- each_in + sum(inside)
      width_sum <- width_sum + sum(ci$upper - ci$lower + 1)
    })
    data.frame(n = n, changes = changes, method = method, series = length(mine), right = right,
               all_in = all_in, each_in = each_in, width_sum = width_sum, cpu_s = cpu,
               stringsAsFactors = FALSE)
  }))
}

report_coverage <- function(counts) {
  keys <- unique(counts[c("n", "changes", "method")])
  cat(sprintf("Coverage at level %g, counted where the number of changes is right\n", level))
  for (j in seq_len(nrow(keys))) {
    rows <- counts[counts$n == keys$n[j] & counts$changes == keys$changes[j] &
                     counts$method == keys$method[j], ]
    right <- sum(rows$right)
    k <- keys$changes[j]
    p_all <- sum(rows$all_in) / right
    p_each <- sum(rows$each_in) / (right * k)
    cat(sprintf(paste("n %5d, %2d changes, %-22s right %4d/%d  simultaneous %.3f (se %.3f)",
                      "per change %.3f (se %.3f)  width %6.1f  [%s]  %.0f s\n"),
                keys$n[j], k, keys$method[j], right, sum(rows$series), p_all,
                sqrt(p_all * (1 - p_all) / right), p_each,
                sqrt(p_each * (1 - p_each) / (right * k)), sum(rows$width_sum) / (right * k),
                if (keys$method[j] %in% simultaneous) "simultaneous claim" else "per-change claim",
                sum(rows$cpu_s)))
  }
}

cells <- expand.grid(changes = c(1L, 3L, 10L), n = c(200L, 2000L, 10000L))
cells$seed <- 1000L + seq_len(nrow(cells))  # a cell's series do not depend on the cells picked
# MORVANE_INFERENCE_CELLS = "n:changes,..." narrows the cells (for example "2000:3")
picked_cells <- Sys.getenv("MORVANE_INFERENCE_CELLS")
if (nzchar(picked_cells)) {
  keep <- paste(cells$n, cells$changes, sep = ":") %in% strsplit(picked_cells, ",")[[1L]]
  cells <- cells[keep, , drop = FALSE]
}
combine <- Sys.getenv("MORVANE_INFERENCE_COMBINE")
part <- Sys.getenv("MORVANE_INFERENCE_PART")
if (nzchar(combine)) {
  report_coverage(do.call(rbind, lapply(strsplit(combine, ",")[[1L]], utils::read.csv)))
  quit(save = "no")
}
if (nzchar(part)) {
  ik <- as.integer(strsplit(part, "/")[[1L]])
  counts <- do.call(rbind, lapply(seq_len(nrow(cells)), cell_counts, part = ik[1L],
                                  parts = ik[2L]))
  utils::write.csv(counts, Sys.getenv("MORVANE_INFERENCE_CSV"), row.names = FALSE)
  quit(save = "no")
}
# MORVANE_INFERENCE_SERIES=0 runs only the cost and the path sections
if (reps > 0) {
  cat(sprintf("%d series a cell\n", reps))
  report_coverage(do.call(rbind, lapply(seq_len(nrow(cells)), cell_counts)))
}

cat("\nconfint() against its fit at n = 10^6 (100 changes of 1 to 3 sd), CPU time\n")
set.seed(7)
big <- series_with_changes(1e6, 100)$y
fit <- qtm(big)
report_rounds("qtm (both): confint(fit) vs qtm(y)",
              alternate_rounds(function() confint(fit), function() qtm(big), rounds = 5L),
              unit = 1, unit_name = "s", names = c("confint", "fit"))
pfit <- pelt(big)
report_rounds("pelt: confint(fit), 1000 bootstrap replicates, vs pelt(y)",
              alternate_rounds(function() confint(pfit), function() pelt(big), rounds = 3L),
              unit = 1, unit_name = "s", names = c("confint", "fit"))

cat("\nCROPS over [log n, 10 log n] at n = 10^5 (sigma2 = 1 given)\n")
set.seed(8)
mid <- series_with_changes(1e5, 20)$y
for (name in c("pelt", "fpop")) {
  run <- match.fun(name)
  path <- NULL
  cpu <- cpu_time(path <- segmentation_path(run(mid, sigma2 = 1), range = c(1, 10) * log(1e5)))
  one <- cpu_time(run(mid, penalty = 2 * log(1e5), sigma2 = 1))
  cat(sprintf("  %s: %d segmentations (%d to %d changes), %d fits; %.2f s, one fit %.3f s\n",
              name, nrow(path$table), min(path$table$changes), max(path$table$changes),
              path$fits, cpu, one))
}
