#!/bin/sh
# krtsetup then krtprint --devmode: a script choosing A5, landscape and
# three copies in the document dialog gives a settings record; the job
# printed with it asks for A5, turns the page and prints three copies. The
# printer dialog sends a panel job to the port; a watermark chosen in the
# option dialog prints with the job, and so does a form chosen in its
# overlay dialog. A record that is not one is refused; a probe lists a
# dialog's controls. setup40's document sheet gives an NT 4.0 record that
# the nt40 road prints with.
# usage: endtoend.sh WORKDIR LIBDIR KRTSETUP KRTPRINT KRTDECODE
set -u
work="$1"; lib="$2"; krtsetup="$3"; krtprint="$4"; krtdecode="$5"
rm -rf "$work"; mkdir -p "$work"
export KRT_ROOT="$work/state" KRT_DRIVER_DIR="$lib"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
cat > "$work/a5.txt" <<'STEPS'
# A5, landscape, three copies
pick 10603 "A5 148 x 210 mm"
click 10611
type 10613 "3"
click 1
STEPS
"$krtsetup" --lang en -o "$work/dm.bin" "$work/a5.txt" > "$work/setup.txt" || fail "krtsetup failed: $(cat "$work/setup.txt")"
grep -q "^result: 1 (OK)$" "$work/setup.txt" || fail "no OK result: $(cat "$work/setup.txt")"
[ "$(wc -c < "$work/dm.bin")" -eq 1316 ] || fail "the record is not 1316 bytes"
"$krtprint" --demo --devmode "$work/dm.bin" -o "$work/job.prn" || fail "krtprint failed"
"$krtdecode" "$work/job.prn" > "$work/job.txt" || fail "the job does not decode"
grep -q " PS=A5 " "$work/job.txt" || fail "no A5 in the job-control line"
grep -q "poE   1$" "$work/job.txt" || fail "the page is not turned"
grep -q "^page 1: 4760x3296 pixels.*copies 3$" "$work/job.txt" || fail "page 1 is not A5 landscape in 3 copies: $(grep '^page' "$work/job.txt")"

# A message box met is printed with the answer given; a bad copy count.
printf 'type 10613 "0"\nclick 1\nanswer ok\nclick 2\n' > "$work/bad.txt"
"$krtsetup" --lang en "$work/bad.txt" > "$work/bad.out" || fail "krtsetup failed on Cancel"
grep -q "^message: WARNING!: Invalid number of copies. -> ok$" "$work/bad.out" || fail "no copies message: $(cat "$work/bad.out")"
grep -q "^result: 2 (Cancel)$" "$work/bad.out" || fail "no Cancel result"

# Print layout and watermark turned on in the option dialog: the Windows 95
# road prints without them and says that the record's settings were left
# out, one page to a sheet.
printf 'click 10614\nclick 10811\nclick 10813\nclick 1\nclick 1\n' > "$work/layout.txt"
"$krtsetup" --lang en -o "$work/layout.bin" "$work/layout.txt" > "$work/layout.out" || fail "krtsetup failed on the option dialog"
printf 'rect 100 100 500 500 fill=100\npage\nrect 100 600 500 900 fill=100\n' > "$work/two.txt"
"$krtprint" --road win95 --devmode "$work/layout.bin" -o "$work/layout.prn" "$work/two.txt" 2> "$work/layout.err" ||
  fail "the Windows 95 road failed on the record: $(cat "$work/layout.err")"
for what in "print layout" watermark; do
  grep -qxF "krtprint: the settings record's $what does not apply to the Windows 95 road; printing without it" "$work/layout.err" ||
    fail "the record's $what is not named as left out: $(cat "$work/layout.err")"
done
"$krtdecode" "$work/layout.prn" | grep -q '^2 page(s)$' || fail "the Windows 95 road did not print one page to a sheet"

