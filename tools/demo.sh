#!/bin/sh
# Prints the demonstration job through the drivers into OUT/demo.prn.
build="$1"; out="$2"
mkdir -p "$out"
if [ -x "$build/bin/krtprint" ]; then
  KRT_ROOT="${KRT_ROOT:-$PWD/$out/state}" "$build/bin/krtprint" -o "$out/demo.prn" || exit 1
  if [ -x "$build/bin/krtdecode" ]; then
    "$build/bin/krtdecode" --png "$out" "$out/demo.prn" > "$out/demo.txt" || exit 1
  fi
  echo "demonstration job written to $out/demo.prn"
else
  echo "the print tool is not built yet: nothing to print" >&2
fi
