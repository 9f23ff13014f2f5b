# Runs the testthat suite against the package installed in the library given as the first
# argument and writes "passed failed skipped" to the file given as the second.
args <- commandArgs(trailingOnly = TRUE)
.libPaths(c(args[[1]], .libPaths()))
Sys.setenv(NOT_CRAN = "true")
suppressPackageStartupMessages(library(testthat))
res <- testthat::test_dir("tests/testthat", package = "morvane", load_package = "installed",
                          reporter = testthat::SummaryReporter$new(show_praise = FALSE),
                          stop_on_failure = FALSE, stop_on_warning = FALSE)
df <- as.data.frame(res)
failed <- sum(df$failed) + sum(df$error)
writeLines(paste(sum(df$passed), failed, sum(df$skipped)), args[[2]])