# The printer dialog: A4 in the current source, a time-out of 120 seconds
# sent with "Execute" from the printer-setting dialog; the panel job reaches
# the printer's port (its folder) and decodes as job-control lines; OK
# stores the settings.
printf 'pick 10105 "A4 210 x 297 mm"\nclick 10106\npick 10555 "120 sec"\nclick 10571\nclick 1\nclick 1\n' > "$work/panel.txt"
"$krtsetup" --printer-dialog --lang en -o "$work/printer.bin" "$work/panel.txt" > "$work/panel.out" || fail "krtsetup failed on the printer dialog"
grep -q "^result: 1 (done)$" "$work/panel.out" || fail "the printer dialog did not end: $(cat "$work/panel.out")"
grep -q "^dialog: Printer Setting$" "$work/panel.out" || fail "no printer-setting dialog: $(cat "$work/panel.out")"
[ "$(wc -c < "$work/printer.bin")" -eq 1316 ] || fail "the printer's settings were not stored"
set -- "$KRT_ROOT"/output/job*.prn
[ $# -eq 1 ] && [ -f "$1" ] || fail "not one panel job at the port: $*"
"$krtdecode" "$1" > "$work/panel.dec" || fail "the panel job does not decode"
grep -q "@VKT DE ST=EN MS=A4 CM=120 AK=SH BI=NI PF=SD EC=OFF SG=AUTO TE=OFF AC=OFF AE=OFF$" "$work/panel.dec" ||
  fail "no panel line: $(cat "$work/panel.dec")"
grep -q "@VKT PR EXEC$" "$work/panel.dec" || fail "no execute line"

# Every dialog and sheet cancelled, with -o: it reads as cancelled and is no
# failure, whether the entry point hands back a record or not. (setup351's
# printer dialog takes Cancel once its current source has a paper, which
# the printer dialog above stored; before, it asks for one.)
printf 'click 2\n' > "$work/cancel.txt"
for how in --document --advanced --printer-dialog "--nt40 --document" "--nt40 --advanced" "--nt40 --printer-dialog"; do
  rm -f "$work/cancel.bin"
  # shellcheck disable=SC2086
  "$krtsetup" $how --lang en -o "$work/cancel.bin" "$work/cancel.txt" > "$work/cancel.out" 2> "$work/cancel.err"; rc=$?
  [ $rc -eq 0 ] || fail "$how cancelled: exit status $rc: $(cat "$work/cancel.err")"
  grep -q "^result: [0-9]* (Cancel)$" "$work/cancel.out" || fail "$how cancelled: $(tail -1 "$work/cancel.out")"
done

# Ended by SIGTERM or SIGINT while a panel job waits on the printer (one
# that reads the job and keeps the connection open), krtsetup leaves no
# spool file behind, also in a state folder whose path is longer than 255
# bytes.
cat > "$work/hold.py" <<'EOF'
import os, socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
s.settimeout(120)
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
c, _ = s.accept()
while c.recv(65536):
    pass
time.sleep(120)
EOF
long="$work/$(printf 'd%.0s' $(seq 250))/state"
KRT_ROOT="$long" "$krtsetup" --lang en "$work/cancel.txt" > /dev/null || fail "krtsetup failed in a long state folder"
ini="$long/printers/zarvo krt-4100 advanced/printer.ini"
for sig in TERM INT; do
  rm -f "$work/port"
  timeout 150 python3 "$work/hold.py" "$work/port" & l=$!
  n=600; while [ ! -s "$work/port" ] && [ $n -gt 0 ]; do n=$((n-1)); sleep 0.05; done
  sed -i "s|^port=.*|port=socket:127.0.0.1:$(cat "$work/port")|" "$ini"
  # A background job of a script starts with SIGINT ignored, which krtsetup
  # keeps; the interrupt case starts it with the signal's default.
  KRT_ROOT="$long" env --default-signal=INT "$krtsetup" --printer-dialog --lang en "$work/panel.txt" > "$work/held.out" 2>&1 & k=$!
  n=600; while ! ls "$long/spool" 2>/dev/null | grep -q '\.spl$' && [ $n -gt 0 ]; do n=$((n-1)); sleep 0.05; done
  [ $n -gt 0 ] || fail "SIG$sig: no panel job seen in the spool folder"
  kill -$sig $k; wait $k; rc=$?
  [ $rc -ne 0 ] || fail "SIG$sig: exit status 0"
  kill $l 2>/dev/null; wait $l 2>/dev/null
  [ -z "$(ls "$long/spool")" ] || fail "SIG$sig: left in the spool folder: $(ls "$long/spool")"
done

# With A4 loaded in the MP Tray, a job naming Manual Feed is fed from the
# tray that holds its paper, or, for a paper no tray holds, the first tray
# loaded: the job asks the printer for that tray, and krtprint says so.
printf 'rect 100 100 500 500 fill=100\n' > "$work/box.txt"
for road in rendr351 win95; do
  for paper in A4 A5; do
    case $paper in
      A4) said="source=3: the ZARVO KRT-4100 Advanced feeds A4 210 x 297 mm from the tray loaded with it; printing from source=1 (MP Tray)" ;;
      A5) said="source=3: no tray of the ZARVO KRT-4100 Advanced is loaded with A5 148 x 210 mm; printing from source=1 (MP Tray), loaded with A4 210 x 297 mm" ;;
    esac
    "$krtprint" --road $road --set source=3 --set paper=$paper -o "$work/fed.prn" "$work/box.txt" 2> "$work/fed.err" ||
      fail "$road $paper: krtprint failed: $(cat "$work/fed.err")"
    grep -qxF "krtprint: $said" "$work/fed.err" || fail "$road $paper: the tray fed from is not named: $(cat "$work/fed.err")"
    "$krtdecode" "$work/fed.prn" | grep -q "@VKT SET .* PU=1 PS=$paper " || fail "$road $paper: not fed from the MP Tray"
  done
