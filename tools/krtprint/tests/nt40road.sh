#!/bin/sh
# krtprint's NT 4.0 road: the demonstration document through rendr40 on the
# model's NT 4.0 printer, made on first use, in the devmode's vector mode
# (device fonts selected, TrueType glyphs downloaded into cells and drawn
# from them), reads back whole and without an unknown command and draws
# the same pages as the NT 3.51 road in vector mode, and in raster mode the
# same as that road in raster mode; --set reaches the NT 4.0 devmode. The
# bytes that reach the job's output are the user-mode driver module's, with
# no record of the driver's for it.
# usage: nt40road.sh WORKDIR DRIVERDIR KRTPRINT KRTDECODE
set -eu
dir=$1
rm -rf "$dir"
mkdir -p "$dir/nt40" "$dir/nt351" "$dir/nt40r" "$dir/nt351r"
export KRT_ROOT="$dir/state" KRT_DRIVER_DIR="$2"
krtprint=$3
krtdecode=$4

fail() { echo "nt40road.sh: $*" >&2; exit 1; }

"$krtprint" --demo --road nt40 -o "$dir/nt40/demo.prn" 2> "$dir/nt40/stderr.txt"
[ ! -s "$dir/nt40/stderr.txt" ] || fail "the demonstration said: $(cat "$dir/nt40/stderr.txt")"
"$krtdecode" --png "$dir/nt40" "$dir/nt40/demo.prn" > "$dir/nt40/demo.txt" || fail "the nt40 job does not decode"
# The printer's user-mode driver module takes every record out of the job;
# the driver's own stream holds them.
! grep -q 'begin ' "$dir/nt40/demo.prn" || fail "a record for the driver module reached the job's bytes"
"$krtprint" --demo --road nt40 --driver-stream -o "$dir/nt40/raw.prn"
"$krtdecode" --driver-stream "$dir/nt40/raw.prn" > "$dir/nt40/raw.txt" || fail "the driver's own stream does not decode"
grep -q '^[0-9a-f]*  begin 20/0$' "$dir/nt40/raw.txt" || fail "no page-start record listed in the driver's stream"
grep -q '^4 page(s)$' "$dir/nt40/demo.txt" || fail "not four pages"
grep -q '^[0-9a-f]*  ssF   ' "$dir/nt40/demo.txt" || fail "no device font selected"
grep -q '^[0-9a-f]*  db{I  ' "$dir/nt40/demo.txt" || fail "no glyph downloaded into a cell"
grep -q '^[0-9a-f]*  dbI   ' "$dir/nt40/demo.txt" || fail "no cell drawn"
"$krtprint" --demo --set graphics-mode=vector -o "$dir/nt351/demo.prn"
"$krtdecode" --png "$dir/nt351" "$dir/nt351/demo.prn" > /dev/null
# The first pages differ in the road they name (krtprint_cli_tests compares
# them beside that line).
for n in 2 3 4; do
  cmp -s "$dir/nt40/page-$n.png" "$dir/nt351/page-$n.png" || fail "page $n differs from the NT 3.51 road's"
done
"$krtprint" --demo --road nt40 --set graphics-mode=raster -o "$dir/nt40r/demo.prn"
"$krtdecode" --png "$dir/nt40r" "$dir/nt40r/demo.prn" > /dev/null || fail "the nt40 raster job does not decode"
"$krtprint" --demo -o "$dir/nt351r/demo.prn"
"$krtdecode" --png "$dir/nt351r" "$dir/nt351r/demo.prn" > /dev/null
for n in 2 3 4; do
  cmp -s "$dir/nt40r/page-$n.png" "$dir/nt351r/page-$n.png" || fail "raster page $n differs from the NT 3.51 road's"
done

# Text and bitmap watermarks on every page of the demonstration, with
# rendr40's own raster operations before them; the jobs read back whole.
"$krtprint" --demo --road nt40 --set watermark-text=DRAFT --set watermark-font=41 -o "$dir/wmt.prn"
"$krtdecode" "$dir/wmt.prn" > "$dir/wmt.txt" || fail "the text watermark job does not decode"
[ "$(grep -c '^[0-9a-f]*  wfE   4;168$' "$dir/wmt.txt")" -ge 4 ] || fail "not a text watermark on every page"
# An 8 x 1 1-bit bitmap: four black pixels, four white.
printf 'BMB\000\000\000\000\000\000\000>\000\000\000(\000\000\000\010\000\000\000\001\000\000\000\001\000\001\000\000\000\000\000\004\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\377\377\377\000\017\000\000\000' \
  > "$dir/mark.bmp"
