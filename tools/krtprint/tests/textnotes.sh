#!/bin/sh
# Text a road prints otherwise than the document asks is said once a job:
# a character the printer's font standing in for a TrueType font has no
# code for prints as "." (raster mode prints it), one the TrueType face
# lacks too likewise, a face's missing glyph as its empty box, a character
# a printer font asked for by name lacks as its default character, and
# barcode text printed as plain glyphs, with why: a size the print layout
# brings below the face's least, raster mode, the Windows 95 road (which
# draws every glyph as the engine does, boxes included), each barcode
# string named once with its face, its text and why, a string its
# symbology refuses too, and a face that is not there with the face used.
# Only characters that land on the page and inside the clip are counted.
# Font substitution off prints Greek, which no printer face has codes for,
# as glyphs. The drawing stays as it was: the "." and "?" in the printer's
# font, the box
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
# A string longer than the engine hands out in one batch of glyphs, its
# last character still on the page.
printf 'text 100 100 4 "%s\344\270\255" font="DejaVu Sans"\n' "$(printf '%0300d' 0 | tr 0 i)" > "$dir/longbox.txt"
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
jan='krtprint: barcode text "490123456789" in "ZARVO JAN-13" printed as plain glyphs, not as a barcode: '
small351="${jan}its size on the page, 40.2 pt, is below the 59.9 pt from which its face prints as a barcode"
small40="${jan}its size on the page, 41.4 pt, is below the 59.9 pt from which its face prints as a barcode"
raster="${jan}raster graphics mode draws every font as glyphs; vector graphics mode prints it as a barcode (--set graphics-mode=vector)"
win95="${jan}the Windows 95 road draws every font as glyphs; the NT roads print it as a barcode in vector graphics mode"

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
printf 'clip 50 50 200 400 220 50 1500 400\ntext 100 100 12 "\342\202\25445.00 \342\202\254" font="Times New Roman"\n' > "$dir/clipped.txt"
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

# A label: each refused barcode string is named once, with its face, its
# text (cut to 20 characters) and why, whatever the reason of the one
# before: sizes below the face's least and outside a face's range, a
# character outside the symbology's set, a length it does not take, start
# and stop letters inside the string; the same string again is not named
# again. A string the next continues into a barcode is named by neither.
{
  printf 'text 100 100 40 "490123456789" font="ZARVO JAN-13"\n'
  printf 'text 100 500 24 "A1234B" font="ZARVO Code128"\n'
  printf 'text 100 800 60 "49012345678X" font="ZARVO JAN-13"\n'
  printf 'text 100 1300 60 "4901234567894" font="ZARVO JAN-13"\n'
  printf 'text 100 1800 40 "A12B34B" font="ZARVO NW-7"\n'
  printf 'text 100 2300 24 "1234567890123456789012345" font="ZARVO J-Postal Code"\n'
  printf 'text 100 2600 40 "490123456789" font="ZARVO JAN-13"\n'
} > "$dir/label.txt"
bar() { printf 'krtprint: barcode text "%s" in "ZARVO %s" printed as plain glyphs, not as a barcode: %s' "$1" "$2" "$3"; }
below() { echo "its size on the page, $1 pt, is below the $2 pt from which its face prints as a barcode"; }
x='krtprint: 1 character(s) printed as empty boxes (their font has no glyph for them): "X"'
label="$x
$(bar 490123456789 JAN-13 "$(below 40.0 59.9)")
$(bar A1234B Code128 "$(below 24.0 25.9)")
$(bar 49012345678X JAN-13 '"X" is not one of the characters its face encodes')
$(bar 4901234567894 JAN-13 'its face takes 12 digits, to which it adds the check digit, not 13')
$(bar A12B34B NW-7 'its face takes the letters A to D only as its start and stop, at its ends')
$(bar 12345678901234567890... 'J-Postal Code' 'its size on the page, 24.0 pt, is outside the 7.9 pt to 11.5 pt its face prints as a barcode at')"
# Drawn as glyphs by the engine, every string is named once for the mode or
# the road.
glyphs() {
  for t in 490123456789:JAN-13 A1234B:Code128 49012345678X:JAN-13 4901234567894:JAN-13 A12B34B:NW-7 \
           12345678901234567890...:'J-Postal Code'; do
    echo
    bar "${t%%:*}" "${t#*:}" "$1"
  done
}
for road in rendr351 nt40; do
  case_ $road-label label.txt "$label" --road $road --set graphics-mode=vector
  case_ $road-label-raster label.txt "$x$(glyphs "$(echo "$raster" | sed 's/.*not as a barcode: //')")" \
    --road $road --set graphics-mode=raster