done

# A user-defined size of 2100 x 2970 (0.1 mm) typed in the document
# dialog's size dialog: the job's page set-up asks for a custom paper of
# that size in device pixels (600 dpi, the model default).
printf 'pick 10603 "User Defined Size..."\nclick 10700\ntype 10704 "2100"\ntype 10705 "2970"\nclick 1\nclick 1\n' > "$work/user.txt"
"$krtsetup" --lang en -o "$work/user.bin" "$work/user.txt" > "$work/user.out" || fail "krtsetup failed on the user size"
grep -q "^result: 1 (OK)$" "$work/user.out" || fail "no OK for the user size: $(cat "$work/user.out")"
"$krtprint" --demo --devmode "$work/user.bin" -o "$work/user.prn" || fail "krtprint failed on the user size"
"$krtdecode" "$work/user.prn" > "$work/user.dec" || fail "the user-size job does not decode"
grep -q "psE   -1;4961;7016$" "$work/user.dec" || fail "no custom paper of 4961 x 7016 pixels: $(grep psE "$work/user.dec")"

# The watermark chosen in the option dialog's watermark dialog: "Draft" at
# 45 degrees; the job prints its letters at that angle.
printf 'click 10813\nclick 10814\npick 11802 "Draft"\npick 11822 "45"\nclick 1\nclick 1\n' > "$work/mark.txt"
"$krtsetup" --advanced --lang en -o "$work/mark.bin" "$work/mark.txt" > "$work/mark.out" || fail "krtsetup failed on the watermark"
grep -q "^dialog: Watermark Setting$" "$work/mark.out" || fail "no watermark dialog: $(cat "$work/mark.out")"
grep -q "^result: 1 (OK)$" "$work/mark.out" || fail "no OK for the watermark: $(cat "$work/mark.out")"
"$krtprint" --demo --devmode "$work/mark.bin" -o "$work/mark.prn" || fail "krtprint failed on the watermark"
"$krtdecode" "$work/mark.prn" > "$work/mark.dec" || fail "the watermark job does not decode"
for letter in D r a f t; do
  grep -q "text .* 45 degrees, at [0-9]*,[0-9]*: \"$letter\"$" "$work/mark.dec" || fail "no watermark letter $letter: $(grep text "$work/mark.dec" | head -3)"
done

# A tag store damaged under the watermark dialog: the dialog does without
# its entries, and krtsetup says once which file it left as it is.
store="$KRT_ROOT/tagstore/marklist.DAT"
cp "$store" "$work/store.keep"
head -c 10 "$work/store.keep" > "$store"
"$krtsetup" --advanced --lang en "$work/mark.txt" > "$work/damaged.out" 2> "$work/damaged.err"
said="krtsetup: $store: damaged (not a tag store file of this version); the tag store leaves it as it is and does without its entries"
[ "$(grep -cxF "$said" "$work/damaged.err")" = 1 ] || fail "the damaged tag store is not named once: $(cat "$work/damaged.err")"
head -c 10 "$work/store.keep" | cmp -s - "$store" || fail "the damaged tag store was written over"
cp "$work/store.keep" "$store"

