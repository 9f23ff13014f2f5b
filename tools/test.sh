#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds and installs the package into a private
# library, runs the C++ unit tests of the engines and the testthat suite, and prints one line
# "N passed, N failed" counted from both.
set -u
cd "$(dirname "$0")/.."
bash tools/install_deps.sh || exit 1

lib="$PWD/.rlib"
mkdir -p "$lib" build
echo "== building and installing morvane into $lib"
# tools/Makevars.dev makes every object list the headers it includes (src/*.d), so that an edited
# header rebuilds exactly the objects that include it
if ! R_MAKEVARS_USER="$PWD/tools/Makevars.dev" R CMD INSTALL --no-docs --no-multiarch -l "$lib" . \
     >build/install.log 2>&1; then
  cat build/install.log
  echo "0 passed, 1 failed"
  exit 1
fi
grep -E 'warning:' build/install.log || true

cpp_pass=0; cpp_fail=0
if [ -f /usr/include/gtest/gtest.h ] && ls tests/cpp/*.cpp >/dev/null 2>&1; then
  plain_src=$(bash tools/plain_sources.sh)
  echo "== C++ unit tests"
  if g++ -std=c++17 -O2 -g -Wall -Wextra -Isrc tests/cpp/*.cpp $plain_src -lgtest -lgtest_main -pthread \
       -o build/cpp_tests; then
    build/cpp_tests --gtest_brief=1 | tee build/cpp_tests.log
    total=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran.*/\1/p' build/cpp_tests.log | tail -1)
    cpp_pass=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' build/cpp_tests.log | tail -1)
    cpp_pass=${cpp_pass:-0}
    if [ -n "$total" ]; then
      cpp_fail=$((total - cpp_pass))
    else
      cpp_fail=1  # the run crashed before its summary
    fi
  else
    cpp_fail=1
  fi
  echo "C++ unit tests: $cpp_pass passed, $cpp_fail failed"
else
  echo "GoogleTest not found: C++ unit tests not run"
fi

echo "== R tests"
rm -f build/r_counts
Rscript tools/run_r_tests.R "$lib" build/r_counts
if [ -f build/r_counts ]; then
  read -r r_pass r_fail r_skip <build/r_counts
else
  r_pass=0; r_fail=1; r_skip=0
fi
echo "R tests: $r_pass passed, $r_fail failed, $r_skip skipped"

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

echo "== R CMD check --as-cran"
check_pass=0; check_fail=0
if bash tools/check.sh; then check_pass=1; else check_fail=1; fi
echo "R CMD check: $check_pass passed, $check_fail failed"

pass=$((cpp_pass + r_pass + fmt_pass + check_pass)); fail=$((cpp_fail + r_fail + fmt_fail + check_fail))
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