done
case_ win95-label label.txt "$x$(glyphs "$(echo "$win95" | sed 's/.*not as a barcode: //')")" --road win95
# Seven digits and five more where the next would stand make one JAN-13;
# farther on, each string is refused for its length.
printf 'text 100 1300 60 "4901234" font="ZARVO JAN-13"\ntext 273.6 1300 60 "56789" font="ZARVO JAN-13"\n' > "$dir/typed.txt"
printf 'text 100 1300 60 "4901234" font="ZARVO JAN-13"\ntext 290 1300 60 "56789" font="ZARVO JAN-13"\n' > "$dir/apart.txt"
apart="$(bar 4901234 JAN-13 'its face takes 12 digits, to which it adds the check digit, not 7')
$(bar 56789 JAN-13 'its face takes 12 digits, to which it adds the check digit, not 5')"
for road in rendr351 nt40; do
  case_ $road-typed typed.txt "" --road $road --set graphics-mode=vector
  case_ $road-apart apart.txt "$apart" --road $road --set graphics-mode=vector
done

# Text outside the clip or off the page prints nowhere and is not counted:
# of a clip's inside and outside, only the characters inside are said, on
# every road and in either mode.
{
  printf 'clip 100 100 600 400\n'
  printf 'text 1000 200 24 "\342\202\254\342\202\254\342\202\254 abc" font="Times New Roman"\n'
  printf 'text 1000 300 12 "\344\270\255\344\270\255" font="DejaVu Sans"\n'
  printf 'text 150 200 12 "\344\270\255" font="DejaVu Sans"\n'
  printf 'text 150 300 12 "\342\202\254" font="Times New Roman"\n'
  printf 'page\ntext 150 300 12 "\344\270\255" font="DejaVu Sans"\n'
} > "$dir/outside.txt"
twoboxes='krtprint: 2 character(s) printed as empty boxes (their font has no glyph for them): "中"'
onedot='krtprint: 1 character(s) printed as "." (the printer'"'"'s font standing in for their TrueType font has no code for them): "€"; raster graphics mode prints them (--set graphics-mode=raster), and so does their TrueType font downloaded as glyphs (--set font-substitution=off)'
for road in rendr351 nt40; do
  case_ $road-outside outside.txt "$onedot
$twoboxes" --road $road --set graphics-mode=vector
  case_ $road-outside-raster outside.txt "$twoboxes" --road $road --set graphics-mode=raster
done
case_ win95-outside outside.txt "$twoboxes" --road win95
# A line of 301 boxes running off the page: each road counts those on it,
# as raster mode does.
printf 'text 100 100 4 "%s" font="DejaVu Sans"\n' "$(i=0; while [ $i -lt 301 ]; do printf '\344\270\255'; i=$((i + 1)); done)" > "$dir/offpage.txt"
"$krtprint" --set graphics-mode=raster -o "$dir/offpage.prn" "$dir/offpage.txt" 2> "$dir/offpage.err" || fail "offpage: did not print"
offpage=$(cat "$dir/offpage.err")
case "$offpage" in
  *" 301 character(s)"* | "") fail "raster mode counted \"$offpage\"" ;;
esac
for road in rendr351 nt40; do case_ $road-offpage offpage.txt "$offpage" --road $road --set graphics-mode=vector; done
case_ nt40-offpage-raster offpage.txt "$offpage" --road nt40 --set graphics-mode=raster
case_ win95-offpage offpage.txt "$offpage" --road win95
# Under a clip of two rectangles two of eight boxes fall into the gap
# between them and print nowhere, but in rendr351's vector mode, which
# clips text to the rectangles' bounds.
printf 'clip 50 50 200 400 250 50 1500 400\ntext 100 100 12 "%s" font="DejaVu Sans"\n' \
  "$(i=0; while [ $i -lt 8 ]; do printf '\344\270\255'; i=$((i + 1)); done)" > "$dir/gap.txt"
boxes() { echo "krtprint: $1 character(s) printed as empty boxes (their font has no glyph for them): \"中\""; }
case_ rendr351-gap gap.txt "$(boxes 8)" --set graphics-mode=vector
case_ rendr351-gap-raster gap.txt "$(boxes 6)" --set graphics-mode=raster
case_ nt40-gap gap.txt "$(boxes 6)" --road nt40 --set graphics-mode=vector
case_ nt40-gap-raster gap.txt "$(boxes 6)" --road nt40 --set graphics-mode=raster
case_ win95-gap gap.txt "$(boxes 6)" --road win95
