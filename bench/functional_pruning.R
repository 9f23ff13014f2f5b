# Functional pruning (FPOP) against PELT and against changepoint's PELT, measured in one run.
# Shapes: no change, and a change in mean every 100, 1,000 and 10^5 observations (N(0, 1) noise,
# levels N(0, 2^2)); n = 10^4 to 10^7; penalty 2 ln n. In every round each routine runs once, in
# rotating order, and a round repeats a call enough times to last about 0.2 s; reported are the
# least CPU time (user + system) per call of each routine and the median over rounds of the
# per-round ratios. A routine is left out at a size where the previous sizes predict more than
# `budget` seconds per call (PELT and changepoint's PELT are quadratic without changes).
# Printed: the table, the exponent b of time ~ n^b fitted to FPOP's least times for each shape,
# and the targets of the functional pruning work:
#   FPOP's exponent at most 1.15 on every shape;
#   FPOP at least 20x faster than PELT on the change-free series at n = 10^5;
#   FPOP within 2x of PELT where changes are dense (every 100);
#   PELT at least 2x faster than changepoint's PELT at 10^6 and 10^7.
# changepoint is optional: without it the comparisons with it are left out.
# Run from the repository root after `make test`: Rscript bench/functional_pruning.R
# (about 15 minutes on 2 shared cores; BENCH_SIZES="1e4 1e5" runs a subset).
source("bench/common.R")

sizes <- as.numeric(strsplit(Sys.getenv("BENCH_SIZES", "1e4 1e5 1e6 1e7"), " ")[[1]])
shapes <- c(none = Inf, every_100 = 100, every_1000 = 1000, every_1e5 = 1e5)
budget <- 20
peer <- requireNamespace("changepoint", quietly = TRUE)
if (!peer) cat("changepoint is not installed: its comparisons are left out\n")

series <- function(n, seg) {
  set.seed(1)
  if (is.infinite(seg)) return(rnorm(n))
  rnorm(n, rnorm(ceiling(n / seg), sd = 2)[blocks(n, seg)])
}

routines <- list(
  fpop = function(x, beta) morvane:::FPOP(x, beta)$changepoints,
  pelt = function(x, beta) morvane:::PELT(x, beta)$changepoints,
  changepoint = function(x, beta) {
    # changepoint's normal mean cost is the residual sum of squares at unit variance, so the
    # same beta is its manual penalty
    as.integer(changepoint::cpt.mean(x, penalty = "Manual", pen.value = beta, method = "PELT",
                                     test.stat = "Normal", class = FALSE))
  })
if (!peer) routines$changepoint <- NULL

# Predicted seconds per call at n from the times measured at smaller sizes (the slope of the
# last two, or quadratic from one).
predict_time <- function(done, n) {
  if (nrow(done) == 0) return(0)
  k <- nrow(done)
  b <- if (k >= 2) diff(log(done$cpu[(k - 1):k])) / diff(log(done$n[(k - 1):k])) else 2
  done$cpu[k] * (n / done$n[k])^max(b, 1)
}

# least time of a over least time of b, and the median of the per-round ratios
format_ratio <- function(times, a, b) {
  sprintf("%.2f (median %.2f)", min(times[, a]) / min(times[, b]), median(times[, a] / times[, b]))
}

rows <- list()
rounds_of <- list()
for (shape in names(shapes)) {
  for (n in sizes) {
    x <- series(n, shapes[[shape]])
    beta <- 2 * log(n)
    active <- Filter(function(r) {
      done <- Filter(function(row) row$shape == shape && row$routine == r, rows)
      done <- do.call(rbind, lapply(done, as.data.frame))
      is.null(done) || predict_time(done, n) <= budget
    }, names(routines))
    rounds <- if (n <= 1e5) 5 else 3
    # the change points of each, and the repeat count that makes a timing last about 0.2 s
    first <- lapply(active, function(r) {
      t <- cpu_time(cp <- routines[[r]](x, beta))
      list(cp = cp, reps = max(1, ceiling(0.2 / max(t, 1e-3))))
    })
    names(first) <- active
    times <- matrix(NA_real_, rounds, length(active), dimnames = list(NULL, active))
    for (i in seq_len(rounds)) {
      order <- active[(seq_along(active) + i - 2) %% length(active) + 1]
      for (r in order) {
        times[i, r] <- cpu_per_call(function() routines[[r]](x, beta), first[[r]]$reps)
      }
    }
    agree <- vapply(active, function(r) identical(first[[r]]$cp, first[[1]]$cp), TRUE)
    for (r in active) {
      rows[[length(rows) + 1]] <- list(shape = shape, n = n, routine = r,
                                       cpu = min(times[, r]), agree = agree[[r]])
    }
    rounds_of[[paste(shape, n)]] <- times
    ratio <- function(a, b) {
      if (!all(c(a, b) %in% active)) return("")
      sprintf("%s/%s %s", a, b, format_ratio(times, a, b))
    }
    cat(sprintf("%-10s n = %-6g fpop %8.4f s  pelt %8s  changepoint %8s  %s  %s  %s\n", shape, n,
                min(times[, "fpop"]),
                if ("pelt" %in% active) sprintf("%.4f s", min(times[, "pelt"])) else "skipped",
                if ("changepoint" %in% active) sprintf("%.4f s", min(times[, "changepoint"]))
                else "skipped",
                ratio("pelt", "fpop"), ratio("changepoint", "pelt"),
                if (length(active) == 1) "fpop alone"
                else if (all(agree)) "same change points"
                else paste("CHANGE POINTS DIFFER:", paste(active[!agree], collapse = ", "))))
    flush.console()
  }
}
res <- do.call(rbind, lapply(rows, as.data.frame))

cat("\nFitted exponent b of CPU time ~ n^b over the sizes measured:\n")
for (shape in names(shapes)) {
  for (r in names(routines)) {
    d <- res[res$shape == shape & res$routine == r & res$cpu > 0, ]
    if (nrow(d) < 2) next
    b <- unname(coef(lm(log(cpu) ~ log(n), d))[2])
    cat(sprintf("  %-10s %-11s b = %.2f (n = %s)%s\n", shape, r, b, paste(d$n, collapse = ", "),
                if (r == "fpop") sprintf("  target <= 1.15: %s", if (b <= 1.15) "met" else "MISSED")
                else ""))
  }
}

# "least-time ratio (median of per-round ratios)" of a over b, or NULL where one was left out
ratio_at <- function(shape, n, a, b) {
  times <- rounds_of[[paste(shape, n)]]
  if (is.null(times) || !all(c(a, b) %in% colnames(times))) return(NULL)
  format_ratio(times, a, b)
}
cat("\nTargets (least-time ratio, median of per-round ratios in brackets):\n")
targets <- list(
  list("none", 1e5, "pelt", "fpop", "change-free, PELT / FPOP", ">= 20"),
  list("every_100", sizes, "fpop", "pelt", "change every 100, FPOP / PELT", "<= 2"),
  list("every_100", c(1e6, 1e7), "changepoint", "pelt", "change every 100, changepoint / PELT",
       ">= 2"),
  list("every_1000", c(1e6, 1e7), "changepoint", "pelt",
       "change every 1000, changepoint / PELT", ">= 2"))
for (tg in targets) {
  for (n in intersect(sizes, tg[[2]])) {
    r <- ratio_at(tg[[1]], n, tg[[3]], tg[[4]])
    if (!is.null(r)) cat(sprintf("  %s at n = %g: %s (target %s)\n", tg[[5]], n, r, tg[[6]]))
  }
}
