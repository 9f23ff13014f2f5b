# Runs every benchmark script in bench/ (each in its own R process) and writes one report,
# bench/report.md: the machine and date, a table of the headline figures (ratios measured in
# the same run), each script's own output, and bench/scaling.png, a log-log plot of CPU time
# against n for QTM's test families, PELT and the SMUCE routines beside their CRAN peers.
# Peers missing from the machine are installed from CRAN by the scripts that need them; a
# routine not registered in this build is reported as not available.
# Run from the repository root after `make test` (which installs the package into ./.rlib):
#   Rscript bench/run.R
stopifnot(file.exists("bench/run.R"))
source("bench/common.R")
lib <- if (dir.exists(".rlib")) normalizePath(".rlib") else ""
csv <- tempfile("bench_", fileext = ".csv")

# the peers' comparisons and the scaling first: their figures feed the table and the plot;
# then every other script, less the helpers that are sourced or run by another script
scripts <- c("classical.R", "smuce.R", "scaling.R", "qtm.R", "focus.R", "variants.R", "rank.R",
             "gamma.R", "scans.R", "ar1.R")
helpers <- c("run.R", "common.R", "qtm_none_memory.R",
             grep("_child\\.R$", list.files("bench"), value = TRUE))
scripts <- c(intersect(scripts, list.files("bench", "\\.R$")),
             setdiff(list.files("bench", "\\.R$"), c(scripts, helpers)))

run_script <- function(script, args = character(0)) {
  cat(sprintf("== %s\n", script))
  started <- Sys.time()
  env <- c(sprintf("R_LIBS=%s", lib), sprintf("BENCH_CSV=%s", csv))
  # the script's process and the processes it waited for are finished children of this one
  cpu <- cpu_time(out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"),
                                                  c(file.path("bench", script), args),
                                                  stdout = TRUE, stderr = TRUE, env = env)))
  status <- attr(out, "status")
  wall <- as.numeric(difftime(Sys.time(), started, units = "secs"))
  cat(out, sep = "\n")
  list(script = script, output = out, failed = !is.null(status) && status != 0, cpu = cpu,
       wall = wall)
}

runs <- lapply(scripts, run_script)
# rule "none" holds every candidate: its peak memory needs a process of its own per size
mem <- vapply(c("10", "1e5"), function(n) {
  out <- suppressWarnings(system2("/usr/bin/time", c("-f", "'maxrss %M KB'",
                                                   file.path(R.home("bin"), "Rscript"),
                                                   "bench/qtm_none_memory.R", n),
                                  stdout = TRUE, stderr = TRUE,
                                  env = sprintf("R_LIBS=%s", lib)))
  paste(out, collapse = "\n")
}, "")
runs[[length(runs) + 1]] <- list(script = "qtm_none_memory.R (n = 10, then 1e5)",
                                 output = unname(mem), failed = FALSE, cpu = NA, wall = NA)

# headline figures, picked from the scripts' own lines
grab <- function(script, pattern) {
  r <- Filter(function(r) r$script == script, runs)
  if (length(r) == 0) return("not run")
  hit <- grep(pattern, r[[1]]$output, value = TRUE)
  if (length(hit) == 0) "not available" else trimws(hit)
}
headline <- data.frame(
  figure = c("PELT vs changepoint PELT (n = 1e4 .. 1e7, wave.c44137, HC1)",
             "qtm_smuce_cpp / qtm_smuce_dyadic_cpp vs stepR stepFit",
             "QTM gaussian_mean/both per candidate step vs bare FOCuS loop",
             "QTM fitted exponents (time ~ n^b), change every 200",
             "QTM AR1Focus vs AR1, rule both, n = 1e4, rho 0.5, change every 200"),
  stringsAsFactors = FALSE)
