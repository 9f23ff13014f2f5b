# The cost of the minimum segment length.
#
# 1. Its default: qtm() with min_length = 1 (pruned engines) and the literal candidate program,
#    in this build against another build of the package given as a library folder (for instance
#    the main branch installed with R CMD INSTALL -l). The two builds cannot share one R
#    process, so each round runs one child per build, which times its calls in CPU time; rounds
#    alternate the builds.
# 2. min_length = 5 on the pruned engines against the literal candidate program with the same
#    minimum length (n = 20,000, rules "both" and "right"), and against min_length = 1 on the
#    pruned engines at n = 10^6, in this build, in alternating rounds of CPU time.
#
#   Rscript bench/min_length.R <other library> [rounds]
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1L) stop("usage: Rscript bench/min_length.R <other library> [rounds]")
other <- normalizePath(args[[1L]])
rounds <- if (length(args) >= 2L) as.integer(args[[2L]]) else 5L
own <- normalizePath(".rlib")

# CPU seconds of each measured call in a child R process on library `lib`.
child <- function(lib) {
  code <- sprintf('
    .libPaths(c("%s", .libPaths())); suppressPackageStartupMessages(library(morvane))
    cpu <- function(e) { t <- system.time(e, gcFirst = FALSE); sum(t[c(1, 2)]) }
    set.seed(1)
    x <- rnorm(1e6) + rep(c(0, 1, -1, 0.5), each = 2.5e5)
    y <- rnorm(2000) + rep(c(0, 1), each = 1000)
    a <- cpu(for (r in c("both", "right")) qtm(x, subtests = r, sigma2 = 1))
    b <- cpu(for (i in 1:5) morvane:::QTM_literal(y, 20, "gaussian_mean", "both", 1, NA, FALSE,
                                               0.5, "auto", 1L, 0, NA, NA, NA))
    cat(a, b, "\\n")', lib)
  out <- system2("Rscript", c("-e", shQuote(code)), stdout = TRUE)
  as.numeric(strsplit(trimws(out[length(out)]), " +")[[1L]])
}

cat(sprintf("load average at the start: %s\n",
            paste(readLines("/proc/loadavg", warn = FALSE), collapse = " ")))
times <- list(own = NULL, other = NULL)
for (r in seq_len(rounds)) {
  times$own <- rbind(times$own, child(own))
  times$other <- rbind(times$other, child(other))
}
report <- function(label, a, b, names) {
  ratio <- a / b
  cat(sprintf("%s: %s min %.3f s median %.3f s; %s min %.3f s median %.3f s; ratio min %.3f median %.3f\n",
              label, names[1L], min(a), median(a), names[2L], min(b), median(b), min(ratio),
              median(ratio)))
}
cat(sprintf("%d rounds, CPU time per child\n", rounds))
report("qtm(), n = 1e6, rules both and right (pruned engines)", times$own[, 1L],
       times$other[, 1L], c("this build", "other"))
report("literal candidate program, n = 2000, 5 calls", times$own[, 2L], times$other[, 2L],
       c("this build", "other"))

if (dir.exists(own)) .libPaths(c(own, .libPaths()))
suppressPackageStartupMessages(library(morvane))
cpu <- function(e) sum(system.time(e, gcFirst = FALSE)[c(1, 2)])
# QTM with test "gaussian_mean" at threshold gamma under `rule`, no segment shorter than m
qtm_tables <- function(routine, x, gamma, rule, m) {
  routine(x, gamma, "gaussian_mean", rule, 1, NA, FALSE, 0.5, "auto", 1L, 0, NA, NA, NA, m)
}
# Alternating rounds of two calls, each timed in CPU seconds.
alternate <- function(a, b) {
  t <- vapply(seq_len(rounds), function(r) c(cpu(a()), cpu(b())), c(0, 0))
  list(a = t[1L, ], b = t[2L, ])
}

set.seed(2)
mid <- rnorm(2e4) + rep(c(0, 1, -1, 0.5), each = 5e3)
for (rule in c("both", "right")) {
  pruned <- qtm_tables(morvane:::QTM_min_length, mid, 20, rule, 5L)
  literal <- qtm_tables(morvane:::QTM_literal_min_length, mid, 20, rule, 5L)
  stopifnot(identical(pruned, literal))
  t <- alternate(function() qtm_tables(morvane:::QTM_min_length, mid, 20, rule, 5L),
                 function() qtm_tables(morvane:::QTM_literal_min_length, mid, 20, rule, 5L))
  report(sprintf("n = 2e4, rule %s, min_length 5", rule), t$a, t$b, c("pruned", "literal"))
}

set.seed(1)
big <- rnorm(1e6) + rep(c(0, 1, -1, 0.5), each = 2.5e5)
gamma <- 4 * log(1e6)
for (rule in c("both", "right")) {
  t <- alternate(function() qtm_tables(morvane:::QTM_min_length, big, gamma, rule, 5L),
                 function() qtm_tables(morvane:::QTM_min_length, big, gamma, rule, 1L))
  report(sprintf("n = 1e6, rule %s, pruned engines", rule), t$a, t$b,
         c("min_length 5", "min_length 1"))
}
cat(sprintf("load average at the end: %s\n",
            paste(readLines("/proc/loadavg", warn = FALSE), collapse = " ")))
