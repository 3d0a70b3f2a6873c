#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a bounded time each.
build="$1"; seconds="${2:-30}"
status=0
for f in "$build"/bin/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  KRT_ROOT="$build/fuzz-root/$name" "$f" -max_total_time="$seconds" -print_final_stats=1 "$corpus" || status=1
done
exit $status