# Two forms registered with the forms service (any page); the second,
# chosen in the option dialog's overlay dialog to print (the dialog shows
# the first for a handle of no form): the job defines it once and executes
# it on every page.
forms="$KRT_ROOT/formsvc"
mkdir -p "$forms"
printf '1\tF\t0\t0\t0\t0\t0\tFactura\tFACTURA.GVX\n2\tF\t0\t0\t0\t0\t0\tMembrete\tMEMBRETE.GVX\n' > "$forms/forms.idx"
printf '\035100X\035100Y\0351;8;1;0bi{I\377' > "$forms/MEMBRETE.GVX"
printf 'click 10817\nclick 10818\npick 11401 "Membrete"\nclick 11402\nclick 1\nclick 1\n' > "$work/form.txt"
"$krtsetup" --advanced --lang en -o "$work/form.bin" "$work/form.txt" > "$work/form.out" || fail "krtsetup failed on the overlay"
grep -q "^dialog: Overlay" "$work/form.out" || fail "no overlay dialog: $(cat "$work/form.out")"
grep -q "^result: 1 (OK)$" "$work/form.out" || fail "no OK for the overlay: $(cat "$work/form.out")"
"$krtprint" --demo --devmode "$work/form.bin" -o "$work/form.prn" || fail "krtprint failed on the overlay"
"$krtdecode" "$work/form.prn" > "$work/form.dec" || fail "the overlay job does not decode"
pages=$(sed -n 's/^\([0-9]*\) page(s)$/\1/p' "$work/form.dec")
[ -n "$pages" ] || fail "no page count: $(tail -3 "$work/form.dec")"
grep -q "^form 0: defined at [0-9a-f]*, 3 command(s), executed $pages time(s)$" "$work/form.dec" ||
  fail "the form is not executed on every page: $(grep '^form' "$work/form.dec")"
[ "$(grep -c '1 form(s) executed' "$work/form.dec")" = "$pages" ] || fail "a page without its form"
# The form's own commands, from its file, between its start and its end.
body=$(awk '/ bmM /{on=1; next} / emM/{on=0} on{sub(/^[0-9a-f]+ +/, ""); print}' "$work/form.dec" | tr -s ' ' | tr '\n' '|')
[ "$body" = "X 100|Y 100|bi{I 1;8;1;0 [1 data bytes]|" ] || fail "not the form file's commands in the form: $body"

# Not a settings record: refused with the reason.
head -c 100 "$work/dm.bin" > "$work/short.bin"
if "$krtprint" --demo --devmode "$work/short.bin" -o "$work/x.prn" 2> "$work/err"; then fail "a short record printed"; fi
grep -q "is not a settings record of 1316 bytes" "$work/err" || fail "no reason for a short record: $(cat "$work/err")"
if "$krtprint" --demo --devmode "$work/none.bin" -o "$work/x.prn" 2> "$work/err"; then fail "a missing record printed"; fi
grep -q "none.bin: No such file or directory" "$work/err" || fail "no reason for a missing record: $(cat "$work/err")"
if "$krtprint" --demo --printer "ZARVO KRT-T2200 Advanced" --devmode "$work/dm.bin" -o "$work/x.prn" 2> "$work/err"; then
  fail "another model's record printed"
fi
grep -q "holds the settings of another model" "$work/err" || fail "no reason for another model: $(cat "$work/err")"

# A script or a starting record that cannot be read is refused with the
# system's reason, as any input that cannot be read (exit status 1): never
# played as an empty script, never a crash.
"$krtsetup" --lang en "$work" > "$work/x.out" 2> "$work/err"; rc=$?
[ $rc -eq 1 ] || fail "a folder as the script: exit status $rc"
grep -q "$work: Is a directory" "$work/err" || fail "no reason for a folder as the script: $(cat "$work/err")"
for in in "$work" "$work/none.bin"; do
  "$krtsetup" --lang en --in "$in" "$work/a5.txt" > "$work/x.out" 2> "$work/err"; rc=$?
  [ $rc -eq 1 ] || fail "--in $in: exit status $rc"
  grep -q "krtsetup: $in: \(Is a directory\|No such file or directory\)$" "$work/err" ||
    fail "no reason for --in $in: $(cat "$work/err")"
