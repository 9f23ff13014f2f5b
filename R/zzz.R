.onLoad <- function(libname, pkgname) {
  read_qtm_names(topenv())
}
