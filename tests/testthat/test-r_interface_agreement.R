# Functions that must agree with each other when given equivalent options.

test_that("qtm_custom with the Gaussian mean test in R agrees with qtm", {
  set.seed(31)
  pass <- function(segment, gamma) brute_max_split(segment) <= gamma
  # under "right" and "none" both routines admit exactly the same segments, so without pruning
  # they must choose the same segmentation
  for (rule in c("right", "none")) {
    for (i in 1:4) {
      z <- c(rnorm(12), rnorm(10, 2.5))
      expect_identical(segment_ends(qtm_custom(z, pass, 6, rule, pruning = FALSE)),
                       segment_ends(qtm(z, 6, subtests = rule)), info = rule)
    }
  }
})

test_that("qtm_dyadic with one threshold for every band is qtm with that threshold", {
  set.seed(32)
  for (n in c(3, 8, 40, 100)) {
    z <- rnorm(n) + rep(c(0, 3), length.out = n, each = max(1, n %/% 3))
    ours <- qtm_dyadic(z, 7)
    ref <- qtm(z, 7)
    expect_identical(segment_ends(ours), segment_ends(ref), info = n)
    expect_equal(ours$R, ref$R, info = n)
  }
})

test_that("op and pelt find the same segmentation", {
  set.seed(33)
  for (i in 1:5) {
    z <- rnorm(60) + rep(rnorm(4, sd = 3), each = 15)
    expect_identical(segment_ends(op(z)), segment_ends(pelt(z)))
    expect_equal(op(z, 4)$costQ, pelt(z, 4)$costQ)
  }
})

test_that("the dyadic smuce never returns more segments than the plain one", {
  set.seed(34)
  for (i in 1:5) {
    z <- rnorm(80) + rep(rnorm(4, sd = 2), each = 20)
    expect_lte(length(segment_ends(smuce(z, q = 1, dyadic = TRUE))),
               length(segment_ends(smuce(z, q = 1))))
  }
})
