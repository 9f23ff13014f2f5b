# Large inputs: time and peak memory of QTM ("gaussian_mean", rule "both") on 1e7 points, PELT on
# 1e7 points and the two SMUCE-type routines on 1e6 points, each in a fresh R process. The peak
# is the kernel's high-water mark of the process, reset to the resident size just before the
# call (/proc/self/clear_refs); "added" is that peak minus the resident size before the call
# (the data itself is already resident then). Times are CPU time of the call.
# Run from the repository root after `make test`: Rscript bench/large_inputs.R [scale]
# (scale multiplies every n, 1 by default; 0.01 checks the script in seconds).
source("bench/common.R")
args <- commandArgs(trailingOnly = TRUE)
scale <- if (length(args) >= 1) as.numeric(args[[1]]) else 1

cases <- list(
  list(label = "QTM gaussian_mean/both", n = 1e7,
       call = ".Call('_morvane_QTM', x, 2 * log(n) + 10, 'gaussian_mean', 'both', 1, NA_real_,
                     FALSE, 0.5, 'auto', 1L, 0, NA_real_, NA_real_, NA_real_)$changepoints"),
  list(label = "PELT", n = 1e7, call = ".Call('_morvane_PELT', x, 2 * log(n))$changepoints"),
  list(label = "qtm_smuce_cpp", n = 1e6,
       call = ".Call('_morvane_qtm_smuce_cpp', x, 1, 2 * sqrt(2 * log(n)))"),
  list(label = "qtm_smuce_dyadic_cpp", n = 1e6,
       call = ".Call('_morvane_qtm_smuce_dyadic_cpp', x, 1, 2 * sqrt(2 * log(n)))")
)

run_case <- function(cs, n) {
  code <- sprintf(
    "source('bench/common.R')
     routine <- sub(\"^\\\\.Call\\\\('_morvane_([^']*)'.*\", '\\\\1', %s)
     if (!routine_available(routine)) {
       cat('not available'); quit(save = 'no')
     }
     set.seed(1); n <- %g
     x <- rep(rnorm(ceiling(n / 100), sd = 2), each = 100)[seq_len(n)] + rnorm(n)
     mb <- function(f) as.numeric(gsub('[^0-9]', '', grep(f, readLines('/proc/self/status'),
                                                         value = TRUE))) / 1024
     invisible(gc()); writeLines('5', '/proc/self/clear_refs'); before <- mb('^VmRSS')
     t <- cpu_time(res <- %s)
     cat(sprintf('%%.2f s CPU, %%d segments, peak %%.0f MB (%%.0f MB added by the call)',
                 t, length(res), mb('^VmHWM'), mb('^VmHWM') - before))",
    deparse(cs$call), n, cs$call)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE,
                 stderr = TRUE)
  paste(out, collapse = " ")
}

for (cs in cases) {
  n <- cs$n * scale
  cat(sprintf("%-32s %s\n", sprintf("%s, n = %g", cs$label, n), run_case(cs, n)))
}
