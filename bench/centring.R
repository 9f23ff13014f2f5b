# Cost of centring in PELT: the pass that finds the centring reference (bench/centring_pass.cpp,
# the same function PELT calls) against a whole PELT run on the same series, timed in alternating
# rounds of CPU time. PELT's other addition, one subtraction per observation inside its loop, is
# not separable and is included in its time. Series of n = 1e6 with a new N(0, 4) level every
# `seg` observations, unit noise, penalty 2 ln n.
# Run from the repository root after `make test` (which installs into ./.rlib):
#   Rscript bench/centring.R
source("bench/common.R")

# compiled in a scratch copy of the headers so that no object file lands in the package sources
hook_dir <- tempfile("centring_pass_")
dir.create(hook_dir)
invisible(file.copy(c("src/series_centre.h", "bench/centring_pass.cpp"), hook_dir))
Rcpp::sourceCpp(file.path(hook_dir, "centring_pass.cpp"))

n <- 1e6
beta <- 2 * log(n)
set.seed(1)
for (seg in c(10, 100, 1000)) {
  x <- rnorm(n, rep(rnorm(n / seg, sd = 2), each = seg))
  times <- alternate_rounds(function() morvane:::PELT(x, beta), function() centring_pass(x),
                            rounds = 7L)
  report_rounds(sprintf("n = %g, a level every %g observations", n, seg), times, unit = 1e3,
                unit_name = "ms", names = c("PELT", "centring pass"))
  cat(sprintf("  centring share of PELT: min %.3f, median %.3f\n",
              min(times$b) / min(times$a), stats::median(times$b) / stats::median(times$a)))
}
