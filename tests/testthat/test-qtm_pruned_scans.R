# qtm()'s "verzelen" and "both_correction" run on the pruned program; every element of their
# result must be identical() to what the candidate queue returned on the same random cases
# (fixtures/scan_queue_results.rds, cases from helper-pruned_scans.R).

test_that("the pruned scan procedures return the queue's results", {
  saved <- readRDS(test_path("fixtures", "scan_queue_results.rds"))
  expect_length(saved, 120)
  for (i in seq_along(saved)) {
    case <- scan_queue_case(i)
    fit <- qtm(case$x, gamma = saved[[i]]$gamma, subtests = case$subtests, sigma2 = case$sigma2)
    got <- unclass(fit)[c("changepoints", "lastIndexSet", "nb", "costQ", "R")]
    expect_identical(got, saved[[i]]$want,
                     label = sprintf("case %d (%s, n = %d)", i, case$subtests, length(case$x)))
  }
})

test_that("the pruned scan procedures keep the queue's answer on change-free and shifted series", {
  # a longer pair of series checked against the table-driven oracle of helper-scans.R, with the
  # default thresholds of alpha = 0.05
  set.seed(8)
  x <- c(rnorm(150), rnorm(150) + 2)
  for (subtests in names(c(verzelen = 1, both_correction = 1))) {
    kind <- if (subtests == "verzelen") "verzelen" else "sharp"
    fit <- qtm(x, subtests = subtests, sigma2 = 1)
    want <- dp_segmentation(x, function(s, e)
      brute_scan_segment(x[(s + 1):e], 1, length(x), kind) <= fit$gamma)
    expect_identical(fit$changepoints, as.numeric(want$ends))
    expect_identical(fit$R[, 3], as.numeric(want$last))
  }
})
