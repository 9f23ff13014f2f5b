# Kept only until the remaining scripts that source it are converted to bench/common.R.
source("bench/common.R")
