#!/bin/sh
# Text a road prints otherwise than the document asks is said once a job:
# a character the printer's font standing in for a TrueType font has no
# code for prints as "." (raster mode prints it), one the TrueType face
# lacks too likewise, a face's missing glyph as its empty box, a character
# a printer font asked for by name lacks as its default character, and
# barcode text printed as plain glyphs, with why: a size the print layout
# brings below the face's least, raster mode, the Windows 95 road (which
# draws every glyph as the engine does, boxes included), and a face that
# is not there with the face used. Font substitution off prints Greek,
# which no printer face has codes for, as glyphs. The
# drawing stays as it was: the "." and "?" in the printer's font, the box
# and the barcode's characters as glyph cells.
# usage: textnotes.sh WORKDIR DRIVERDIR KRTPRINT KRTDECODE
set -eu
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
export KRT_ROOT="$dir/state" KRT_DRIVER_DIR="$2" KRT_IPC_PREFIX="textnotes$$"
krtprint=$3 krtdecode=$4
fail() { echo "textnotes.sh: $*" >&2; exit 1; }

printf 'text 100 100 12 "\342\202\25445.00 \342\202\254" font="Times New Roman"\n' > "$dir/euro.txt"
printf 'text 100 100 12 "\344\270\255\346\226\207\344\270\255" font="Times New Roman"\n' > "$dir/cjk.txt"
printf 'text 100 100 12 "x\344\270\255" font="DejaVu Sans"\n' > "$dir/box.txt"
# A string longer than the engine hands out in one batch of glyphs.
printf 'text 100 100 4 "%s\344\270\255" font="DejaVu Sans"\n' "$(printf '%0300d' 0)" > "$dir/longbox.txt"
printf 'text 100 100 12 "\342\202\254 1" font="Dutch801 SWM"\n' > "$dir/named.txt"
# Greek, which no printer face has codes for, in a face of the substitution
# table.
printf 'text 100 100 12 "\316\244\316\271\316\274\316\256 42" font="Times New Roman"\n' > "$dir/greek.txt"
# The demonstration's JAN-13 line, at the face's least size and above.
printf 'text 100 300 60 "490123456789" font="ZARVO JAN-13"\ntext 100 1300 100 "490123456789" font="ZARVO JAN-13"\n' > "$dir/bar.txt"

ways='; raster graphics mode prints them (--set graphics-mode=raster), and so does their TrueType font downloaded as glyphs (--set font-substitution=off)'
dot='krtprint: 2 character(s) printed as "." (the printer'"'"'s font standing in for their TrueType font has no code for them): "€"'$ways
greek='krtprint: 4 character(s) printed as "." (the printer'"'"'s font standing in for their TrueType font has no code for them): "Τ", "ι", "μ", "ή"'$ways
cjk='krtprint: 3 character(s) printed as "." (the printer'"'"'s font standing in for their TrueType font has no code for them, and the TrueType font no glyph): "中", "文"'
boxes='krtprint: 3 character(s) printed as empty boxes (their font has no glyph for them): "中", "文"'
box='krtprint: 1 character(s) printed as empty boxes (their font has no glyph for them): "中"'
named='krtprint: 1 character(s) printed as the printer font'"'"'s default character (the printer'"'"'s font has no code for them): "€"; raster graphics mode prints them (--set graphics-mode=raster)'
small351='krtprint: barcode text printed as plain glyphs, not as barcodes: their size on the page, 40.2 pt, is below the 59.9 pt from which their face prints as a barcode'
small40='krtprint: barcode text printed as plain glyphs, not as barcodes: their size on the page, 41.4 pt, is below the 59.9 pt from which their face prints as a barcode'
raster='krtprint: barcode text printed as plain glyphs, not as barcodes: raster graphics mode draws every font as glyphs; vector graphics mode prints them as barcodes (--set graphics-mode=vector)'
win95='krtprint: barcode text printed as plain glyphs, not as barcodes: the Windows 95 road draws every font as glyphs; the NT roads print them as barcodes in vector graphics mode'

# case NAME DOCUMENT EXPECTED-STDERR KRTPRINT-OPTION...: prints, checks
# stderr whole, and leaves the listing in $dir/NAME.txt.
case_() {
  name=$1 doc=$2 want=$3
  shift 3
  "$krtprint" "$@" -o "$dir/$name.prn" "$dir/$doc" 2> "$dir/$name.err" || fail "$name: did not print: $(cat "$dir/$name.err")"
  [ "$(cat "$dir/$name.err")" = "$want" ] || fail "$name: said \"$(cat "$dir/$name.err")\", not \"$want\""
  "$krtdecode" "$dir/$name.prn" > "$dir/$name.txt" || fail "$name: the job does not decode"
}
# The characters the printer's font sets, in order.
chars() { sed -n 's/^[0-9a-f]*  text  font [0-9]*, .*: "\(.*\)"$/\1/p' "$dir/$1.txt" | tr -d '\n'; }
# The glyph cells a page draws.
cells() { sed -n 's/.*glyph cells [0-9]* downloaded, [0-9]* deleted, \([0-9]*\) drawn.*/\1/p' "$dir/$1.txt"; }

