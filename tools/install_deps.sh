#!/usr/bin/env bash
# Installs what building and testing the package needs, when it is missing:
# the R packages Rcpp and testthat, and GoogleTest for the C++ unit tests of the engines.
set -eu

missing_r() {
  for p in "$@"; do
    Rscript -e "quit(status = !requireNamespace('$p', quietly = TRUE))" >/dev/null 2>&1 || echo "$p"
  done
}

apt_updated=0
apt_install() {
  command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ] || return 1
  if [ "$apt_updated" = 0 ]; then apt-get update -qq >/dev/null 2>&1 || true; apt_updated=1; fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null 2>&1
}

r_pkgs="Rcpp testthat"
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

if [ ! -f /usr/include/gtest/gtest.h ]; then
  apt_install libgtest-dev || echo "GoogleTest is not available: the C++ unit tests will not run." >&2
fi
