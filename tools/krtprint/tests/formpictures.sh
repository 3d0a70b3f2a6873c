#!/bin/sh
# Pictures over an overlay form printed under the page, in vector and in
# raster mode: each page of the NT 4.0 road reads back as rendr351's same
# page, pixel for pixel, whatever logic codes the form's own commands leave
# in the printer: a form made from a page of text and a black area, one
# made on the nt40 road from a page with a picture, and one whose commands
# end by giving pictures a logic code of their own. Each page draws its
# pictures, text and raster strips under its own codes.
# usage: formpictures.sh WORKDIR DRIVERDIR KRTPRINT KRTDECODE
set -eu
. "$(dirname "$0")/formstate.sh"
krtprint=$3 krtdecode=$4
forms_state "$1" "$2"
forms_row 2 plain PLAIN.GVX
forms_row 3 picture PICTURE.GVX
forms_row 4 coded CODED.GVX

printf 'rect 100 400 1800 1400 fill=100\ntext 100 2600 10 "Form footer" font="Courier SWC"\n' > "$dir/plain.txt"
printf 'rect 100 400 1800 1400 fill=100\nimage 100 1500 600 2000 logo\n' > "$dir/picture.txt"
"$krtprint" --set graphics-mode=vector --set overlay=create-file:2 -o "$dir/made.prn" "$dir/plain.txt"
"$krtprint" --road nt40 --set overlay=create-file:3 -o "$dir/made.prn" "$dir/picture.txt"
"$krtprint" --set graphics-mode=vector --set overlay=create-file:4 -o "$dir/made.prn" "$dir/plain.txt"
printf '\0353;136wfE' >> "$forms/CODED.GVX"  # pictures laid on as SRCAND lays them

# Page 2 begins with a picture right after the form, where page 1 ended
# with one.
cat > "$dir/doc.txt" <<'DOC'
text 100 100 14 "Pictures over the form" font="Courier SWC"
image 200 500 900 1200 photo
image 1000 500 1700 1200 logo
page
image 200 500 900 1200 gradient
text 100 1300 14 "Text after the pictures" font="Courier SWC"
image 1000 500 1700 1200 checker
DOC
for mode in vector raster; do
  for n in 2 3 4; do
    for road in rendr351 nt40; do
      "$krtprint" --road $road --set graphics-mode=$mode --set overlay=print:$n -o "$dir/$road.prn" "$dir/doc.txt"
      rm -rf "$dir/$road"
      "$krtdecode" --png "$dir/$road" "$dir/$road.prn" > "$dir/$road.txt" ||
        fail "$mode, form $n: the $road job does not decode"
    done
    grep -q '^form 0: .*executed 2 time(s)$' "$dir/nt40.txt" || fail "$mode, form $n: not under both nt40 pages"
    for p in 1 2; do
      [ -s "$dir/rendr351/page-$p.png" ] || fail "$mode, form $n: no page $p from rendr351"
      cmp -s "$dir/rendr351/page-$p.png" "$dir/nt40/page-$p.png" ||
        fail "$mode, form $n: page $p with pictures over the form differs from rendr351's"
    done
  done
done