done

# The record is not written over a write-protected file, nor into a folder.
echo keep > "$work/ro.bin"; chmod 444 "$work/ro.bin"
for out in "$work/ro.bin" "$work"; do
  if "$krtsetup" --lang en -o "$out" "$work/a5.txt" > "$work/x.out" 2> "$work/err"; then fail "-o $out: exit status 0"; fi
  grep -q "krtsetup: cannot write \"$out\": \(Permission denied\|Is a directory\)$" "$work/err" ||
    fail "no reason for -o $out: $(cat "$work/err")"
done
[ "$(cat "$work/ro.bin")" = keep ] || fail "a write-protected file was replaced"

# "probe controls" shows the dialog as the user sees it: the Spanish
# printer dialog's paper box begins with "Sin Papel".
printf 'probe controls\nclick 1\n' > "$work/look.txt"
"$krtsetup" --printer-dialog --lang es "$work/look.txt" > "$work/look.out" || fail "krtsetup failed on a probe"
grep -q '^controls of "ZARVO KRT Series Ajustes de Impresora: ' "$work/look.out" || fail "no controls: $(cat "$work/look.out")"
grep -q '^  10105 ComboBox "[^"]*" \[\*\?"Sin Papel", \*\?"A4 210 x 297 mm", ' "$work/look.out" ||
  fail "no paper box beginning with Sin Papel: $(grep 10105 "$work/look.out")"
grep -q '^  2 Button "Cancelar"$' "$work/look.out" || fail "no Cancel button: $(cat "$work/look.out")"

# setup40's document sheet: three copies from the MP tray on the Basic
# Settings page (its controls listed under the sheet); the NT 4.0 job
# printed with the record asks for that tray and prints three copies.
printf 'probe controls\ntype 10505 "3"\npick 10512 "MP Tray"\nclick 1\n' > "$work/nt40.txt"
"$krtsetup" --nt40 --lang en -o "$work/nt40.dm" "$work/nt40.txt" > "$work/nt40.out" || fail "krtsetup --nt40 failed: $(cat "$work/nt40.out")"
grep -q '^  0 #32770 "Basic Settings"$' "$work/nt40.out" || fail "no Basic Settings page: $(cat "$work/nt40.out")"
grep -q '^    10512 ComboBox "Auto Selection" \[' "$work/nt40.out" || fail "no paper source box: $(cat "$work/nt40.out")"
grep -q "^result: 1 (OK)$" "$work/nt40.out" || fail "no OK for the NT 4.0 sheet: $(cat "$work/nt40.out")"
"$krtprint" --demo --road nt40 --devmode "$work/nt40.dm" -o "$work/nt40.prn" || fail "krtprint failed on the NT 4.0 record"
"$krtdecode" "$work/nt40.prn" > "$work/nt40.dec" || fail "the NT 4.0 job does not decode"
grep -q " PU=1 " "$work/nt40.dec" || fail "not the MP tray: $(grep PU= "$work/nt40.dec")"
grep -q "^page 1: .*copies 3" "$work/nt40.dec" || fail "not three copies: $(grep '^page' "$work/nt40.dec")"
# krtsetup made that printer through the spooler, whose printer-initialise
# event registered the driver's user-mode module: the module took the
# driver's records out of the job.
! grep -q 'begin ' "$work/nt40.prn" || fail "a record for the driver module reached the NT 4.0 job"

