# Child process of bench/long_segments.R, bench/family_memory.R (and of common.R's added_bytes):
# the peak resident memory (bytes) that one call adds, on bench/common.R's shape_series(n, shape),
# and its CPU seconds.
#   Rscript bench/long_segments_child.R n shape call [library [budget]]
# prints "bytes cpu", with the morvane installed in `library` when given (else ./.rlib's), and
# "NA budget" when the call reached a CPU-time limit of `budget` seconds; sourced, it defines
# child_peak(n, shape, call), which prints the bytes.
#
# A short call first loads and initialises what the measured one uses. The kernel's high-water
# mark is then reset to the current resident size (writing 5 to /proc/self/clear_refs), so that
# the temporaries of building the series do not hide the call's own peak; where the reset is
# refused the mark is read as it stands, which can only understate the peak.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 4 && nzchar(args[4])) {
  suppressPackageStartupMessages(library(morvane, lib.loc = args[4]))
}
# after the build under test is attached, so that the helpers' library() leaves it in place
source("bench/common.R")

status_bytes <- function(field) {
  line <- grep(paste0("^", field), readLines("/proc/self/status"), value = TRUE)
  1024 * as.numeric(gsub("[^0-9]", "", line))
}

# c(bytes added, CPU seconds) of `call`, evaluated with `x` the series; c(NA, budget) when it
# reached that CPU-time limit (the compiled loops poll for it).
measure_call <- function(n, shape, call, budget = Inf) {
  x <- shape_series(n, shape)
  warm <- x[seq_len(min(n, 50))]
  try(suppressWarnings(eval(call, list(x = warm))), silent = TRUE)  # one length only: refused
  invisible(gc())
  reset <- tryCatch({
    cat("5", file = "/proc/self/clear_refs")
    TRUE
  }, error = function(e) FALSE, warning = function(w) FALSE)
  before <- if (reset) status_bytes("VmRSS") else status_bytes("VmHWM")
  setTimeLimit(cpu = budget, transient = TRUE)
  cpu <- tryCatch(cpu_time(res <- suppressWarnings(eval(call, list(x = x)))),
                  interrupt = function(e) NA_real_,
                  error = function(e) if (grepl("time limit", conditionMessage(e))) NA else stop(e))
  setTimeLimit(cpu = Inf)
  if (is.na(cpu)) return(c(NA_real_, budget))
  c(max(0, status_bytes("VmHWM") - before), cpu)
}

child_peak <- function(n, shape, call) cat(measure_call(n, shape, call)[1], "\n")

if (length(args) >= 3 && !interactive() && sys.nframe() == 0L) {
  budget <- if (length(args) >= 5) as.numeric(args[5]) else Inf
  v <- measure_call(as.numeric(args[1]), args[2], str2lang(args[3]), budget)
  cat(sprintf("%.0f %.4f\n", v[1], v[2]))
}
