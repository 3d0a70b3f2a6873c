#!/bin/sh
# The NT 4.0 road through the printer's user-mode driver module against
# rendr351: an eight-page document printed as a booklet in vector mode with
# the glyph cache on, over an overlay form first created from a page on
# the same road, reads back as the same sheets, in the same order, with the
# same pages on their sides, the same fonts selected for the same strings
# and the form executed on every page. The pages change fonts so that a
# page moved after another must select its font again. A two-up job's
# half-filled last sheet gets its form feed from the module.
# usage: nt40module.sh WORKDIR DRIVERDIR KRTPRINT KRTDECODE
set -eu
. "$(dirname "$0")/formstate.sh"
krtprint=$3 krtdecode=$4
forms_state "$1" "$2"
forms_row 2 made40 MADE40.GVX
forms_row 3 made351 MADE351.GVX

cat > "$dir/form.txt" <<'DOC'
rect 50 50 1900 2700 pen=5
text 100 2600 10 "Form footer in Courier SWC" font="Courier SWC"
DOC
cat > "$dir/book.txt" <<'DOC'
text 100 100 14 "Page one in Courier SWC" font="Courier SWC"
text 100 300 14 "DejaVu Serif glyphs one" font="DejaVu Serif"
page
text 100 100 14 "Page two in Courier SWC" font="Courier SWC"
text 100 300 14 "DejaVu Serif glyphs two" font="DejaVu Serif"
page
text 100 100 14 "Page three in Swiss721 SWM" font="Swiss721 SWM"
page
text 100 100 14 "Page four in Dutch801 SWM" font="Dutch801 SWM"
text 100 300 14 "DejaVu Serif glyphs four" font="DejaVu Serif"
page
text 100 100 14 "Page five in Dutch801 SWM" font="Dutch801 SWM"
page
text 100 100 14 "Page six in Dutch801 SWM" font="Dutch801 SWM"
text 100 300 14 "DejaVu Serif glyphs six" font="DejaVu Serif"
page
text 100 100 14 "Page seven in Courier SWC" font="Courier SWC"
page
text 100 100 14 "Page eight in Courier SWC" font="Courier SWC"
DOC

# What a job's sheets hold, in order, without the positions the two
# drivers' own n-up geometry gives: each page's cell (at the margin or
# moved), font selections, device-font strings, glyph cells drawn, forms
# defined and executed, and each sheet's end.
sheets() {
  awk '$2 == "loE" { split($3, o, ";"); print (o[1] == 100 ? "cell at the margin" : "cell moved") }
       $2 == "ssF" { print "select " $3 }
       $2 == "dbI" { print "glyph cell drawn" }
       $2 == "bmM" { print "form defined" }
       $2 == "smM" { print "form executed" }
       $2 == "bytes" && $3 == "0c" { print "sheet end" }
       $2 == "text" { s = $0; sub(/.*: /, "", s); f = $0; sub(/.*text  font /, "", f); sub(/,.*/, "", f); print "font " f " " s }' "$1"
}

# The form is created on each road (the page, not printed), then printed
# under the booklet on that road.
"$krtprint" --road nt40 --set overlay=create-file:2 -o "$dir/create40.prn" "$dir/form.txt"
"$krtprint" --set graphics-mode=vector --set overlay=create-file:3 -o "$dir/create351.prn" "$dir/form.txt"
for f in MADE40.GVX MADE351.GVX; do [ -s "$forms/$f" ] || fail "no form file $f created"; done
[ ! -s "$dir/create40.prn" ] || fail "a form created into its file on the nt40 road reached the printer"
! grep -q 'begin ' "$forms/MADE40.GVX" || fail "a record for the driver module is in the created form"