pelt <- grab("classical.R", "^(change/100|wave|HC1| +penalised cost)")
smuce <- grab("smuce.R", "^(change/100 +qtm_smuce|qtm_smuce.*not available|stepR)")
bare <- grab("scaling.R", "ratio .* \\(target below 2\\)")
ar1 <- grab("ar1.R", "^(AR1Focus:|AR1:|ratio AR1)")
figures <- if (file.exists(csv)) read.csv(csv, stringsAsFactors = FALSE) else NULL
expo <- if (!is.null(figures)) {
  sc <- figures[figures$group == "scaling", ]
  vapply(split(sc, sc$routine), function(d) {
    if (nrow(d) < 2) return(sprintf("%s: one size only", d$routine[1]))
    sprintf("%s %.3f (n to %.0e)", d$routine[1], coef(lm(log(d$cpu) ~ log(d$n)))[[2]], max(d$n))
  }, "")
} else "not available"
headline$result <- c(paste(pelt, collapse = "<br>"), paste(smuce, collapse = "<br>"),
                     paste(bare, collapse = "<br>"), paste(expo, collapse = "<br>"),
                     paste(ar1, collapse = "<br>"))

# the plot
png_path <- "bench/scaling.png"
if (!is.null(figures) && nrow(figures) > 0) {
  png(png_path, width = 1100, height = 750, res = 110)
  groups <- unique(figures$routine)
  cols <- grDevices::hcl.colors(length(groups), "Dark 3")
  plot(NA, xlim = range(figures$n), ylim = range(figures$cpu[figures$cpu > 0]), log = "xy",
       xlab = "n (observations)", ylab = "CPU seconds (least of several runs)",
       main = "Time against n: QTM test families, PELT and SMUCE beside their peers")
  for (i in seq_along(groups)) {
    d <- figures[figures$routine == groups[i] & figures$cpu > 0, ]
    d <- d[order(d$n), ]
    peer <- grepl("::", groups[i])
    lines(d$n, d$cpu, type = "b", col = cols[i], lty = if (peer) 2 else 1,
          pch = if (peer) 1 else 19)
  }
  legend("topleft", legend = groups, col = cols, lty = ifelse(grepl("::", groups), 2, 1),
         pch = ifelse(grepl("::", groups), 1, 19), cex = 0.7, bg = "white")
  invisible(dev.off())
}

cpu <- grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1]
load <- readLines("/proc/loadavg")
report <- c(
  "# Benchmark report", "",
  sprintf("Produced by `Rscript bench/run.R` on %s.", format(Sys.time(), "%Y-%m-%d %H:%M %Z")),
  sprintf("Machine: %s, %d cores, %s; R %s. Load average at the end: %s.",
          sub("^model name\\s*:\\s*", "", cpu), parallel::detectCores(),
          sprintf("%.0f GiB", as.numeric(sub("\\D*(\\d+).*", "\\1",
                                             grep("MemTotal", readLines("/proc/meminfo"),
                                                  value = TRUE))) / 2^20),
          getRversion(), load),
  "",
  paste("The machine is shared and loaded, so times are CPU times (user + system, of the",
        "process and its finished children, taken by bench/common.R's helpers) of this",
        "single-threaded code, the least of several repetitions (one for the 10^7-point pair)",
        "or the least and the median of alternating rounds, and every comparison is a ratio",
        "of two figures measured in the same run. Wall-clock figures are labelled as such:",
        "the interrupt latencies, the parallel speed-up of many_series.R and the elapsed time",
        "of each script below."),
  "", "## Headline figures", "",
  "| figure | result |", "|---|---|",
  sprintf("| %s | %s |", headline$figure, headline$result), "",
  sprintf("![time against n](scaling.png)"), "",
  "## Output of each script", "")
for (r in runs) {
  report <- c(report, sprintf("### %s%s%s", r$script,
                              if (is.na(r$wall)) "" else
                                sprintf(" (%.0f s CPU, %.0f s elapsed)", r$cpu, r$wall),
                              if (r$failed) " — FAILED" else ""),
              "", "```", r$output, "```", "")
}
writeLines(report, "bench/report.md")
cat("wrote bench/report.md and", png_path, "\n")
