# The package's main job on a real series: segment the annual flow of the Nile at Aswan
# (1871-1970) into the fewest segments free of a change in mean.
library(morvane)
fit <- qtm(datasets::Nile)
print(fit)
cat("segment ends (last observation of each segment):", segment_ends(fit), "\n")
if (nrow(vignette(package = "morvane")$results)) {
  cat("The package's guide, with dated series and batches: vignette(\"morvane\")\n")
}
