#!/bin/sh
# Runs every benchmark of an optimised build.
build="$1"
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || exit 1
done
