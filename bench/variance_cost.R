# Where the variance test places its changes: qtm(test = "gaussian_variance") with its own cost
# (the zero-mean Gaussian variance likelihood, the default cost "auto") against the least-squares
# cost (cost = "gaussian"), beside changepoint's cpt.var (PELT, its default MBIC penalty) on the
# same series. Not a test: it prints the scores with their Monte Carlo standard errors.
#
#   Rscript bench/variance_cost.R [series per cell, default 200] [lengths, default 300,1000,3000]
#
# Series: Gaussian noise of mean 0 whose standard deviation goes 1 -> 2 -> 0.7 in thirds, seeded
# per cell. Score: F1 of the change locations, an estimated change counting as found when it
# lies within 1 % of n of a true one not yet matched (nearest first); with the share of series
# whose number of changes is right, and the median distance of the matched changes. changepoint
# is installed from CRAN when missing.
source("bench/common.R")
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1L]) else 200L
lengths <- int_list_arg(args, 2L, c(300L, 1000L, 3000L))

# Matches estimated changes to true ones within `margin`, nearest pairs first; returns the F1
# score and the distances of the matched pairs.
match_changes <- function(est, truth, margin) {
  if (!length(est) && !length(truth)) return(list(f1 = 1, dist = numeric(0)))
  if (!length(est) || !length(truth)) return(list(f1 = 0, dist = numeric(0)))
  d <- abs(outer(est, truth, `-`))
  dist <- numeric(0)
  repeat {
    if (!any(is.finite(d)) || min(d) > margin) break
    k <- which(d == min(d), arr.ind = TRUE)[1L, ]
    dist <- c(dist, d[k[1L], k[2L]])
    d[k[1L], ] <- Inf
    d[, k[2L]] <- Inf
  }
  tp <- length(dist)
  list(f1 = 2 * tp / (length(est) + length(truth)), dist = dist)
}

methods <- list(
  `qtm variance, own cost` = function(x) {
    ends <- segment_ends(qtm(x, test = "gaussian_variance"))
    ends[-length(ends)]
  },
  `qtm variance, least squares` = function(x) {
    ends <- segment_ends(qtm(x, test = "gaussian_variance", cost = "gaussian"))
    ends[-length(ends)]
  })
if (have_peer("changepoint")) {
  methods$`changepoint cpt.var PELT MBIC` <- function(x) {
    changepoint::cpts(changepoint::cpt.var(x, method = "PELT"))
  }
}

cat(sprintf("%d series a cell, sd 1 -> 2 -> 0.7 in thirds, margin 1 %% of n\n", reps))
cat(sprintf("%-32s %6s %16s %16s %10s %8s\n", "method", "n", "F1 (se)", "count right (se)",
            "median |d|", "CPU s"))
for (n in lengths) {
  set.seed(20270103L + n)
  truth <- c(n %/% 3L, 2L * (n %/% 3L))
  sd <- rep(c(1, 2, 0.7), c(truth[1L], truth[2L] - truth[1L], n - truth[2L]))
  series <- lapply(seq_len(reps), function(i) rnorm(n) * sd)
  margin <- 0.01 * n
  for (name in names(methods)) {
    run <- methods[[name]]
    cpu <- 0
    scores <- lapply(series, function(x) {
      cpu <<- cpu + cpu_time(est <- suppressWarnings(run(x)))
      m <- match_changes(as.numeric(est), truth, margin)
      list(f1 = m$f1, right = length(est) == length(truth), dist = m$dist)
    })
    f1 <- vapply(scores, `[[`, 0, "f1")
    right <- vapply(scores, `[[`, NA, "right")
    dist <- unlist(lapply(scores, `[[`, "dist"))
    cat(sprintf("%-32s %6d %8.3f (%.3f) %8.3f (%.3f) %10s %8.2f\n", name, n, mean(f1),
                stats::sd(f1) / sqrt(reps), mean(right), sqrt(mean(right) * (1 - mean(right)) / reps),
                if (length(dist)) format(stats::median(dist)) else "-", cpu / reps))
  }
}
