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

# A form file that is no form is refused before the job on both NT roads,
# named with why, within seconds (a pipe is not waited on): a link, a pipe,
# bytes that are no page-language commands, more commands than a page holds.
forms_row 4 link LINK.GVX
forms_row 5 pipe PIPE.GVX
forms_row 6 junk JUNK.GVX
forms_row 7 huge HUGE.GVX
ln -s LETTER.GVX "$forms/LINK.GVX"
mkfifo "$forms/PIPE.GVX"
printf 'PK\003\004no form at all' > "$forms/JUNK.GVX"
cp "$forms/LETTER.GVX" "$forms/HUGE.GVX"
truncate -s 1G "$forms/HUGE.GVX"
for road in rendr351 nt40; do
  for bad in "4:LINK.GVX, is a symbolic link" "5:PIPE.GVX, is a named pipe" \
             "6:JUNK.GVX, holds no page-language commands (they begin with byte 0x50, not GS)" \
             "7:HUGE.GVX, holds 1073741824 bytes of commands, more than a page holds (at most 120489600)"; do
    n=${bad%%:*}
    rm -f "$dir/bad.prn"
    if timeout 60 "$krtprint" --demo --road $road --set overlay=print:$n -o "$dir/bad.prn" 2> "$dir/bad.txt"; then
      fail "$road: form $n taken"
    fi
    [ "$(cat "$dir/bad.txt")" = "krtprint: overlay: the file of form $n, $forms/${bad#*:}" ] ||
      fail "$road: form $n: $(cat "$dir/bad.txt")"
    [ ! -e "$dir/bad.prn" ] || fail "$road: a job was written for form $n"
  done
done

# rendr351 creates a form only as a regular file of its own: a link where
# the service names the file is refused before the job, not left uncreated
# unsaid.
rm -f "$forms/MADE.GVX"
ln -s "$dir/elsewhere" "$forms/MADE.GVX"
if "$krtprint" --demo --set overlay=create-file:2 -o "$dir/create.prn" 2> "$dir/create.txt"; then fail "created through a link"; fi
[ "$(cat "$dir/create.txt")" = "krtprint: overlay: the file to create form 2 into, $forms/MADE.GVX, is a symbolic link" ] ||
  fail "no reason for refusing to create through a link: $(cat "$dir/create.txt")"
[ ! -e "$dir/elsewhere" ] || fail "a form was created through a link"

# A forms index the service cannot read is named with why, not taken for
# one without the form.
cp "$forms/forms.idx" "$dir/forms.idx"
for bad in "fifo:is a named pipe" "link:is a symbolic link" "folder:is a folder" \
           "large:too large for its kind (more than 1048576 bytes)" "garbage:damaged (no line of it is a form of the index)"; do
  how=${bad%%:*}
  rm -rf "$forms/forms.idx"
  case $how in
    fifo) mkfifo "$forms/forms.idx" ;;
    link) ln -s "$dir/forms.idx" "$forms/forms.idx" ;;
    folder) mkdir "$forms/forms.idx" ;;
    large) head -c 2097152 /dev/zero | tr '\0' '\n' > "$forms/forms.idx" && cat "$dir/forms.idx" >> "$forms/forms.idx" ;;
    garbage) head -c 3000 /dev/zero | tr '\0' 'Z' > "$forms/forms.idx" ;;
  esac
  if timeout 60 "$krtprint" --demo --set overlay=print:1 -o "$dir/index.prn" 2> "$dir/index.txt"; then fail "$how index: form 1 taken"; fi
  grep -qxF "krtprint: $forms/forms.idx: ${bad#*:}; the forms service leaves it as it is and holds no form" "$dir/index.txt" ||
    fail "$how index not named: $(cat "$dir/index.txt")"
done
rm -rf "$forms/forms.idx"
exit 0
