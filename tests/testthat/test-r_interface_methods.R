# The segmentation class: accessors and methods checked against plain-R recomputation.

set.seed(21)
y <- c(rnorm(20, 5), rnorm(15, 0), rnorm(25, 3))

test_that("coef, fitted, residuals and the accessors agree with the segment ends", {
  fits <- list(qtm(y), qtm(ts(y, start = 1950)), qtm(y, subtests = "none"), op(y), smuce(y))
  for (fit in fits) {
    ends <- as.integer(fit$changepoints)
    expect_identical(segment_ends(fit), ends)
    expect_identical(changepoints(fit, positions = TRUE), ends[-length(ends)])
    group <- rep(seq_along(ends), diff(c(0L, ends)))
    expect_equal(coef(fit), as.vector(tapply(y, group, mean)))
    expect_equal(as.vector(fitted(fit)), as.vector(tapply(y, group, mean))[group])
    expect_equal(as.vector(fitted(fit) + residuals(fit)), y)
    expect_equal(summary(fit)$rss, sum(residuals(fit)^2))
  }
  # the residual sum of squares of the chosen segmentation is the routine's cost of position n
  fit <- qtm(y)
  expect_equal(summary(fit)$rss, fit$R[length(y), 1])
})

test_that("fitted values and residuals of a time series keep its time base", {
  fit <- qtm(ts(y, start = c(1950, 3), frequency = 12))
  expect_identical(tsp(fitted(fit)), tsp(ts(y, start = c(1950, 3), frequency = 12)))
  expect_identical(tsp(residuals(fit)), tsp(fitted(fit)))
  table <- summary(fit)$segments
  expect_equal(table$from, as.vector(time(fitted(fit)))[table$start])
  expect_false(is.ts(fitted(qtm(y))))
})

test_that("print and summary show the segments and say what a segment end is", {
  fit <- qtm(Nile)
  expect_output(print(fit), "Segmentation by qtm, test \"gaussian_mean\", subtests \"both\"",
                fixed = TRUE)
  expect_output(print(fit), "Nile: 100 observations, 2 segments; alpha = 0.05, gamma = ",
                fixed = TRUE)
  expect_output(print(fit), "(estimated)", fixed = TRUE)
  expect_output(print(fit), "last observation of each segment")
  expect_output(print(fit), "1871 1898")
  expect_output(print(summary(fit)), "Changes after observations: 28 \n", fixed = TRUE)
  expect_output(print(summary(qtm(Nile, alpha = 0.2, noise = "iid"))), "Changes after observations: 28 45")
  long <- qtm(rep(c(0, 10), each = 3, times = 8), 1)
  expect_output(print(long), "... 6 more segments", fixed = TRUE)
  printed <- NULL
  capture.output(printed <- withVisible(print(fit)))
  expect_false(printed$visible)
})

test_that("plot draws the series and the fit to a file device", {
  path <- tempfile(fileext = ".png")
  grDevices::png(path, width = 600, height = 400)
  fit <- qtm(Nile)
  expect_identical(plot(fit), fit)
  plot(qtm(c(1, 2, 8, 9), 1), main = "four points", col = "black")
  plot(qtm(4))
  grDevices::dev.off()
  expect_gt(file.size(path), 5000)
})

test_that("segment neighbourhood results give one segmentation per number of segments", {
  nb <- seg_neigh(y, 5)
  expect_output(print(nb), "least residual sum of squares for 1 to 5 segments")
  for (k in 1:5) {
    ends <- nb$changepoints[[k]]
    expect_identical(segment_ends(nb, k), as.integer(ends))
    expect_identical(changepoints(nb, segments = k), as.integer(ends[-k]))
    expect_equal(sum(residuals(nb, k)^2), nb$costQ[length(y) + 1, k])
  }
  expect_error(coef(nb), "'segments' must be given")
  expect_error(coef(nb, 6), "'segments' must be at most 5")
  # a penalised optimum with k segments is the least-RSS segmentation with k segments
  fit <- op(y)
  expect_identical(segment_ends(nb, length(segment_ends(fit))), segment_ends(fit))
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  plot(nb)
  plot(nb, segments = 3)
  grDevices::dev.off()
  expect_gt(file.size(path), 1000)
})

test_that("the AR(1) single-change result prints its verdict", {
  res <- ar1_single_change(c(100, 0, 0, 0, 5), gamma = 5, rho = 0, sigma2 = 1)
  expect_output(print(res), "change detected")
  expect_output(print(res), "best split after observation 3")
  expect_output(print(ar1_single_change(c(100, 0, 0, 0, 5), gamma = 7, rho = 0, sigma2 = 1)),
                "no change")
})
