#!/bin/sh
# Overlay forms made the documented way on each NT road, on a fresh state
# folder: --forms lists none; a form printed that is not there is refused
# with how forms are made; create-file with no number makes a new form
# from a letterhead, named after it, which --forms lists and a letter
# prints over (the job defines the form file's bytes as its macro and runs
# it on the page); a second form of that name is refused, naming the one
# there; a form made for A5 across is listed so; a damaged index is named;
# a form registered whose page was not made is not claimed made.
# usage: newform.sh WORKDIR DRIVERDIR KRTPRINT KRTDECODE
set -eu
[ $# -ge 4 ] || { echo "usage: newform.sh WORKDIR DRIVERDIR KRTPRINT KRTDECODE (ctest passes them)" >&2; exit 2; }
. "$(dirname "$0")/formstate.sh"
krtprint=$3 krtdecode=$4
rm -rf "$1"
mkdir -p "$1"
printf 'text 100 100 24 "Zarvo Letters Ltd" bold\nline 100 180 2000 180 pen=3\n' > "$1/letterhead.txt"
printf 'text 100 400 12 "Dear reader,"\n' > "$1/letter.txt"
printf 'text 100 100 12 "Memo"\n' > "$1/memo.txt"
tab=$(printf '\t')

for road in rendr351 nt40; do
  dir=$1/$road
  mkdir -p "$dir"
  export KRT_ROOT="$dir/state" KRT_DRIVER_DIR="$2"
  forms=$KRT_ROOT/formsvc

  "$krtprint" --forms > "$dir/list.txt" 2> "$dir/list.err" || fail "$road: --forms on a fresh state folder failed"
  [ ! -s "$dir/list.txt" ] && [ ! -s "$dir/list.err" ] || fail "$road: --forms on a fresh state folder said something"

  if "$krtprint" --road $road --set overlay=print:1 -o "$dir/none.prn" "$1/letter.txt" 2> "$dir/none.err"; then
    fail "$road: form 1 that is none was taken"
  fi
  grep -q 'overlay: the forms service holds no form 1$' "$dir/none.err" || fail "$road: form 1 not named: $(cat "$dir/none.err")"
  grep -q 'with --set overlay=create-file; krtprint --forms lists the forms there are$' "$dir/none.err" ||
    fail "$road: no way to make a form named: $(cat "$dir/none.err")"

  "$krtprint" --road $road --set overlay=create-file -o "$dir/head.prn" "$1/letterhead.txt" 2> "$dir/head.err" ||
    fail "$road: no form made: $(cat "$dir/head.err")"
  [ "$(grep -c . "$dir/head.err")" = 1 ] &&
    grep -q 'made form 1 "letterhead" from the document.s first page (print over it with --set overlay=print:1)$' "$dir/head.err" ||
    fail "$road: the form made not named in one line: $(cat "$dir/head.err")"
  [ -s "$forms/FORM0001.GVX" ] || fail "$road: no form file made"
  [ ! -s "$dir/head.prn" ] || fail "$road: the form's page reached the printer"

  "$krtprint" --forms > "$dir/list.txt" || fail "$road: --forms failed"
  [ "$(cat "$dir/list.txt")" = "1${tab}letterhead${tab}A4 210 x 297 mm${tab}portrait${tab}file" ] ||
    fail "$road: form not listed: $(cat "$dir/list.txt")"

  "$krtprint" --road $road --set overlay=print:1 -o "$dir/letter.prn" "$1/letter.txt"
  "$krtdecode" "$dir/letter.prn" > "$dir/letter.txt"
  grep -q '^form 0: defined at [0-9a-f]*, [0-9]* command(s), executed 1 time(s)$' "$dir/letter.txt" &&
    grep -q ' 1 form(s) executed' "$dir/letter.txt" || fail "$road: the letter does not run the form"
  # The macro holds the form file's bytes, from just after GS "0bmM".
  at=$(awk '$2 == "bmM" { print $1; exit }' "$dir/letter.txt")
  size=$(wc -c < "$forms/FORM0001.GVX")
  tail -c +$((0x$at + 6)) "$dir/letter.prn" | head -c "$size" | cmp -s - "$forms/FORM0001.GVX" ||
    fail "$road: the letter's form is not the letterhead's"

  if "$krtprint" --road $road --set overlay=create-file -o "$dir/again.prn" "$1/letterhead.txt" 2> "$dir/again.err"; then
    fail "$road: a second form of one name was made"
  fi
  grep -q 'overlay: a form named "letterhead" is there already, form 1: print over it with --set overlay=print:1, or make it anew from this page with --set overlay=create-file:1$' "$dir/again.err" ||
    fail "$road: the form there not named: $(cat "$dir/again.err")"

  "$krtprint" --road $road --set overlay=create-file --set paper=A5 --set orientation=landscape -o "$dir/memo.prn" "$1/memo.txt" 2> "$dir/memo.err" ||
    fail "$road: no memo form: $(cat "$dir/memo.err")"
  "$krtprint" --forms > "$dir/list.txt"
  [ "$(sed -n 2p "$dir/list.txt")" = "2${tab}memo${tab}A5 148 x 210 mm${tab}landscape${tab}file" ] ||
    fail "$road: memo form not listed: $(cat "$dir/list.txt")"

  # An index the service cannot read lists nothing as if there were none.
  mv "$forms/forms.idx" "$dir/forms.idx"
  ln -s "$dir/forms.idx" "$forms/forms.idx"
  if "$krtprint" --forms > "$dir/list.txt" 2> "$dir/list.err"; then fail "$road: a linked index listed"; fi
  grep -qF "$forms/forms.idx: is a symbolic link" "$dir/list.err" || fail "$road: linked index not named: $(cat "$dir/list.err")"
  [ ! -s "$dir/list.txt" ] || fail "$road: forms listed from a linked index"
done

# A form registered whose page then cannot be made (rendr351 makes it only
# as a file of its own, not through a link where the service names it) is
# said so, with how to make it, not claimed made.
dir=$1/unmade
mkdir -p "$dir/state/formsvc"
export KRT_ROOT="$dir/state"
ln -s "$dir/elsewhere" "$KRT_ROOT/formsvc/FORM0001.GVX"
if "$krtprint" --set overlay=create-file -o "$dir/head.prn" "$1/letterhead.txt" 2> "$dir/head.err"; then
  fail "a form made through a link"
fi
grep -q 'form 1 "letterhead" is registered, but its page was not made: make it with --set overlay=create-file:1$' "$dir/head.err" &&
  ! grep -q 'made form' "$dir/head.err" || fail "an unmade form not said so: $(cat "$dir/head.err")"
[ ! -e "$dir/elsewhere" ] || fail "a form was made through a link"
exit 0
