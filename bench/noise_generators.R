# Series for bench/noise_models.R (sourced): change-free noise of several kinds, and the five
# piecewise-constant signals of Fryzlewicz (2014, wild binary segmentation) with Gaussian noise.

# Stationary Gaussian AR(1) noise of unit innovation variance, started from its stationary law.
ar1_series <- function(n, rho) {
  e <- stats::rnorm(n)
  e[1L] <- e[1L] / sqrt(1 - rho^2)
  as.numeric(stats::filter(e, rho, method = "recursive"))
}

noise_names <- c("iid", "ar-0.5", "ar0.3", "ar0.6", "arma", "t3", "t5", "laplace")

noise_series <- function(noise, n) {
  switch(noise,
         iid = stats::rnorm(n),
         `ar-0.5` = ar1_series(n, -0.5),
         ar0.3 = ar1_series(n, 0.3),
         ar0.6 = ar1_series(n, 0.6),
         # ARMA(1, 1), ar 0.5 and ma 0.3, after a burn-in of 100
         arma = as.numeric(stats::arima.sim(list(ar = 0.5, ma = 0.3), n, n.start = 100L)),
         t3 = stats::rt(n, 3),
         t5 = stats::rt(n, 5),
         laplace = stats::rexp(n) * sample(c(-1, 1), n, replace = TRUE))
}

# Each model: the first observation of every new segment, the segment levels and the noise sd.
# mosum's testData() draws the same five signals; bench/noise_models.R compares them when mosum
# is installed.
fryzlewicz_models <- list(
  blocks = list(n = 2048L, starts = c(205, 267, 308, 472, 512, 820, 902, 1332, 1557, 1598, 1659),
                levels = c(0, 14.64, -3.66, 7.32, -7.32, 10.98, -4.39, 3.29, 19.03, 7.68, 15.37,
                           0), sd = 10),
  fms = list(n = 497L, starts = c(139, 226, 243, 300, 309, 333),
             levels = c(-0.18, 0.08, 1.07, -0.53, 0.16, -0.69, -0.16), sd = 0.3),
  # segments of 10, 10, 20, 20, ..., 70, 70 observations at levels 7, -7, 6, -6, ..., 1, -1
  mix = list(n = 560L, starts = 1 + cumsum(rep(seq(10, 70, by = 10), each = 2))[-14],
             levels = rep(7:1, each = 2) * c(1, -1), sd = 4),
  teeth10 = list(n = 140L, starts = seq(11, 131, by = 10), levels = rep(c(0, 1), length.out = 14L),
                 sd = 0.4),
  stairs10 = list(n = 150L, starts = seq(11, 141, by = 10), levels = 1:15, sd = 0.3))

fryzlewicz_series <- function(model) {
  m <- fryzlewicz_models[[model]]
  lengths <- diff(c(1, m$starts, m$n + 1))
  list(x = rep(m$levels, lengths) + stats::rnorm(m$n, sd = m$sd), changes = length(m$starts))
}
