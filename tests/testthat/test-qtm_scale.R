# Multiplying a series by a power of two 2^k (with sigma2 by 2^(2k) where it is read, and gamma
# by 2^(2k) where it is on the scale of the squared data) leaves every decision unchanged and
# multiplies every cost by 2^(2k), exactly, as long as the user-scale costs stay normal doubles:
# in binary such a factor commutes with every sum, product and square root. Oracle: the same call
# on the series at scale 1. Near 1e-157 the squares and sigma2 are subnormal, so a program that
# computed on the values as given would lose their low bits and decide otherwise.

scale_cases <- list(
  list(test = "gaussian_mean", subtests = "both", gamma = 8, on = "gamma"),
  list(test = "gaussian_mean", subtests = "right", gamma = 8, on = "gamma"),
  list(test = "gaussian_mean", subtests = "none", gamma = 8, on = "gamma"),
  list(test = "gaussian_variance", subtests = "both", gamma = 8, on = "free"),
  list(test = "gaussian_variance", subtests = "right", gamma = 8, on = "free"),
  list(test = "gamma_rate", subtests = "both", gamma = 8, on = "free"),
  list(test = "AR1Focus", subtests = "right", gamma = 5, on = "sigma2"),
  list(test = "AR1Focus", subtests = "both", gamma = 5, on = "sigma2"),
  list(test = "AR1", subtests = "both", gamma = 5, on = "sigma2"),
  list(test = "AR1Profile", subtests = "right", gamma = 12, on = "free"),
  list(test = "gaussian_mean", subtests = "both_focus_lil", gamma = 3, on = "sigma2"),
  list(test = "gaussian_mean", subtests = "both_lengthonly", gamma = 3, on = "sigma2"),
  list(test = "gaussian_mean", subtests = "both_calibrated", gamma = 3, on = "sigma2"),
  list(test = "gaussian_mean", subtests = "both_msl", gamma = 3.3, on = "sigma2"),
  list(test = "gaussian_mean", subtests = "both_ms_refined", gamma = 3, on = "sigma2"),
  list(test = "gaussian_mean", subtests = "both_rmin", gamma = 20, on = "sigma2"),
  list(test = "gaussian_mean", subtests = "both_mosum", gamma = 5, on = "sigma2"),
  list(test = "gaussian_mean", subtests = "both_mosum_adaptive", gamma = 2.5, on = "sigma2"),
  list(test = "gaussian_mean", subtests = "verzelen", gamma = 3, on = "sigma2"),
  list(test = "gaussian_mean", subtests = "both_correction", gamma = 3, on = "sigma2"),
  list(test = "gaussian_mean", subtests = "both_empirical", gamma = 3, on = "sigma2")
)

# 2^-521 is about 1.5e-157 (sigma2 near 5e-314, gamma 8 2^-1042 near 1.6e-313), 2^-535 puts
# gamma near 5e-322; 2^400 squares to 2^800, still a normal double.
scale_exponents <- c(-535, -521, -300, 300, 400)

test_that("a series scaled by a power of two gives the same decisions and scaled costs", {
  set.seed(424)
  for (cs in scale_cases) {
    for (rep in if (cs$subtests == "both_empirical") 3:4 else 1:4) {
      n <- if (cs$subtests == "both_empirical") 1000 else sample(c(2:5, 40:150), 1)
      x <- rnorm(n) + rep(c(0, 2.5), c(n %/% 2, n - n %/% 2))
      if (cs$test == "gamma_rate") x <- abs(x) + 0.1
      if (rep == 4) x <- round(x, 1) + 1e4 * (cs$test != "gamma_rate")  # ties, an offset
      # powers of two, so that sigma2 2^(2k) is exact even where it is subnormal
      sigma2 <- sample(c(0.5, 1, 2), 1)
      want <- qtm_call(x, cs$gamma, cs$test, cs$subtests, sigma2 = sigma2, rho = 0.3)
      for (k in scale_exponents) {
        s <- 2^k
        gamma <- if (cs$on == "gamma") cs$gamma * s^2 else cs$gamma
        got <- qtm_call(x * s, gamma, cs$test, cs$subtests, sigma2 = sigma2 * s^2, rho = 0.3)
        info <- sprintf("%s/%s, n = %d, rep %d, 2^%d", cs$test, cs$subtests, n, rep, k)
        for (field in c("changepoints", "lastIndexSet", "nb", "costQ")) {
          expect_identical(got[[field]], want[[field]], info = paste(info, field))
        }
        expect_identical(got$R[, 2:3], want$R[, 2:3], info = paste(info, "R"))
        expect_identical(got$R[, 1], want$R[, 1] * s^2, info = paste(info, "costs"))
        # the literal program at the same scale
        expect_identical(got, qtm_call(x * s, gamma, cs$test, cs$subtests, sigma2 = sigma2 * s^2,
                                       rho = 0.3, literal = TRUE), info = paste(info, "literal"))
      }
    }
  }
})

test_that("the AR(1) tests report the coefficient and the variance given, on the given scale", {
  x <- c(rnorm(60), rnorm(60, 3)) * 2^-521
  fit <- qtm_call(x, 5, "AR1Focus", "right", sigma2 = 5.6e-315, rho = 0.4)
  expect_identical(fit$sigma2, 5.6e-315)
  expect_identical(fit$rho, 0.4)
})

test_that("sigma2 far from the squared data gives the answer of a scale where it is near 1", {
  # decisions at (x, sigma2 = 2^-500) are those at (x 2^250, 1), costs are 2^-500 times theirs
  set.seed(8)
  x <- c(rnorm(80), rnorm(80, 1.5))
  for (sub in c("both_focus_lil", "both_calibrated", "both_msl", "both_mosum", "verzelen")) {
    want <- qtm_call(x * 2^250, 3, subtests = sub, sigma2 = 1)
    got <- qtm_call(x, 3, subtests = sub, sigma2 = 2^-500)
    expect_identical(got$changepoints, want$changepoints, info = sub)
    expect_identical(got$nb, want$nb, info = sub)
    expect_identical(got$R[, 1], want$R[, 1] * 2^-500, info = sub)
  }
})

test_that("the scale tests with one far value among the older starts match the literal program", {
  set.seed(175)
  for (rep in 1:8) {
    test <- c("gaussian_variance", "gamma_rate")[rep %% 2 + 1]
    rule <- c("both", "right")[(rep - 1) %/% 2 %% 2 + 1]
    n <- 700
    x <- rnorm(n) * rep(c(1, 2), c(400, n - 400))
    if (test == "gamma_rate") x <- x^2
    # the far value first, or a few hundred observations in
    x[if (rep <= 4) 1 else 150] <- c(3e9, 1e5)[(rep - 1) %/% 4 + 1]
    gamma <- c(2, 4)[rep %% 2 + 1] * log(n)
    info <- sprintf("%s %s, rep %d", test, rule, rep)
    expect_identical(qtm_call(x, gamma, test, rule),
                     qtm_call(x, gamma, test, rule, literal = TRUE), info = info)
  }
})
