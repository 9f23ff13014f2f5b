# focus_valid() with every_prefix reads the whole hull at every prefix: on an increasing series
# the cumulative sums are convex, every point stays on the lower hull, and a million values take
# about 5 * 10^11 hull reads, so the call is still running whenever the signal comes.
test_that("focus_valid over every prefix answers a user interrupt and the session carries on", {
  expect_calls_interrupted(
    setup = "x <- as.numeric(seq_len(1e6))",
    calls = "focus_valid(x, 1e300, every_prefix = TRUE)", bound = 60)
})
