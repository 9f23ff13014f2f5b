# Draws the figure of the README, man/figures/README-nile.png: qtm() with its defaults on the
# annual flow of the Nile. Run from the repository root with the package installed, e.g.
#   R_LIBS=.rlib Rscript tools/readme_figure.R
library(morvane)
out <- file.path("man", "figures", "README-nile.png")
dir.create(dirname(out), recursive = TRUE, showWarnings = FALSE)
grDevices::png(out, width = 800, height = 450, res = 110)
plot(qtm(Nile))
invisible(grDevices::dev.off())
cat("wrote", out, "\n")