"$krtprint" --demo --road nt40 --set watermark-bitmap="$dir/mark.bmp" -o "$dir/wmb.prn"
"$krtdecode" "$dir/wmb.prn" > "$dir/wmb.txt" || fail "the bitmap watermark job does not decode"
[ "$(grep -c '^[0-9a-f]*  wfE   3;136$' "$dir/wmb.txt")" -ge 4 ] || fail "not a bitmap watermark on every page"
[ "$(grep -c '  scrI  ' "$dir/wmb.txt")" -ge 4 ] || fail "no scaled image of the bitmap on every page"

# The job went to the port of the printer made for it.
printf 'rect 100 100 500 500 fill=50\n' > "$dir/box.txt"
"$krtprint" --road nt40 --set graphics-mode=raster "$dir/box.txt" 2> "$dir/port.txt"
grep -q '^krtprint: the job went to port dir:.* of "ZARVO KRT-4100 Advanced (NT4)": .*\.prn$' "$dir/port.txt" ||
  fail "not on the NT 4.0 printer: $(cat "$dir/port.txt")"
job=$(sed -n 's/^krtprint: the job went to port dir:.*: \(.*\.prn\)$/\1/p' "$dir/port.txt")
[ -s "$job" ] || fail "no job file at the port: $(cat "$dir/port.txt")"
! grep -q 'begin ' "$job" || fail "a record for the driver module reached the port"

# The job's settings reach the NT 4.0 devmode: copies, resolution,
# compression and two pages a sheet (in raster mode, where every page is
# images).
"$krtprint" --demo --road nt40 --set graphics-mode=raster --set copies=3 --set resolution=300 --set compression=off \
  --set layout=2 -o "$dir/set.prn"
"$krtdecode" "$dir/set.prn" > "$dir/set.txt"
grep -q '^[0-9a-f]*  drE   2;300;300$' "$dir/set.txt" || fail "not at 300 dpi"
[ "$(grep -c '^page [12]: .* 0 compressed, copies 3$' "$dir/set.txt")" = 2 ] || fail "not 2 sheets, uncompressed, 3 copies"
[ "$(grep -c '^  origins: [0-9]*;[0-9]* [0-9]*;[0-9]*$' "$dir/set.txt")" = 2 ] || fail "not two pages a sheet"
# In vector mode with Fineshade the demonstration's gray picture goes out
# as a gray-scale image the printer screens itself; without it the engine
# halftones the picture into 1-bit images. Both jobs read back whole.
for fs in on off; do
  "$krtprint" --demo --road nt40 --set graphics-mode=vector --set fineshade=$fs -o "$dir/fs-$fs.prn" 2> "$dir/fs-$fs.err"
  [ ! -s "$dir/fs-$fs.err" ] || fail "fineshade=$fs said: $(cat "$dir/fs-$fs.err")"
  "$krtdecode" "$dir/fs-$fs.prn" > "$dir/fs-$fs.txt" || fail "the fineshade=$fs job does not decode"
  grep -q '^4 page(s)$' "$dir/fs-$fs.txt" || fail "fineshade=$fs: not four pages"
done
grep -q '^[0-9a-f]*  scrI  1;1;1;0;' "$dir/fs-on.txt" || fail "no gray-scale image with Fineshade"
grep -q '^[0-9a-f]*  csE   1$' "$dir/fs-on.txt" || fail "not in the gray colour space with Fineshade"
! grep -q '  scrI  ' "$dir/fs-off.txt" || fail "a gray-scale image without Fineshade"
[ "$(grep -c '  brI  ' "$dir/fs-off.txt")" -gt "$(grep -c '  brI  ' "$dir/fs-on.txt")" ] ||
  fail "without Fineshade the picture is not halftoned into more 1-bit images"
exit 0
