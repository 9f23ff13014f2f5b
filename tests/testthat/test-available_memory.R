# The segment neighbourhood's tables grow with (n + 1) K whatever the data, so the routine
# refuses a K whose tables exceed the memory the process can still take: below an address-space
# limit that is the limit less what the process holds already, not the limit itself. Checked in
# a child R session started under `ulimit -v`, asked for tables larger than the room left but
# smaller than the limit (allowed before, they failed half way or got the process killed).
test_that("the segment neighbourhood refuses tables beyond the room left under an rlimit", {
  skip_on_os(c("windows", "mac", "solaris"))
  skip_if(Sys.which("bash") == "", "no bash to set the limit")
  lib <- dirname(find.package("morvane"))
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    sprintf("library(morvane, lib.loc = %s)", deparse(lib)),
    "limit <- as.numeric(commandArgs(TRUE)[1]) * 1024",
    "status <- readLines('/proc/self/status')",
    "held <- as.numeric(gsub('[^0-9]', '', grep('^VmSize:', status, value = TRUE))) * 1024",
    "# one observation and K segments: K (K + 1) / 2 segment ends of 4 bytes, K vectors of about",
    "# 72 bytes and 2 K cells of 24, about 2 K^2 + 124 K bytes; asked for half of what the",
    "# process holds beyond the room left",
    "target <- limit - held / 2",
    "K <- as.integer((sqrt(124^2 + 8 * target) - 124) / 4)",
    "msg <- tryCatch({ .Call('_morvane_SN', 1, K); 'ran' },",
    "                error = function(e) conditionMessage(e))",
    "cat(msg, '\\n', sep = '')",
    "cat((limit - held) / 1e9, '\\n')"), script)
  limit_kb <- 3e6  # 3 GB of address space
  out <- system2("bash", c("-c", shQuote(sprintf("ulimit -v %d && exec %s --vanilla %s %d",
                                                 limit_kb, file.path(R.home("bin"), "Rscript"),
                                                 script, limit_kb))),
                 stdout = TRUE, stderr = TRUE)
  expect_length(out, 2)
  expect_match(out[1], paste0("^'K' is too large: the segment neighbourhood would need [0-9.]+ GB, ",
                              "more than the [0-9.]+ GB of memory available\\.$"))
  available <- as.numeric(sub("^.* more than the ([0-9.]+) GB.*$", "\\1", out[1]))
  # the room left under the limit, or less where the system or a control group has less
  expect_lte(available, as.numeric(out[2]) + 0.05)
})
