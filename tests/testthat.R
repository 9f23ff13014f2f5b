library(testthat)
library(morvane)

# The test command (tools/test.sh) counts the suite from this run, which R CMD check makes: it
# names a file for "passed failed skipped", and every file runs before failures stop the check.
counts <- Sys.getenv("MORVANE_TEST_COUNTS")
if (nzchar(counts)) {
  results <- as.data.frame(test_check("morvane", stop_on_failure = FALSE))
  failed <- sum(results$failed) + sum(results$error)
  writeLines(paste(sum(results$passed), failed, sum(results$skipped)), counts)
  if (failed > 0) stop("Test failures")
} else {
  test_check("morvane")
}
