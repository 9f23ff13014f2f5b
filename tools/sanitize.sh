#!/usr/bin/env bash
# Builds the package with AddressSanitizer and UndefinedBehaviorSanitizer into ./.rlib-san and
# runs the whole testthat suite against it, with the sanitizer runtime preloaded into R (R itself
# is not instrumented). Any report fails the run. Also runs the C++ unit tests under both.
set -u
cd "$(dirname "$0")/.."
bash tools/install_deps.sh || exit 1
lib="$PWD/.rlib-san"
mkdir -p "$lib" build
rm -f src/*.o src/*.so
echo "== sanitizer build into $lib"
if ! R_MAKEVARS_USER="$PWD/tools/Makevars.sanitize" R CMD INSTALL --no-docs --no-multiarch \
     --no-test-load -l "$lib" . >build/sanitize-install.log 2>&1; then
  cat build/sanitize-install.log; exit 1
fi
rm -f src/*.o src/*.so  # keep the instrumented objects out of later normal builds

status=0
if [ -f /usr/include/gtest/gtest.h ]; then
  echo "== C++ unit tests under the sanitizers"
  plain_src=$(bash tools/plain_sources.sh)
  g++ -std=c++17 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined \
    -fno-omit-frame-pointer -Isrc tests/cpp/*.cpp $plain_src -lgtest -lgtest_main -pthread \
    -o build/cpp_tests_san && \
    ASAN_OPTIONS=detect_leaks=1 build/cpp_tests_san --gtest_brief=1 || status=1
fi

echo "== R tests under the sanitizers"
asan=$(g++ -print-file-name=libasan.so)
ubsan=$(g++ -print-file-name=libubsan.so)
# R's own allocations are not tracked (leaks are checked with valgrind instead); any invalid
# access or undefined behaviour aborts the run with a report
LD_PRELOAD="$asan $ubsan" \
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  Rscript tools/run_r_tests.R "$lib" build/r_counts_san 2>&1 | tee build/sanitize-tests.log
if [ ! -f build/r_counts_san ] || grep -q -E 'ERROR: AddressSanitizer|runtime error:' build/sanitize-tests.log; then
  status=1
else
  read -r p f s <build/r_counts_san
  [ "$f" = 0 ] || status=1
fi
[ "$status" = 0 ] && echo "sanitizers: clean" || echo "sanitizers: REPORTS FOUND or tests failed"
exit "$status"
