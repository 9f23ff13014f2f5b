# Child process of bench/long_segments.R: prints the peak resident memory (bytes) added by one
# call on a series made the same way as in the parent.
if (dir.exists(".rlib")) .libPaths(c(normalizePath(".rlib"), .libPaths()))
suppressPackageStartupMessages(library(morvane))
hwm <- function() {
  line <- grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)
  1024 * as.numeric(gsub("[^0-9]", "", line))
}
child_peak <- function(n, shape, call) {
  set.seed(1)
  x <- rnorm(n)
  if (shape == "ten changes") {
    level <- rep(c(0, 2, -1, 1.5, -0.5, 2.5, 0, 1, -1.5, 0.5, 2), length.out = 11)
    x <- x + level[pmin(11L, ceiling(seq_len(n) / (n / 11)))]
  }
  invisible(gc())
  before <- hwm()
  res <- eval(call)
  cat(hwm() - before, "\n")
}
