#!/usr/bin/env bash
# Builds the package tarball (with its vignette) and installs morvane from it into the default
# library, as an install from CRAN would; `make demo` uses it.
set -eu
cd "$(dirname "$0")/.."
version=$(sed -n 's/^Version: *//p' DESCRIPTION)
mkdir -p build/dist
echo "== building morvane_$version.tar.gz with its vignette"
(cd build/dist && R CMD build --no-manual ../.. >build.log 2>&1) || { cat build/dist/build.log; exit 1; }
echo "== installing morvane $version from the tarball"
R CMD INSTALL --no-multiarch "build/dist/morvane_$version.tar.gz"