for road in rendr351 nt40; do
  case_ $road-euro euro.txt "$dot" --road $road --set graphics-mode=vector
  [ "$(chars $road-euro)" = ".45.00 ." ] || fail "$road: the euro text printed as \"$(chars $road-euro)\""
  case_ $road-euro-raster euro.txt "" --road $road --set graphics-mode=raster
  case_ $road-cjk cjk.txt "$cjk" --road $road --set graphics-mode=vector
  [ "$(chars $road-cjk)" = "..." ] || fail "$road: the CJK text printed as \"$(chars $road-cjk)\""
  case_ $road-cjk-raster cjk.txt "$boxes" --road $road --set graphics-mode=raster
  case_ $road-box box.txt "$box" --road $road --set graphics-mode=vector
  [ "$(cells $road-box)" = 2 ] || fail "$road: the boxed text drew $(cells $road-box) glyph cells"
  case_ $road-named named.txt "$named" --road $road --set graphics-mode=vector
  [ "$(chars $road-named)" = "? 1" ] || fail "$road: the named face's text printed as \"$(chars $road-named)\""
  case_ $road-bar bar.txt "" --road $road --set graphics-mode=vector
  case_ $road-bar-raster bar.txt "$raster" --road $road --set graphics-mode=raster
  # Font substitution (the default) prints Greek as "."; off, its TrueType
  # face is downloaded as glyphs, drawn as the engine draws them in raster
  # mode.
  case_ $road-greek greek.txt "$greek" --road $road --set graphics-mode=vector
  [ "$(chars $road-greek)" = ".... 42" ] || fail "$road: the Greek text printed as \"$(chars $road-greek)\""
  case_ $road-greek-on greek.txt "$greek" --road $road --set graphics-mode=vector --set font-substitution=on
  case_ $road-greek-off greek.txt "" --road $road --set graphics-mode=vector --set font-substitution=off
  [ -z "$(chars $road-greek-off)" ] || fail "$road: font substitution off still set \"$(chars $road-greek-off)\""
  [ "$(cells $road-greek-off)" = 7 ] || fail "$road: the Greek text drew $(cells $road-greek-off) glyph cells"
  case_ $road-greek-raster greek.txt "" --road $road --set graphics-mode=raster
  for mode in off raster; do
    "$krtdecode" --png "$dir/$road-greek-$mode.png" "$dir/$road-greek-$mode.prn" > /dev/null ||
      fail "$road: the Greek page ($mode) does not draw"
  done
  cmp -s "$dir/$road-greek-off.png/page-1.png" "$dir/$road-greek-raster.png/page-1.png" ||
    fail "$road: the Greek glyphs downloaded differ from the raster page"
done
# Under a clip of two rectangles rendr40 sends the string once for each;
# its characters printed as "." are still said once.
printf 'clip 50 50 200 400 250 50 1500 400\ntext 100 100 12 "\342\202\25445.00 \342\202\254" font="Times New Roman"\n' > "$dir/clipped.txt"
case_ nt40-clipped clipped.txt "$dot" --road nt40
[ "$(chars nt40-clipped)" = ".45.00 ..45.00 ." ] || fail "nt40: the clipped text printed as \"$(chars nt40-clipped)\""
# Two pages a sheet bring the first barcode below its face's least size:
# its twelve characters print as glyph cells, the second still as bars.
case_ rendr351-bar-2up bar.txt "$small351" --set graphics-mode=vector --set layout=2
case_ nt40-bar-2up bar.txt "$small40" --road nt40 --set layout=2
for road in rendr351 nt40; do
  [ "$(cells $road-bar-2up)" -eq $(($(cells $road-bar) / 2 + 12)) ] ||
    fail "$road: two up the barcodes drew $(cells $road-bar-2up) glyph cells, one up $(cells $road-bar)"
done
# A face that is not there is said once a job, with the face the text
# printed in, on every road; a face that is there, or a printer face, is not.
printf 'text 100 100 12 "Invoice" font="Frobnitz Sans"\ntext 100 300 12 "Total" font="Frobnitz Sans" bold\ntext 100 500 12 "x" font="Times New Roman"\ntext 100 700 12 "y" font="Courier SWC"\n' > "$dir/noface.txt"
noface='krtprint: text in "Frobnitz Sans" printed in "DejaVu Sans": no font of that name is on this machine, in the state folder'"'"'s fonts/ folder or in the printer'
for road in rendr351 nt40; do
  for mode in vector raster; do
    case_ $road-noface-$mode noface.txt "$noface" --road $road --set graphics-mode=$mode
  done
done
case_ win95-noface noface.txt "$noface" --road win95
[ "$(cells rendr351-noface-vector)" = 12 ] || fail "rendr351: the stand-in face's text drew $(cells rendr351-noface-vector) glyph cells"
case_ win95-bar bar.txt "$win95" --road win95
case_ win95-euro euro.txt "" --road win95
case_ win95-cjk cjk.txt "$boxes" --road win95
case_ win95-box box.txt "$box" --road win95
case_ win95-longbox longbox.txt "$box" --road win95
case_ rendr351-longbox longbox.txt "$box" --set graphics-mode=vector
