# The scale tests ("gamma_rate", "gaussian_variance") on long segments: CPU time of qtm() at its
# default threshold on change-free series and on series with ten changes of scale, n = 1e4, 1e5
# and 1e6, against one FOCuS pass over the same series (focus_valid), timed in alternating rounds
# (min and median over the rounds, and the ratio of each), with the fitted exponent of time
# against n and the peak memory one qtm() call adds per observation (measured in a fresh R
# process from the kernel's high-water mark). The variance series are Gaussian, which qtm()
# centres on its median: at odd lengths (the +1 below) the middle observation becomes an exact
# zero.
# Run from the repository root after `make test`:
#   Rscript bench/likelihood_segments.R [rounds] [largest n] [tests, comma-separated]
source(file.path("bench", "common.R"))

scale_series <- function(test, n, changes, seed = 1) {
  set.seed(seed)
  level <- rep(1, n)
  if (changes > 0) {
    at <- round(seq(0, n, length.out = changes + 2))
    for (k in seq_len(changes + 1)) level[(at[k] + 1):at[k + 1]] <- c(1, 4)[k %% 2 + 1]
  }
  if (test == "gamma_rate") rexp(n, level) else rnorm(n) * sqrt(level)
}

hwm <- function() {
  line <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
  1024 * as.numeric(gsub("[^0-9]", "", line))
}

args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1 && args[1] == "--child") {
  # child: the peak resident memory (bytes) one call adds
  x <- scale_series(args[2], as.numeric(args[3]), as.numeric(args[4]))
  invisible(gc())
  before <- hwm()
  fit <- qtm(x, test = args[2])
  cat(hwm() - before, "\n")
  quit(save = "no")
}
rounds <- if (length(args) >= 1) as.integer(args[1]) else 3L
largest <- if (length(args) >= 2) as.numeric(args[2]) else 1e6
tests <- if (length(args) >= 3) strsplit(args[3], ",")[[1]] else c("gamma_rate", "gaussian_variance")

added_bytes <- function(test, n, changes) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("bench/likelihood_segments.R", "--child", test, format(n, scientific = FALSE),
                   changes), stdout = TRUE)
  as.numeric(tail(out, 1))
}

sizes <- c(1e4, 1e5, 1e6)
sizes <- sizes[sizes <= largest]
cat(sprintf("%d alternating rounds; CPU seconds (user + system)\n\n", rounds))
cat("| test | series | n | qtm() min / median | focus_valid min | ratio min / median | segments | bytes added / obs |\n")
cat("|---|---|---|---|---|---|---|---|\n")
for (test in tests) {
  for (changes in c(0, 10)) {
    times <- c()
    for (n in sizes + (test == "gaussian_variance")) {
      x <- scale_series(test, n, changes)
      z <- x - mean(x)
      segments <- NA
      rt <- alternate_rounds(function() segments <<- length(qtm(x, test = test)$changepoints),
                             function() focus_valid(z, 4 * log(n)), rounds = rounds)
      focus <- pmax(rt$b, 1e-3)
      cat(sprintf("| %s | %s | %d | %.3f / %.3f | %.4f | %.0f / %.0f | %d | %.0f |\n", test,
                  if (changes) "ten changes" else "change-free", n, min(rt$a), median(rt$a),
                  min(focus), min(rt$a) / min(focus), median(rt$a / focus), segments,
                  added_bytes(test, n, changes) / n))
      times <- c(times, min(rt$a))
    }
    if (length(times) >= 2) {
      cat(sprintf("| %s | %s | fitted exponent of time against n: %.2f | | | | | |\n", test,
                  if (changes) "ten changes" else "change-free",
                  coef(lm(log(times) ~ log(sizes)))[[2]]))
    }
  }
}
