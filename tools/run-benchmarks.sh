#!/bin/sh
# Runs every benchmark of an optimised build; a build without any (not
# built yet, or configured without them) is an error, not a quiet success.
build="${1:?usage: run-benchmarks.sh BUILD}"
ran=0
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || exit 1
  ran=$((ran + 1))
done
if [ $ran -eq 0 ]; then
  echo "run-benchmarks.sh: no benchmark in $build/bin (an optimised build with KRT_BENCH on makes them)" >&2
  exit 1
fi
