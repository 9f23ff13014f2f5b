# The package's main job on a real series: is the annual flow of the Nile (1871-1970) free of a
# change in mean at a threshold of 4 on the standardised scale?
library(morvane)
x <- as.numeric(datasets::Nile)
z <- (x - mean(x)) / sd(x)
ok <- morvane:::focus_valid_cpp(z, 4, FALSE)
cat(sprintf("Nile, %d years: free of a mean change at gamma = 4? %s\n", length(z), ok))
