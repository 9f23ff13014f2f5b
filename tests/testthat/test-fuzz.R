test_that("random arguments to every routine end in a value or an R error, never a crash", {
  skip_on_cran()
  script <- test_path("fuzz_routines.R")
  lib <- dirname(find.package("morvane"))
  out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"),
                                  c("--vanilla", shQuote(script), shQuote(lib), "15"),
                                  stdout = TRUE, stderr = TRUE, timeout = 120))
  status <- attr(out, "status")
  expect_true(is.null(status) || status == 0, info = paste(tail(out, 20), collapse = "\n"))
  expect_true(any(grepl("^FUZZ DONE [0-9]+", out)), info = paste(tail(out, 20), collapse = "\n"))
})
