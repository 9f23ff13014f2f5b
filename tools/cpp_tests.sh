#!/usr/bin/env bash
# Builds and runs the C++ unit tests of the engines (GoogleTest, without R): each source compiled
# to its own object in parallel, through ccache where it is installed, then linked and run.
# Writes "passed failed" to build/cpp_counts; the log is build/cpp_tests.log.
set -u
cd "$(dirname "$0")/.."
mkdir -p build/cpp_obj
echo "0 1" >build/cpp_counts
if [ ! -f /usr/include/gtest/gtest.h ] || ! ls tests/cpp/*.cpp >/dev/null 2>&1; then
  echo "GoogleTest not found: C++ unit tests not run" >build/cpp_tests.log
  echo "0 0" >build/cpp_counts
  exit 0
fi
cxx="g++"
command -v ccache >/dev/null 2>&1 && cxx="ccache g++"
flags="-std=c++17 -O2 -g -Wall -Wextra -Isrc"
sources="tests/cpp/*.cpp $(bash tools/plain_sources.sh)"
# one object a source, named after its path, so that an unchanged source is not compiled again
if ! printf '%s\n' $sources |
     xargs -P "${MORVANE_JOBS:-$(nproc)}" -I{} sh -c 'o=build/cpp_obj/$(echo "{}" | tr / _).o; '"$cxx $flags"' -c {} -o "$o"' \
     >build/cpp_compile.log 2>&1; then
  cat build/cpp_compile.log
  echo "C++ unit tests did not compile" >build/cpp_tests.log
  exit 1
fi
objects=$(printf '%s\n' $sources | sed 's|/|_|g; s|^|build/cpp_obj/|; s|$|.o|')
if ! g++ $objects -lgtest -lgtest_main -pthread -o build/cpp_tests >>build/cpp_compile.log 2>&1; then
  cat build/cpp_compile.log
  echo "C++ unit tests did not link" >build/cpp_tests.log
  exit 1
fi
build/cpp_tests --gtest_brief=1 >build/cpp_tests.log 2>&1
total=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran.*/\1/p' build/cpp_tests.log | tail -1)
passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' build/cpp_tests.log | tail -1)
passed=${passed:-0}
if [ -n "$total" ]; then
  echo "$passed $((total - passed))" >build/cpp_counts
else
  echo "$passed 1" >build/cpp_counts  # the run crashed before its summary
fi
