#!/usr/bin/env bash
# Installs what building, testing and checking the package needs, when it is missing: the R
# packages it imports and suggests (Debian's prebuilt r-cran-* packages where there are any, else
# CRAN), pandoc for the vignette, qpdf for R CMD check, ccache for the test command, and
# GoogleTest for the C++ unit tests of the engines.
set -eu

missing_r() {
  Rscript -e 'for (p in commandArgs(TRUE)) if (!nzchar(system.file(package = p))) cat(p, "")' "$@"
}

apt_updated=0
apt_install() {
  command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ] || return 1
  if [ "$apt_updated" = 0 ]; then apt-get update -qq >/dev/null 2>&1 || true; apt_updated=1; fi
  echo "Installing with apt-get: $*"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null 2>&1
}

r_pkgs="Rcpp testthat generics future future.apply progressr ggplot2 knitr rmarkdown changepoint processx
  zoo xts tsibble"
todo=$(missing_r $r_pkgs)
for p in $todo; do
  deb="r-cran-$(echo "$p" | tr '[:upper:]' '[:lower:]')"
  apt_install "$deb" || true
done
todo=$(missing_r $r_pkgs)
if [ -n "$todo" ]; then
  echo "Installing from CRAN: $todo"
  Rscript -e "install.packages(strsplit('$todo', ' ')[[1]], quiet = TRUE)"
fi
todo=$(missing_r $r_pkgs)
if [ -n "$todo" ]; then
  echo "Could not install the R packages: $todo" >&2
  exit 1
fi

if ! command -v pandoc >/dev/null 2>&1; then
  apt_install pandoc || echo "pandoc is not available: the vignette cannot be built." >&2
fi

# R CMD check --as-cran compacts the PDFs it finds with qpdf, and warns without it
if ! command -v qpdf >/dev/null 2>&1; then
  apt_install qpdf || echo "qpdf is not available: R CMD check --as-cran will warn." >&2
fi

# the test command compiles through ccache, so that R CMD check's install reuses R CMD build's
if ! command -v ccache >/dev/null 2>&1; then
  apt_install ccache || echo "ccache is not available: the test command compiles the package twice." >&2
fi

if [ ! -f /usr/include/gtest/gtest.h ]; then
  apt_install libgtest-dev || echo "GoogleTest is not available: the C++ unit tests will not run." >&2
fi
