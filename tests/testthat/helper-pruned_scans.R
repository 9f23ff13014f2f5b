# The random cases of the saved queue results (fixtures/scan_queue_results.rds, made by
# data-raw/scan_queue_fixture.R): case i is drawn after set.seed(1717 + i), so that only the
# thresholds and the results need saving. Change-free series or a few mean shifts, rounded to
# make ties, with outliers or a large offset.
scan_queue_case <- function(i) {
  set.seed(1717 + i)
  n <- sample(c(1:3, sample(4:100, 1), sample(101:300, 1)), 1,
              prob = c(0.03, 0.03, 0.04, 0.5, 0.4))
  shape <- sample(c("flat", "shifts", "ties", "outliers", "offset"), 1)
  x <- rnorm(n)
  if (shape != "flat" && n > 4) {
    ends <- sort(sample(n - 1, min(n - 1, sample(1:4, 1))))
    x <- x + rep(rnorm(length(ends) + 1, sd = 3), diff(c(0, ends, n)))
  }
  if (shape == "ties") x <- round(x, 0)
  if (shape == "outliers") x[sample(n, max(1, n %/% 50))] <- 40 * sample(c(-1, 1), 1)
  if (shape == "offset") x <- x + 1e6
  list(x = x, subtests = sample(c("verzelen", "both_correction"), 1),
       sigma2 = sample(c(0.5, 1, 2), 1), shift = sample(c(-4, -1, 0, 0, 1, 6), 1))
}