# Each settings DLL opens only on a printer of its own driver: setup351's
# dialogs are refused on the NT 4.0 printer, naming the option that opens
# it, before any dialog and without a record.
rm -f "$work/wrong.dm"
"$krtsetup" --lang en --printer "ZARVO KRT-4100 Advanced (NT4)" -o "$work/wrong.dm" "$work/cancel.txt" > "$work/wrong.out" 2> "$work/wrong.err"; rc=$?
[ $rc -eq 2 ] || fail "setup351 on the NT 4.0 printer: exit status $rc"
grep -qxF 'krtsetup: "ZARVO KRT-4100 Advanced (NT4)" is not a ZARVO KRT printer with the NT 3.51 driver; it has the NT 4.0 driver, whose sheets krtsetup --nt40 opens' "$work/wrong.err" ||
  fail "setup351 on the NT 4.0 printer: $(cat "$work/wrong.err")"
grep -q "^dialog:" "$work/wrong.out" && fail "setup351 on the NT 4.0 printer: a dialog opened"
[ -e "$work/wrong.dm" ] && fail "setup351 on the NT 4.0 printer: a record was written"

# A record of one generation given to a road of the other is refused,
# naming the road that prints with it; nothing is printed.
rm -f "$work/other.prn"
for c in "rendr351|nt40.dm|the NT 4.0 driver, which --road nt40 prints with" \
         "win95|nt40.dm|the NT 4.0 driver, which --road nt40 prints with" \
         "nt40|dm.bin|the NT 3.51 driver, which the rendr351 and win95 roads print with"; do
  road=${c%%|*}; rest=${c#*|}; rec=${rest%%|*}; said=${rest#*|}
  "$krtprint" --demo --road $road --devmode "$work/$rec" -o "$work/other.prn" 2> "$work/other.err"; rc=$?
  [ $rc -eq 2 ] || fail "$road with $rec: exit status $rc"
  grep -qxF "krtprint: --devmode $work/$rec is a settings record of $said" "$work/other.err" ||
    fail "$road with $rec: $(cat "$work/other.err")"
done
# Either road refuses another model's record of its own generation.
for c in "rendr351|dm.bin" "nt40|nt40.dm"; do
  road=${c%%|*}; rec=${c#*|}
  "$krtprint" --demo --road $road --printer "ZARVO KRT-T2200 Advanced" --devmode "$work/$rec" -o "$work/other.prn" \
    2> "$work/other.err"; rc=$?
  [ $rc -eq 2 ] || fail "$road with another model's $rec: exit status $rc"
  grep -qxF "krtprint: --devmode $work/$rec holds the settings of another model" "$work/other.err" ||
    fail "$road with another model's $rec: $(cat "$work/other.err")"
done
[ -e "$work/other.prn" ] && fail "a job was printed with a record of the other driver or model"

# A starting record is taken as the caller's: the A5 record's three copies
# show in the dialog. One the dialogs cannot take is refused, named, before
# any dialog opens: a record of the other generation, and one of neither.
printf 'probe controls\nclick 2\n' > "$work/look351.txt"
"$krtsetup" --lang en --in "$work/dm.bin" "$work/look351.txt" > "$work/in.out" 2> "$work/in.err" ||
  fail "--in dm.bin: $(cat "$work/in.err")"
grep -q '^  10613 Edit "3"$' "$work/in.out" || fail "--in dm.bin: not its copies: $(grep 10613 "$work/in.out")"
head -c 1316 /dev/zero > "$work/zero.dm"
for c in "--lang en|nt40.dm|is a settings record of the NT 4.0 driver, which krtsetup --nt40 opens" \
         "--nt40 --lang en|dm.bin|is a settings record of the NT 3.51 driver, which krtsetup opens without --nt40" \
         "--lang en|zero.dm|is not a settings record of the NT 3.51 driver's version" \
         "--nt40 --lang en|zero.dm|is not a settings record of the NT 4.0 driver's version"; do
  how=${c%%|*}; rest=${c#*|}; rec=${rest%%|*}; said=${rest#*|}
  # shellcheck disable=SC2086
  "$krtsetup" $how --in "$work/$rec" "$work/cancel.txt" > "$work/in.out" 2> "$work/in.err"; rc=$?
  [ $rc -eq 2 ] || fail "--in $rec ($how): exit status $rc"
  grep -qxF "krtsetup: --in $work/$rec $said" "$work/in.err" || fail "--in $rec ($how): $(cat "$work/in.err")"
  grep -q "^dialog:" "$work/in.out" && fail "--in $rec ($how): a dialog opened"
done
exit $failed
