#!/bin/sh
# Prints the demonstration job through the drivers into OUT/demo.prn, in
# vector graphics mode into OUT/vector/demo.prn, through rendr40 (vector
# mode) into OUT/nt40/demo.prn and through the Windows 95 road into
# OUT/win95/demo.prn. Each job is read back by krtdecode, which must take
# it whole, into its listing and its pages as page-N.png beside it: the
# vector-mode pages as the printer's model draws them. What krtprint says
# of a job (the barcode text that raster mode and the Windows 95 road print
# as glyphs) follows the name of the job it comes from.
build="$1"; out="$2"
mkdir -p "$out"
# run FILE WHAT KRTPRINT-OPTION...: prints the demonstration into FILE; its
# lines on stderr, if any, under "FILE (WHAT):".
run() {
  file=$1 what=$2
  shift 2
  notes=$(mktemp) || return 1
  # A fresh state folder gets the barcode test fonts from krtprint itself.
  KRT_ROOT="${KRT_ROOT:-$PWD/$out/state}" "$build/bin/krtprint" --demo "$@" -o "$file" 2> "$notes"
  rc=$?
  if [ -s "$notes" ]; then
    echo "$file ($what):" >&2
    sed 's/^/  /' "$notes" >&2
  fi
  rm -f "$notes"
  return $rc
}
if [ -x "$build/bin/krtprint" ]; then
  run "$out/demo.prn" "rendr351, raster graphics mode" || exit 1
  # In vector graphics mode, where the barcode fonts print as barcodes.
  mkdir -p "$out/vector"
  run "$out/vector/demo.prn" "rendr351, vector graphics mode" --set graphics-mode=vector || exit 1
  mkdir -p "$out/nt40"
  run "$out/nt40/demo.prn" "rendr40, vector graphics mode" --road nt40 || exit 1
  mkdir -p "$out/win95"
  run "$out/win95/demo.prn" "the Windows 95 road" --road win95 || exit 1
  if [ -x "$build/bin/krtdecode" ]; then
    "$build/bin/krtdecode" --png "$out" "$out/demo.prn" > "$out/demo.txt" || exit 1
    "$build/bin/krtdecode" --png "$out/nt40" "$out/nt40/demo.prn" > "$out/nt40/demo.txt" || exit 1
    "$build/bin/krtdecode" --png "$out/vector" "$out/vector/demo.prn" > "$out/vector/demo.txt" || exit 1
    "$build/bin/krtdecode" --png "$out/win95" "$out/win95/demo.prn" > "$out/win95/demo.txt" || exit 1
  fi
  echo "demonstration job written to $out/demo.prn, in vector graphics mode to $out/vector/demo.prn, through rendr40 to $out/nt40/demo.prn, through the Windows 95 road to $out/win95/demo.prn; each folder holds its pages as page-N.png"
else
  echo "the print tool is not built yet: nothing to print" >&2
fi
