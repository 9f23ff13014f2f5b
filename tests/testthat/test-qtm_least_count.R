# Under "both" the pruned engine chooses among the least-count candidates through the ones that
# no later candidates cover, once that set is large and has lasted; small mean shifts are
# detected late, which leaves hundreds of such candidates. Oracle: the dyadic routine with one
# threshold for every band runs the same procedure on the literal candidate schedule.

test_that("small, late-detected shifts give the literal schedule's whole result", {
  set.seed(11)
  for (rep in 1:4) {
    n <- c(1500, 2200, 3000, 2600)[rep]
    at <- sort(sample(200:(n - 200), 2))
    x <- rnorm(n) + c(0.35, -0.3, 0.4, 0.3)[rep] * (seq_len(n) > at[1]) -
      0.3 * (seq_len(n) > at[2]) + 1e6 * (rep == 4)
    gamma <- c(4, 3, 4, 6)[rep] * log(n)
    bands <- brute_band_count(n)
    want <- dyadic_call(x, rep(gamma, bands))
    expect_identical(qtm_call(x, gamma), want, info = sprintf("rep %d", rep))
  }
})
