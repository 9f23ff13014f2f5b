# The package's main job on a real series: segment the annual flow of the Nile at Aswan
# (1871-1970) into the fewest segments free of a change in mean.
library(morvane)
x <- as.numeric(datasets::Nile)
# noise scale from first differences, robust to the changes themselves
sigma <- stats::mad(diff(x)) / sqrt(2)
res <- .Call("_morvane_QTM", x / sigma, 4 * log(length(x)), "gaussian_mean", "both", 1, NA_real_,
             FALSE, 0.5, "auto", 1L, 0, NA_real_, NA_real_, NA_real_)
ends <- res$changepoints
cat(sprintf("Nile, %d years: %d segment(s)\n", length(x), length(ends)))
cat("segment ends (last observation of each segment):", ends, "\n")
cat("years of the last observation before each change:", time(datasets::Nile)[head(ends, -1)], "\n")
