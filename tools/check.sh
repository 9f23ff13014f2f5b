#!/usr/bin/env bash
# R CMD check --as-cran on the tarball that R CMD build makes (the vignette built, the tests run
# again against the package installed from the tarball). Succeeds when the check reports no
# error and no warning; notes are listed. The checks that need the internet (CRAN's incoming
# checks) are left out, as CI runs offline; the time-stamp check then notes that it cannot
# verify the clock. Used by tools/test.sh and `make check`; output in build/check/.
set -u
cd "$(dirname "$0")/.."
# without a configured time zone, Sys.timezone() (run when tsibble loads) asks timedatectl,
# whose complaints about a container without systemd the check would note
export TZ="${TZ:-UTC}"
rm -rf build/check && mkdir -p build/check/source/morvane
version=$(sed -n 's/^Version: *//p' DESCRIPTION)
# R CMD build copies the whole directory it is given, build/ included, where the C++ unit tests
# write at the same time: it builds from a copy of the sources without build/ and the libraries
tar --exclude=./build --exclude=./.git --exclude='./.rlib*' --exclude='./*.Rcheck' -cf - . |
  tar -xf - -C build/check/source/morvane
(cd build/check && MAKEFLAGS=-j${MORVANE_JOBS:-$(nproc)} R CMD build --no-manual source/morvane >build.log 2>&1 &&
  MAKEFLAGS=-j${MORVANE_JOBS:-$(nproc)} _R_CHECK_CRAN_INCOMING_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false \
    R CMD check --as-cran --no-manual "morvane_$version.tar.gz" >check.log 2>&1)
status=$(grep '^Status:' build/check/check.log 2>/dev/null || echo "Status: ERROR (no check ran)")
echo "$status"
if echo "$status" | grep -qE 'ERROR|WARNING'; then
  if [ -f build/check/check.log ]; then
    grep -B3 -A8 -E '^ ?(ERROR|WARNING)$|\.\.\. (ERROR|WARNING)' build/check/check.log
  fi
  tail -20 build/check/build.log
  exit 1
fi
grep -B1 -A6 -E '\.\.\. NOTE' build/check/check.log || true
