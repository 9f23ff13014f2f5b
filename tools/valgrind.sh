#!/usr/bin/env bash
# Runs the testthat suite under valgrind's memcheck against the package built by `make test`
# (./.rlib). Reports invalid accesses and the leaks whose stack passes through morvane's code.
set -u
cd "$(dirname "$0")/.."
lib="$PWD/.rlib"
[ -d "$lib/morvane" ] || { echo "run 'make test' first to build the package into $lib"; exit 1; }
mkdir -p build
log=build/valgrind.log
# leak records do not count as errors (R itself leaves a few at exit); they are sorted below
R -d "valgrind --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=none --num-callers=30 --log-file=$log" \
  --vanilla --no-echo -f tools/run_r_tests.R --args "$lib" build/r_counts_vg >/dev/null 2>&1
errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -1)
# leak records that involve the package's shared object
ours=$(awk '/(definitely|indirectly) lost in/{rec=$0; keep=0; next}
            rec!="" && /morvane\.so/{keep=1}
            rec!="" && /^==[0-9]+== $/{if (keep) n++; rec=""; keep=0}
            END{print n+0}' "$log")
read -r p f s <build/r_counts_vg 2>/dev/null || { p=0; f=1; }
echo "valgrind: $errors invalid-access errors, $ours leak records from morvane; tests $p passed, $f failed"
echo "full log: $log"
[ "${errors:-1}" = 0 ] && [ "$ours" = 0 ] && [ "$f" = 0 ]
