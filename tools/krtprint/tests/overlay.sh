#!/bin/sh
# krtprint's overlay settings through the forms service: a form printed on
# every page of the demonstration document, a page created into a form file
# and printed back, a page created into the printer, and a bad value.
# usage: overlay.sh WORKDIR DRIVERDIR KRTPRINT KRTDECODE
set -eu
. "$(dirname "$0")/formstate.sh"
krtprint=$3 krtdecode=$4
forms_state "$1" "$2"
forms_row 2 made MADE.GVX

"$krtprint" --demo --set overlay=print:1 -o "$dir/print.prn"
"$krtdecode" "$dir/print.prn" > "$dir/print.txt"
grep -q '^form 0: defined at [0-9a-f]*, 3 command(s), executed 4 time(s)$' "$dir/print.txt" || fail "form not executed on every page"
[ "$(grep -c '1 form(s) executed' "$dir/print.txt")" = 4 ] || fail "a page without its form"

"$krtprint" --demo --set overlay=create-file:2 -o "$dir/create.prn"
[ -s "$forms/MADE.GVX" ] || fail "no form file created"
[ ! -s "$dir/create.prn" ] || fail "a form created into its file reached the printer"
"$krtprint" --demo --set overlay=print:2 -o "$dir/back.prn"
"$krtdecode" "$dir/back.prn" > "$dir/back.txt"
grep -q '^form 0: .*executed 4 time(s)$' "$dir/back.txt" || fail "created form not printed back"

"$krtprint" --demo --set overlay=create-printer -o "$dir/printer.prn"
"$krtdecode" "$dir/printer.prn" > "$dir/printer.txt"
grep -q '^1 page(s)$' "$dir/printer.txt" || fail "a form created into the printer holds more than its page"

if "$krtprint" --demo --set overlay=print:x -o "$dir/bad.prn" 2> "$dir/bad.txt"; then fail "a bad overlay value printed"; fi
grep -q 'bad value "print:x" for overlay' "$dir/bad.txt" || fail "no message for a bad overlay value"

# A form the service does not hold, or no service: refused before the job,
# not printed without its form or created into nowhere.
for how in print create-file; do
  if "$krtprint" --demo --set overlay=$how:9 -o "$dir/none.prn" 2> "$dir/none.txt"; then fail "$how: form 9 that is none was taken"; fi
  grep -q 'overlay: the forms service holds no form 9$' "$dir/none.txt" || fail "$how: no message for form 9: $(cat "$dir/none.txt")"
done
mkdir -p "$dir/nodrivers"
for f in "$2"/*; do [ "${f##*/}" = libformsvc.so ] || ln -s "$f" "$dir/nodrivers/"; done
if KRT_DRIVER_DIR="$dir/nodrivers" "$krtprint" --demo --set overlay=print:1 -o "$dir/none.prn" 2> "$dir/none.txt"; then
  fail "a form printed without the service"
fi
grep -q 'overlay: the forms service cannot be loaded' "$dir/none.txt" || fail "no message without the service: $(cat "$dir/none.txt")"
if [ -e "$dir/none.prn" ]; then fail "a job was written for a form that is none"; fi
