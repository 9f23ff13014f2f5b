#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds the package tarball (its vignette
# built) and checks it with R CMD check --as-cran, whose run of the testthat suite is the one
# counted; beside it builds and runs the C++ unit tests of the engines; checks the format and the
# layout of the sources; prints one line "N passed, N failed" counted from all of them.
# The package is compiled once: R CMD check's install is served by ccache from the objects that
# R CMD build compiled (tools/Makevars.ci).
set -u
cd "$(dirname "$0")/.."
bash tools/install_deps.sh || exit 1
mkdir -p build
export R_MAKEVARS_USER="$PWD/tools/Makevars.ci"
# the objects of two builds in different folders are the same: leave the folder out of the hash
export CCACHE_NOHASHDIR=1

echo "== C++ unit tests (in the background)"
bash tools/cpp_tests.sh &
cpp_job=$!

echo "== R CMD build and R CMD check --as-cran, with the testthat suite"
rm -f build/r_counts
check_pass=0; check_fail=0
if MORVANE_TEST_COUNTS="$PWD/build/r_counts" NOT_CRAN=true bash tools/check.sh; then
  check_pass=1
else
  check_fail=1
fi
if [ -f build/r_counts ]; then
  read -r r_pass r_fail r_skip <build/r_counts
else
  r_pass=0; r_fail=1; r_skip=0
fi
grep -E 'warning:' build/check/morvane.Rcheck/00install.out 2>/dev/null || true
echo "R tests: $r_pass passed, $r_fail failed, $r_skip skipped"
echo "R CMD check: $check_pass passed, $check_fail failed"

wait "$cpp_job"
read -r cpp_pass cpp_fail <build/cpp_counts
cat build/cpp_tests.log
echo "C++ unit tests: $cpp_pass passed, $cpp_fail failed"

# The sources must be as clang-format writes them (`make format`).
echo "== format check"
fmt_pass=0; fmt_fail=0
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format not found"; fmt_fail=1
elif clang-format --dry-run --Werror $(ls src/*.h src/*.cpp tests/cpp/*.cpp | grep -v '^src/RcppExports.cpp$') \
     >build/format.log 2>&1; then
  fmt_pass=1
else
  head -40 build/format.log; fmt_fail=1
fi
echo "format check: $fmt_pass passed, $fmt_fail failed"

# The R layer is told by name (tools/plain_sources.sh), so that the unit-test build cannot pick
# up a file that needs R, nor drop a plain one.
echo "== layout check"
if bash tools/plain_sources.sh --check; then fmt_pass=$((fmt_pass + 1)); else fmt_fail=$((fmt_fail + 1)); fi

pass=$((cpp_pass + r_pass + fmt_pass + check_pass)); fail=$((cpp_fail + r_fail + fmt_fail + check_fail))
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