"$krtprint" --road nt40 --set booklet=2 --set cache=on --set overlay=print:2 -o "$dir/nt40.prn" "$dir/book.txt"
"$krtprint" --set graphics-mode=vector --set booklet=2 --set overlay=print:3 -o "$dir/nt351.prn" "$dir/book.txt"
! grep -q 'begin ' "$dir/nt40.prn" || fail "a record for the driver module reached the booklet job"
"$krtdecode" "$dir/nt40.prn" > "$dir/nt40.txt" || fail "the nt40 booklet does not decode"
"$krtdecode" "$dir/nt351.prn" > "$dir/nt351.txt" || fail "the rendr351 booklet does not decode"
grep -q '^4 page(s)$' "$dir/nt40.txt" || fail "the nt40 booklet is not four sheet sides"
grep -q '^[0-9a-f]*  db{I  ' "$dir/nt40.txt" || fail "no glyph downloaded into a cell on the nt40 road"
[ "$(grep -c '2 form(s) executed' "$dir/nt40.txt")" = 4 ] || fail "a page of the nt40 booklet without its form"
sheets "$dir/nt40.txt" > "$dir/nt40.sheets"
sheets "$dir/nt351.txt" > "$dir/nt351.sheets"
diff "$dir/nt351.sheets" "$dir/nt40.sheets" > "$dir/sheets.diff" ||
  fail "the nt40 booklet's sheets are not rendr351's: $(head -20 "$dir/sheets.diff")"

# Two pages a sheet, three pages: the module ejects the half-filled last
# sheet, with the job's copies, where the driver's own stream leaves it to
# the printer's job end.
printf 'rect 100 100 500 500 fill=100\npage\nrect 100 600 500 900 fill=100\npage\nrect 100 1000 500 1300 fill=100\n' > "$dir/three.txt"
"$krtprint" --road nt40 --set layout=2 --set copies=2 -o "$dir/two.prn" "$dir/three.txt"
"$krtdecode" "$dir/two.prn" > "$dir/two.txt" || fail "the two-up job does not decode"
[ "$(grep -c '^page [12]: .*copies 2, [0-9]* vector drawing(s)$' "$dir/two.txt")" = 2 ] ||
  fail "not two sheets of two copies, each with its form feed: $(grep '^page' "$dir/two.txt")"
"$krtprint" --road nt40 --driver-stream --set layout=2 --set copies=2 -o "$dir/tworaw.prn" "$dir/three.txt"
"$krtdecode" --driver-stream "$dir/tworaw.prn" | grep -q "^page 2: .*ejected at the job's end$" ||
  fail "the driver's own stream ejects the half-filled sheet itself"

# Printed text that reads "begin " is the printer's text, not a record for
# the module, wherever the driver's flushes cut it: a page of Courier SWC
# lines of "begin begin ...", after a first line one to six characters
# long, so that one of the six jobs has a spooler write that starts with
# "begin ". Each prints and reads back with rendr351's strings.
i=1
while [ $i -le 6 ]; do
  first=$(printf '%*s' $i '' | tr ' ' x)
  {
    echo "text 100 50 6 \"$first\" font=\"Courier SWC\""
    y=100
    while [ $y -lt 2800 ]; do
      echo "text 100 $y 6 \"begin begin begin begin begin begin begin begin begin begin begin begin\" font=\"Courier SWC\""
      y=$((y + 27))
    done
  } > "$dir/begin.txt"
  "$krtprint" --road nt40 -o "$dir/begin40.prn" "$dir/begin.txt" 2> "$dir/begin.err" ||
    fail "text reading \"begin \" after \"$first\" fails the nt40 job: $(cat "$dir/begin.err")"
  "$krtprint" --set graphics-mode=vector -o "$dir/begin351.prn" "$dir/begin.txt"
  "$krtdecode" "$dir/begin40.prn" | sed -n 's/^[0-9a-f]*  text  //p' > "$dir/begin40.txt"
  "$krtdecode" "$dir/begin351.prn" | sed -n 's/^[0-9a-f]*  text  //p' > "$dir/begin351.txt"
  [ "$(wc -l < "$dir/begin351.txt")" -gt 100 ] || fail "rendr351 printed no lines of \"begin \""
  cmp -s "$dir/begin351.txt" "$dir/begin40.txt" ||
    fail "the nt40 job's text after \"$first\" is not rendr351's: $(diff "$dir/begin351.txt" "$dir/begin40.txt" | head -5)"
  i=$((i + 1))
done

