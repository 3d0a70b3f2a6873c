#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a bounded time each; a
# build without any (not built yet, or configured without KRT_FUZZ) is an
# error, not a quiet success.
build="${1:?usage: run-fuzzers.sh BUILD [SECONDS]}"; seconds="${2:-30}"
case "$seconds" in
  ""|*[!0-9]*) echo "run-fuzzers.sh: SECONDS is a whole number of seconds, not \"$seconds\"" >&2; exit 2 ;;
esac
status=0
ran=0
for f in "$build"/bin/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  KRT_ROOT="$build/fuzz-root/$name" "$f" -max_total_time="$seconds" -print_final_stats=1 "$corpus" || status=1
  ran=$((ran + 1))
done
if [ $ran -eq 0 ]; then
  echo "run-fuzzers.sh: no fuzz target in $build/bin (a clang build with KRT_FUZZ on makes them)" >&2
  exit 1
fi
exit $status
