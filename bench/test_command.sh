#!/usr/bin/env bash
# Time of `make test` on two cores: the current tree against a baseline revision, each in a fresh
# clone with an empty compiler cache (as on a new machine), in alternating rounds. Prints the
# elapsed and CPU (user + system) seconds of every run, then the min and median of each and their
# ratio. Run from the repository root:
#   bash bench/test_command.sh BASELINE_REV [ROUNDS] [CORES]
# e.g. bash bench/test_command.sh c780976 2 0,1
set -u
base=${1:?baseline revision}
rounds=${2:-2}
cores=${3:-0,1}
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/current"
git -C "$work/current" checkout -q "$(git -C "$root" rev-parse HEAD)"
git clone -q "$root" "$work/baseline"
git -C "$work/baseline" checkout -q "$base"
ln -s "$root/../shared" "$work/shared" 2>/dev/null || true
: >"$work/times"
for round in $(seq "$rounds"); do
  for side in baseline current; do
    rm -rf "$work/$side/build" "$work/$side/.rlib" "$work/ccache"
    start=$(date +%s.%N)
    # children's CPU time from bash's `times` after the run
    cpu=$(cd "$work/$side" && CCACHE_DIR="$work/ccache" taskset -c "$cores" \
      bash -c 'make test >/dev/null 2>&1; times' | tail -1 |
      awk '{ split($1, u, "m"); split($2, s, "m"); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }')
    elapsed=$(echo "$(date +%s.%N) - $start" | bc)
    echo "round $round $side: elapsed $elapsed s, CPU $cpu s"
    echo "$side $elapsed $cpu" >>"$work/times"
  done
done
Rscript -e '
t <- read.table(commandArgs(TRUE)[1], col.names = c("side", "elapsed", "cpu"))
for (what in c("elapsed", "cpu")) {
  b <- t[t$side == "baseline", what]; c <- t[t$side == "current", what]
  cat(sprintf("%-7s baseline min %.0f median %.0f s; current min %.0f median %.0f s; ratio min %.2f median %.2f\n",
              what, min(b), median(b), min(c), median(c), min(c) / min(b), median(c) / median(b)))
}' "$work/times"