# A form whose text is in a large device face, under pages of small
# device-face text: every page reads back as rendr351's same page, the
# page's own text in its own size after the form, not the form's.
forms_row 5 big40 BIG40.GVX
forms_row 6 big351 BIG351.GVX
printf 'text 100 2500 40 "FORM IN A LARGE FACE" font="Courier SWC"\n' > "$dir/bigform.txt"
"$krtprint" --road nt40 --set overlay=create-file:5 -o "$dir/big40.prn" "$dir/bigform.txt"
"$krtprint" --set graphics-mode=vector --set overlay=create-file:6 -o "$dir/big351.prn" "$dir/bigform.txt"
printf 'text 100 100 10 "Page one in a small face" font="Courier SWC"\npage
text 100 100 10 "Page two in a small face" font="Courier SWC"\npage
text 100 100 10 "Page three in a small face" font="Courier SWC"\n' > "$dir/small.txt"
"$krtprint" --road nt40 --set overlay=print:5 -o "$dir/small40.prn" "$dir/small.txt"
"$krtprint" --set graphics-mode=vector --set overlay=print:6 -o "$dir/small351.prn" "$dir/small.txt"
rm -rf "$dir/small40" "$dir/small351"
"$krtdecode" --png "$dir/small40" "$dir/small40.prn" > /dev/null || fail "the nt40 job under the large form does not decode"
"$krtdecode" --png "$dir/small351" "$dir/small351.prn" > /dev/null
for n in 1 2 3; do
  cmp -s "$dir/small40/page-$n.png" "$dir/small351/page-$n.png" ||
    fail "page $n under a form in a large face differs from rendr351's"
done

# An eject the module adds carries the job's copies, as rendr351's sheets
# do: one page on a two-up sheet, and a one-page booklet, copies 3.
printf 'rect 100 100 500 500 fill=100\n' > "$dir/one.txt"
for how in layout=2 booklet=2; do
  "$krtprint" --road nt40 --set $how --set copies=3 -o "$dir/one40.prn" "$dir/one.txt"
  "$krtprint" --set graphics-mode=vector --set $how --set copies=3 -o "$dir/one351.prn" "$dir/one.txt"
  "$krtdecode" "$dir/one40.prn" > "$dir/one40.txt" || fail "$how: the nt40 job of one page does not decode"
  "$krtdecode" "$dir/one351.prn" > "$dir/one351.txt"
  grep -q '^page 1: .*copies 3' "$dir/one351.txt" || fail "$how: rendr351's sheet is not three copies"
  grep -q '^page 1: .*copies 3' "$dir/one40.txt" ||
    fail "$how: the sheet the module ejects is not three copies: $(grep '^page' "$dir/one40.txt")"
done

# A form created into the printer is the job's first page: the printer
# receives that page as a whole job, as rendr351 sends it, and not the
# pages after it (which rendr40 ends with a job end each).
"$krtprint" --road nt40 --set overlay=create-printer -o "$dir/intoprinter40.prn" "$dir/book.txt"
"$krtprint" --set graphics-mode=vector --set overlay=create-printer -o "$dir/intoprinter351.prn" "$dir/book.txt"
rm -rf "$dir/into40" "$dir/into351"
"$krtdecode" --png "$dir/into40" "$dir/intoprinter40.prn" > "$dir/into40.txt" ||
  fail "the nt40 job creating a form into the printer is no whole job: $(tail -1 "$dir/into40.txt")"
"$krtdecode" --png "$dir/into351" "$dir/intoprinter351.prn" > /dev/null
grep -q '^1 page(s)$' "$dir/into40.txt" || fail "the nt40 form created into the printer is not one page"
cmp -s "$dir/into40/page-1.png" "$dir/into351/page-1.png" ||
  fail "the nt40 form page created into the printer is not rendr351's"

# A form the service does not hold is refused before the job on this road
# too, not printed without its form or created into nowhere.
for how in print create-file; do
  if "$krtprint" --demo --road nt40 --set overlay=$how:9 -o "$dir/none.prn" 2> "$dir/none.txt"; then
    fail "$how: form 9 that is none was taken"
  fi
  grep -q 'overlay: the forms service holds no form 9$' "$dir/none.txt" || fail "$how: no message for form 9: $(cat "$dir/none.txt")"
done
[ ! -e "$dir/none.prn" ] || fail "a job was written for a form that is none"

exit 0
