# The calls that bench/long_segments.R and bench/family_memory.R measure on long segments (sourced,
# not run on its own): every test of qtm() under the rules "both" and "right", every multiscale
# subtest (each has one rule of its own), and the other procedures and scan statistics, each as
# the text of one call on a series `x` (evaluated in the bench process and again in a child
# process for its memory). The names come from the package's own dispatch table, so that a new
# test or subtest is measured without an edit here.
#
# Each entry: family, rule, the call, the shapes it runs on, its target ratio to one FOCuS pass at
# 10^6 (the default call 30, the other procedures and the statistics 100, the rest 200), and the
# one length it accepts where it accepts only one.

long_segment_shapes <- c("change-free", "ten changes", "a change every 200")

long_segment_families <- function() {
  ns <- asNamespace("morvane")
  tests <- get("qtm_tests", ns)
  multiscale <- get("qtm_multiscale", ns)
  # `only`: the one length a procedure accepts (its calibration's), in place of the usual three
  entry <- function(family, rule, call, shapes = long_segment_shapes, target = 200, only = NULL) {
    list(family = family, rule = rule, call = call, shapes = shapes, target = target,
         only = only)
  }
  test_call <- function(test, rule) {
    # the rate test reads positive data: the exponential of the series
    data <- if (test == "gamma_rate") "exp(x / 2)" else "x"
    if (test == "gaussian_mean" && rule == "both") return("qtm(x)")  # the default call
    sprintf("qtm(%s, test = '%s', subtests = '%s')", data, test, rule)
  }
  rows <- list()
  for (test in tests) {
    for (rule in c("both", "right")) {
      default <- test == "gaussian_mean" && rule == "both"
      rows[[length(rows) + 1L]] <- entry(test, rule, test_call(test, rule),
                                         target = if (default) 30 else 200)
    }
  }
  for (st in multiscale) {
    # "both_empirical" is calibrated by simulation at one series length only
    only <- if (st == "both_empirical") 1000 else NULL
    rows[[length(rows) + 1L]] <- entry(st, "own", sprintf("qtm(x, subtests = '%s', sigma2 = 1)", st),
                                       only = only)
  }
  procedures <- c(qtm_dyadic = "qtm_dyadic(x)", smuce = "smuce(x)",
                  "smuce dyadic" = "smuce(x, dyadic = TRUE)",
                  verzelen_statistic = "verzelen_statistic(x, sigma2 = 1)",
                  consistency_sharp_statistic = "consistency_sharp_statistic(x, sigma2 = 1)")
  for (p in names(procedures)) {
    rows[[length(rows) + 1L]] <- entry(p, "-", procedures[[p]], shapes = "change-free",
                                       target = 100)
  }
  rows
}

# The entries whose family (or "family/rule") is among `picked` (comma-separated; all when empty).
pick_families <- function(rows, picked) {
  if (!nzchar(picked)) return(rows)
  keep <- trimws(strsplit(picked, ",")[[1]])
  Filter(function(f) f$family %in% keep || paste(f$family, f$rule, sep = "/") %in% keep, rows)
}
