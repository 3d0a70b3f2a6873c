#!/bin/sh
# What a settings record asks for that the driver cannot have and leaves
# out without a word: a watermark bitmap that cannot be read, an overlay
# form the forms service does not hold, a form whose file is gone. krtprint
# prints the job as the driver makes it and says what was left out; the job
# reads back whole (no form run that was never defined). Asked for on the
# command line, the gone form's file is refused before the job. On the NT
# 4.0 road a form file that is no form's fails the job instead.
# usage: leftout.sh WORKDIR DRIVERDIR KRTPRINT KRTDECODE KRTSETUP
set -eu
. "$(dirname "$0")/formstate.sh"
krtprint=$3 krtdecode=$4 krtsetup=$5
forms_state "$1" "$2"
forms_row 3 gone GONE.GVX
forms_row 4 junk JUNK.GVX
printf 'PK\003\004no form at all' > "$forms/JUNK.GVX"
printf 'rect 100 100 500 500 fill=50\n' > "$dir/box.txt"

# The document dialog's own record, then fields of it rewritten.
printf 'click 1\n' > "$dir/ok.txt"
"$krtsetup" --lang en -o "$dir/base.dm" "$dir/ok.txt" > /dev/null || fail "krtsetup wrote no record"
# put FILE OFFSET OCTAL-ESCAPED-BYTES
put() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
record() {  # record NAME: a copy of the base record to rewrite
  cp "$dir/base.dm" "$dir/$1.dm"
  echo "$dir/$1.dm"
}
# A bitmap watermark (kind 0, half a page side) of a file that is not there;
# and the same record with the watermark off.
for name in mark nomark; do
  f=$(record $name)
  put "$f" 974 '\000\000'
  put "$f" 978 "$dir/none.bmp\\000"
  put "$f" 1252 '\062\000'
done
put "$dir/mark.dm" 960 '\001\000\000\000'
# Overlay on (472), printing (944 kind 1, 946 file kind 0) form 9 or 3 (940).
for n in 9:011 3:003 4:004; do
  f=$(record form${n%:*})
  put "$f" 472 '\001\000\000\000'
  put "$f" 940 "\\${n#*:}\\000\\000\\000"
  put "$f" 944 '\001\000\000\000'
done

"$krtprint" --devmode "$dir/nomark.dm" -o "$dir/nomark.prn" "$dir/box.txt" 2> "$dir/nomark.err"
[ ! -s "$dir/nomark.err" ] || fail "without a watermark krtprint said: $(cat "$dir/nomark.err")"
"$krtprint" --devmode "$dir/mark.dm" -o "$dir/mark.prn" "$dir/box.txt" 2> "$dir/mark.err" ||
  fail "the record with an unreadable watermark did not print: $(cat "$dir/mark.err")"
[ "$(cat "$dir/mark.err")" = "krtprint: the watermark bitmap \"$dir/none.bmp\" cannot be read (No such file or directory); printing without the watermark" ] ||
  fail "not said that the watermark is left out: $(cat "$dir/mark.err")"
cmp -s "$dir/mark.prn" "$dir/nomark.prn" || fail "the job left without its watermark is not the driver's own"
# The same on the NT 4.0 road, from setup40's own record: the switch (640),
# a bitmap (644 kind 0) read from the record's path (928).
"$krtsetup" --nt40 --lang en -o "$dir/base40.dm" "$dir/ok.txt" > /dev/null || fail "krtsetup --nt40 wrote no record"
for name in mark40 nomark40; do
  cp "$dir/base40.dm" "$dir/$name.dm"
  put "$dir/$name.dm" 644 '\000\000'
  put "$dir/$name.dm" 928 "$dir/none.bmp\\000"
done
put "$dir/mark40.dm" 640 '\000\001'
"$krtprint" --road nt40 --devmode "$dir/nomark40.dm" -o "$dir/nomark40.prn" "$dir/box.txt" 2> "$dir/nomark40.err"
[ ! -s "$dir/nomark40.err" ] || fail "nt40 without a watermark krtprint said: $(cat "$dir/nomark40.err")"
"$krtprint" --road nt40 --devmode "$dir/mark40.dm" -o "$dir/mark40.prn" "$dir/box.txt" 2> "$dir/mark40.err" ||
  fail "nt40: the record with an unreadable watermark did not print: $(cat "$dir/mark40.err")"
[ "$(cat "$dir/mark40.err")" = "$(cat "$dir/mark.err")" ] || fail "nt40: not said that the watermark is left out: $(cat "$dir/mark40.err")"
cmp -s "$dir/mark40.prn" "$dir/nomark40.prn" || fail "nt40: the job left without its watermark is not the driver's own"

"$krtprint" --devmode "$dir/form9.dm" -o "$dir/form9.prn" "$dir/box.txt" 2> "$dir/form9.err" ||
  fail "the record with form 9 did not print: $(cat "$dir/form9.err")"
[ "$(cat "$dir/form9.err")" = "krtprint: the settings record's overlay: the forms service holds no form 9; printing without it" ] ||
  fail "not said that form 9 is left out: $(cat "$dir/form9.err")"
