# The cost of the minimum segment length at its default: qtm() with min_length = 1 (pruned engines)
# and the literal candidate program, in this build against another build of the package given as
# a library folder (for instance the main branch installed with R CMD INSTALL -l). The two builds
# cannot share one R process, so each round runs one child per build, which times its calls in
# CPU time; rounds alternate the builds. Also the cost of min_length = 5 on the literal program
# beside the pruned engine at n = 2000.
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

times <- list(own = NULL, other = NULL)
for (r in seq_len(rounds)) {
  times$own <- rbind(times$own, child(own))
  times$other <- rbind(times$other, child(other))
}
report <- function(label, k) {
  ratio <- times$own[, k] / times$other[, k]
  cat(sprintf("%s: this build min %.3f s median %.3f s; other min %.3f s median %.3f s; ratio min %.3f median %.3f\n",
              label, min(times$own[, k]), median(times$own[, k]), min(times$other[, k]),
              median(times$other[, k]), min(ratio), median(ratio)))
}
cat(sprintf("%d rounds, CPU time per child\n", rounds))
report("qtm(), n = 1e6, rules both and right (pruned engines)", 1L)
report("literal candidate program, n = 2000, 5 calls", 2L)

if (dir.exists(own)) .libPaths(c(own, .libPaths()))
suppressPackageStartupMessages(library(morvane))
set.seed(2)
y <- rnorm(2000) + rep(c(0, 1), each = 1000)
cpu <- function(e) sum(system.time(e, gcFirst = FALSE)[c(1, 2)])
pruned <- literal <- numeric(rounds)
for (r in seq_len(rounds)) {
  pruned[r] <- cpu(qtm(y, sigma2 = 1))
  literal[r] <- cpu(qtm(y, sigma2 = 1, min_length = 5))
}
cat(sprintf("n = 2000: min_length = 1 min %.4f s median %.4f s; min_length = 5 min %.4f s median %.4f s\n",
            min(pruned), median(pruned), min(literal), median(literal)))
