#!/bin/sh
# The demonstration script prints its four jobs; what krtprint says of a
# job (the barcode text raster mode and the Windows 95 road print as
# glyphs) stands under the name of the job it comes from, and no job that
# says nothing is named.
# usage: demoscript.sh WORKDIR DRIVERDIR BUILDDIR DEMOSCRIPT
set -eu
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
export KRT_ROOT="$dir/state" KRT_DRIVER_DIR="$2" KRT_IPC_PREFIX="demoscript$$"
fail() { echo "demoscript.sh: $*" >&2; exit 1; }
sh "$4" "$3" "$dir/out" > "$dir/stdout" 2> "$dir/stderr" || fail "the demonstration failed: $(cat "$dir/stderr")"
[ -s "$dir/out/vector/page-1.png" ] || fail "no pages were decoded"
# Each job's lines, the text after each line's tool prefix.
lines() { sed -n "\\|^$dir/out/$1 (|,/^[^ ]/p" "$dir/stderr" | sed -n 's/^  [a-z0-9]*: //p'; }
jan='barcode text "490123456789" in "ZARVO JAN-13" printed as plain glyphs, not as a barcode: '
code='barcode text "A1234B" in "ZARVO Code128" printed as plain glyphs, not as a barcode: '
raster='raster graphics mode draws every font as glyphs; vector graphics mode prints it as a barcode (--set graphics-mode=vector)'
win95='the Windows 95 road draws every font as glyphs; the NT roads print it as a barcode in vector graphics mode'
[ "$(sed -n 's/ (.*):$//p' "$dir/stderr")" = "$dir/out/demo.prn
$dir/out/win95/demo.prn" ] || fail "the jobs named are not the two that print barcodes as glyphs: $(cat "$dir/stderr")"
[ "$(lines demo.prn)" = "$jan$raster
$code$raster" ] || fail "the raster job said: $(cat "$dir/stderr")"
[ "$(lines win95/demo.prn)" = "$jan$win95
$code$win95" ] || fail "the Windows 95 job said: $(cat "$dir/stderr")"
[ "$(grep -vc '^  \|(.*):$' "$dir/stderr")" = 0 ] || fail "a line names no job: $(cat "$dir/stderr")"
