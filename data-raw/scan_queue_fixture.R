# Saved results of the candidate-queue form of qtm()'s "verzelen" and "both_correction" procedures,
# the reference of tests/testthat/test-qtm_pruned_scans.R. qtm() no longer runs the queue, so this
# script reproduces the fixture only on a build whose dispatch still sends the two procedures to
# it (commit 64e4f38); it was run once, from the package root:
#   Rscript data-raw/scan_queue_fixture.R
# The thresholds range from well below to well above the default of alpha = 0.05.
library(morvane, lib.loc = ".rlib")
source("tests/testthat/helper-pruned_scans.R")

cases <- lapply(1:120, function(i) {
  case <- scan_queue_case(i)
  gamma <- qtm(case$x, subtests = case$subtests, sigma2 = case$sigma2)$gamma + case$shift
  fit <- qtm(case$x, gamma = gamma, subtests = case$subtests, sigma2 = case$sigma2)
  list(gamma = gamma, want = unclass(fit)[c("changepoints", "lastIndexSet", "nb", "costQ", "R")])
})
saveRDS(cases, "tests/testthat/fixtures/scan_queue_results.rds", compress = "xz")
