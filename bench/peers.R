# Side-by-side comparisons with CRAN peers on the same data, each checking that the answers agree
# where the methods coincide:
# - PELT against changepoint's PELT (normal mean change, manual penalty 2 ln n) with a change
#   every 100 observations, n = 1e4 to 1e7 (target at 1e6: changepoint at least 2x slower);
# - qtm_smuce_cpp / qtm_smuce_dyadic_cpp against stepR's stepFit with the interval systems "all"
#   and "dyaLen", penalty "sqrt", the same q and the known standard deviation, n = 1e3 to 1e5;
# - PELT on the series changepoint ships, wave.c44137 and HC1, scaled to unit noise variance.
# Times are the least CPU time (user + system) of several runs; the 1e7 pair runs once.
# Run from the repository root after `make test`: Rscript bench/peers.R
source("bench/common.R")

agree_text <- function(a, b) {
  if (identical(as.integer(a), as.integer(b))) return("yes")
  sprintf("NO (%d vs %d ends, %d differ)", length(a), length(b),
          length(union(setdiff(a, b), setdiff(b, a))))
}

have_cp <- have_peer("changepoint")

# changepoint's normal mean cost is the residual sum of squares at unit variance, the cost of
# PELT here, so the same beta is its manual penalty per change point.
# penalised cost of a segmentation given by its segment ends: RSS of the segment means plus
# beta per change point
penalised_cost <- function(x, ends, beta) {
  starts <- c(1L, head(ends, -1L) + 1L)
  rss <- mapply(function(a, b) sum((x[a:b] - mean(x[a:b]))^2), starts, ends)
  sum(rss) + beta * (length(ends) - 1L)
}

cp_pelt <- function(x, beta) {
  changepoint::cpt.mean(x, penalty = "Manual", pen.value = beta, method = "PELT",
                        test.stat = "Normal", class = FALSE)
}

compare_pelt <- function(label, x, beta, times) {
  t_ours <- best_time(fit <- morvane:::PELT(x, beta), times)
  if (label == "change/100") record("PELT", "PELT", length(x), t_ours)
  if (!have_cp) {
    cat(sprintf("%-14s %9d %9.3f %9s %7s %5d  changepoint not available\n", label, length(x),
                t_ours, "-", "-", length(fit$changepoints) - 1L))
    return(invisible())
  }
  t_peer <- best_time(cp <- cp_pelt(x, beta), times)
  if (label == "change/100") record("PELT", "changepoint::cpt.mean PELT", length(x), t_peer)
  cat(sprintf("%-14s %9d %9.3f %9.3f %7.2f %5d  %s\n", label, length(x), t_ours, t_peer,
              t_peer / t_ours, length(fit$changepoints) - 1L, agree_text(fit$changepoints, cp)))
  if (!identical(as.integer(cp), fit$changepoints)) {
    # on data with many exact ties (values rounded to one decimal) two optimal segmentations can
    # differ; they must then have the same penalised cost up to rounding
    ours <- penalised_cost(x, fit$changepoints, beta)
    theirs <- penalised_cost(x, as.integer(cp), beta)
    cat(sprintf("%-14s penalised cost: morvane %.10g, changepoint %.10g, relative gap %.2g\n",
                "", ours, theirs, (theirs - ours) / abs(ours)))
  }
}

cat("PELT against changepoint's PELT: CPU seconds, ratio = changepoint / morvane\n")
cat(sprintf("%-14s %9s %9s %9s %7s %5s  %s\n", "series", "n", "morvane", "peer", "ratio",
            "cpts", "same change points"))
for (n in c(1e4, 1e5, 1e6, 1e7)) {
  set.seed(1)
  x <- rnorm(n, rep(rnorm(n / 100, sd = 2), each = 100))
  compare_pelt(sprintf("change/100"), x, 2 * log(n), times = if (n >= 1e7) 1 else 3)
}
if (have_cp) {
  env <- new.env()
  utils::data("wave.c44137", "HC1", package = "changepoint", envir = env)
  for (name in c("wave.c44137", "HC1")) {
    y <- as.numeric(env[[name]])
    # unit noise variance, estimated from the differences (robust to the changes themselves)
    y <- y / (stats::mad(diff(y)) / sqrt(2))
    compare_pelt(name, y, 2 * log(length(y)), times = 3)
  }
}

cat("\nSMUCE routines against stepR's stepFit: CPU seconds, ratio = stepR / morvane\n")
smuce_routines <- c(all = "qtm_smuce_cpp", dyaLen = "qtm_smuce_dyadic_cpp")
missing <- smuce_routines[!vapply(smuce_routines, routine_available, TRUE)]
if (length(missing) > 0) {
  cat(sprintf("%s: not available in this build\n", paste(missing, collapse = ", ")))
}
if (length(missing) < length(smuce_routines) && have_peer("stepR")) {
  q <- 1
  sigma2 <- 1
  cat(sprintf("%-22s %7s %9s %9s %7s %5s  %s\n", "routine", "n", "morvane", "stepR", "ratio",
              "cpts", "same segment ends"))
  for (system in setdiff(names(smuce_routines), names(missing))) {
    routine <- smuce_routines[[system]]
    for (n in c(1e3, 1e4, 1e5)) {
      set.seed(1)
      y <- rnorm(n, rep(rnorm(ceiling(n / 100), sd = 2), each = 100)[seq_len(n)])
      t_ours <- best_time(ends <- .Call(paste0("_morvane_", routine), y, q, sigma2))
      t_peer <- best_time(fit <- stepR::stepFit(y, q = q, family = "gauss",
                                                intervalSystem = system, penalty = "sqrt",
                                                sd = sqrt(sigma2)))
      record("SMUCE", routine, n, t_ours)
      record("SMUCE", sprintf("stepR::stepFit %s", system), n, t_peer)
      cat(sprintf("%-22s %7d %9.3f %9.3f %7.2f %5d  %s\n", routine, n, t_ours, t_peer,
                  t_peer / t_ours, length(ends) - 1L, agree_text(ends, fit$rightEnd)))
    }
  }
}
