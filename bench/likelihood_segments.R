# The scale tests ("gamma_rate", "gaussian_variance") on long segments: CPU time of qtm() with
# its default threshold on change-free series and on series with ten changes of scale.
source(file.path("bench", "common.R"))
library(morvane)
sizes <- c(1e4, 1e5)
shape <- function(test, n, changes) {
  scale <- rep(1, n)
  if (changes > 0) {
    at <- round(seq(0, n, length.out = changes + 2))
    for (k in seq_len(changes + 1)) scale[(at[k] + 1):at[k + 1]] <- c(1, 4)[k %% 2 + 1]
  }
  if (test == "gamma_rate") rexp(n) * scale else rnorm(n) * sqrt(scale)
}
set.seed(1)
for (test in c("gamma_rate", "gaussian_variance")) {
  for (changes in c(0, 10)) {
    for (n in sizes) {
      x <- shape(test, n, changes)
      t <- system.time(fit <- qtm(x, test = test))[["user.self"]]
      cat(sprintf("%-18s changes %2d n %7d: %7.2f s CPU, %d segments\n", test, changes, n, t,
                  length(fit$changepoints)))
    }
  }
}