"$krtdecode" "$dir/form9.prn" > "$dir/form9.txt" || fail "the job without form 9 does not decode"
! grep -q 'form(s) executed' "$dir/form9.txt" || fail "a form printed for form 9"

"$krtprint" --devmode "$dir/form3.dm" -o "$dir/form3.prn" "$dir/box.txt" 2> "$dir/form3.err" ||
  fail "the record with form 3 did not print: $(cat "$dir/form3.err")"
[ "$(cat "$dir/form3.err")" = "krtprint: the settings record's overlay: the file of form 3, $forms/GONE.GVX, cannot be read: No such file or directory; printing without it" ] ||
  fail "not said that form 3 is left out: $(cat "$dir/form3.err")"
"$krtdecode" "$dir/form3.prn" > "$dir/form3.txt" || fail "the job without form 3's file does not decode: $(tail -1 "$dir/form3.txt")"
! grep -q '  smM ' "$dir/form3.txt" || fail "a form run that was never defined"
grep -q '^1 page(s)$' "$dir/form3.txt" || fail "the page is lost"

# A form file whose bytes are no page-language commands: the driver leaves
# the form out rather than copy it into the job.
"$krtprint" --devmode "$dir/form4.dm" -o "$dir/form4.prn" "$dir/box.txt" 2> "$dir/form4.err" ||
  fail "the record with form 4 did not print: $(cat "$dir/form4.err")"
[ "$(cat "$dir/form4.err")" = "krtprint: the settings record's overlay: the file of form 4, $forms/JUNK.GVX, holds no page-language commands (they begin with byte 0x50, not GS); printing without it" ] ||
  fail "not said that form 4 is left out: $(cat "$dir/form4.err")"
! grep -q 'no form at all' "$dir/form4.prn" || fail "form 4's bytes were copied into the job"
"$krtdecode" "$dir/form4.prn" > "$dir/form4.txt" || fail "the job without form 4 does not decode: $(tail -1 "$dir/form4.txt")"
grep -q '^1 page(s)$' "$dir/form4.txt" || fail "the page is lost"

# The NT 4.0 settings name the form by its file: a file that is no form's
# fails the job in the driver module at once (a pipe is not waited on),
# naming the file and why, and nothing of the job is delivered; the form
# that is one prints from the same record.
cp "$forms/LETTER.GVX" "$forms/HUGE.GVX"
truncate -s 1G "$forms/HUGE.GVX"
mkfifo "$forms/PIPE.GVX"
for bad in "LETTER.GVX:" "JUNK.GVX:holds no page-language commands (they begin with byte 0x50, not GS)" \
           "HUGE.GVX:holds 1073741824 bytes of commands, more than a page holds (at most 120489600)" \
           "PIPE.GVX:is a named pipe"; do
  file=${bad%%:*} why=${bad#*:}
  # Overlay on (352), printing (360 kind 1) the file (366), no macro (632).
  cp "$dir/base40.dm" "$dir/form40.dm"
  put "$dir/form40.dm" 352 '\001\000\000\000'
  put "$dir/form40.dm" 360 '\001\000'
  put "$dir/form40.dm" 366 "$forms/$file\\000"
  put "$dir/form40.dm" 632 '\377\377'
  rm -f "$dir/form40.prn"
  rc=0
  timeout 20 "$krtprint" --road nt40 --devmode "$dir/form40.dm" -o "$dir/form40.prn" "$dir/box.txt" 2> "$dir/form40.err" || rc=$?
  if [ -z "$why" ]; then
    [ $rc = 0 ] || fail "nt40: the record with $file did not print: $(cat "$dir/form40.err")"
    "$krtdecode" "$dir/form40.prn" | grep -q '^form 0: .*executed 1 time(s)$' || fail "nt40: $file not printed"
    continue
  fi
  [ $rc = 1 ] || fail "nt40: the record with $file: exit $rc, not a failed job (124: it hangs): $(cat "$dir/form40.err")"
  grep -qF "overlay form $forms/$file: $why" "$dir/form40.err" || fail "nt40: $file: no reason: $(cat "$dir/form40.err")"
  [ ! -e "$dir/form40.prn" ] || fail "nt40: a job was delivered with $file"
done

if "$krtprint" --set overlay=print:3 -o "$dir/asked.prn" "$dir/box.txt" 2> "$dir/asked.err"; then
  fail "form 3 without its file was taken"
fi
[ "$(cat "$dir/asked.err")" = "krtprint: overlay: the file of form 3, $forms/GONE.GVX, cannot be read: No such file or directory" ] ||
  fail "no reason for refusing form 3: $(cat "$dir/asked.err")"
[ ! -e "$dir/asked.prn" ] || fail "a job was written for form 3"
# The form that is there still prints from a record.
f=$(record form1)
put "$f" 472 '\001\000\000\000'
put "$f" 940 '\001\000\000\000'
put "$f" 944 '\001\000\000\000'
"$krtprint" --devmode "$f" -o "$dir/form1.prn" "$dir/box.txt" 2> "$dir/form1.err"
[ ! -s "$dir/form1.err" ] || fail "form 1 said: $(cat "$dir/form1.err")"
"$krtdecode" "$dir/form1.prn" | grep -q '^form 0: .*executed 1 time(s)$' || fail "form 1 not printed"
exit 0
