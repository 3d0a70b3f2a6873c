#!/bin/sh
# krtprint as a user meets its failures: each case must end with an honest
# exit status, a message naming the file or port and the system's reason,
# nothing written outside the state folder, no replay program left running
# and no section or spool file left behind.
# usage: failures.sh WORKDIR KRTPRINT KRTDECODE LIBDIR
set -u
work="$1"; krtprint="$2"; krtdecode="$3"; lib="$4"
rm -rf "$work"; mkdir -p "$work"
export KRT_ROOT="$work/state" KRT_DRIVER_DIR="$lib" KRT_IPC_PREFIX="krtfail$$"
# The names the road's processes meet by (the replay window, the ring) are
# then files of this folder, inside the work folder.
unset XDG_RUNTIME_DIR
names="$KRT_ROOT/ipc/n.$KRT_IPC_PREFIX"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# expect_fail NAME TEXT -- command...: non-zero exit and TEXT on stderr.
expect_fail() {
  name="$1"; text="$2"; shift 3
  timeout 120 "$@" > "$work/out" 2> "$work/err"; rc=$?
  if [ $rc -eq 0 ]; then fail "$name: exit status 0"; fi
  if [ $rc -ge 124 ]; then fail "$name: exit status $rc (hung or crashed)"; fi
  grep -q -- "$text" "$work/err" || { fail "$name: no \"$text\" in:"; cat "$work/err"; }
}
leftovers() {
  if [ -n "$(ls "$KRT_ROOT/spool" 2>/dev/null)" ]; then fail "$1: spool files left: $(ls "$KRT_ROOT/spool")"; fi
  if [ -n "$(ls -A "$names" 2>/dev/null)" ]; then fail "$1: names left: $(ls -A "$names")"; fi
  for p in $(replays); do
    if { tr '\0' '\n' < /proc/$p/environ; } 2>/dev/null | grep -q "KRT_IPC_PREFIX=$KRT_IPC_PREFIX"; then
      [ "$(state $p)" = Z ] || fail "$1: pgreplay $p still running"
    fi
  done
}
# The process table without procps: pid, state, parent of each pgreplay.
replays() { for f in /proc/[0-9]*/stat; do sed -n 's/^\([0-9]*\) (pgreplay) [A-Za-z] .*/\1/p' "$f" 2>/dev/null; done; }
state() { sed -n 's/^[0-9]* ([^)]*) \([A-Za-z]\) .*/\1/p' /proc/$1/stat 2>/dev/null; }
parent() { sed -n 's/^[0-9]* ([^)]*) [A-Za-z] \([0-9]*\) .*/\1/p' /proc/$1/stat 2>/dev/null; }

# Output paths: a full device, a directory, a write-protected file, a file
# in a folder that is not there (which is not made for it).
for road in rendr351 nt40 win95; do
  expect_fail "$road /dev/full" "/dev/full: No space left on device" -- "$krtprint" --demo --road $road -o /dev/full
  [ -c /dev/full ] || fail "/dev/full is no longer a device"
  expect_fail "$road directory output" "-o $work: $work is a folder: name a file in it" -- "$krtprint" --demo --road $road -o "$work"
  expect_fail "$road output in no folder" "-o $work/nofolder/job.prn: the folder $work/nofolder does not exist" -- "$krtprint" --demo --road $road -o "$work/nofolder/job.prn"
  [ -e "$work/nofolder" ] && fail "$road: a folder was made for the output file"
  leftovers "$road output"
done
echo keep > "$work/ro.prn"; chmod 444 "$work/ro.prn"
expect_fail "write-protected output" "Permission denied" -- "$krtprint" --demo -o "$work/ro.prn"
[ "$(cat "$work/ro.prn")" = keep ] || fail "write-protected output was replaced"

# Inputs that are folders.
expect_fail "directory input" "$work: Is a directory" -- "$krtprint" "$work"
# A picture the document names that cannot be read fails the job on every
# road, with its line and the system's reason, and nothing is delivered.
printf 'rect 100 100 500 500 fill=50\npage\nimage 0 0 100 100 %s\n' "$work" > "$work/imgdir.txt"
printf 'rect 100 100 500 500 fill=50\npage\nimage 0 0 100 100 %s\n' "$work/none.png" > "$work/imgnone.txt"
for road in rendr351 nt40 win95; do
  rm -f "$work/i.prn"
  expect_fail "$road directory image" "line 3: cannot read image $work: Is a directory" -- "$krtprint" --road $road -o "$work/i.prn" "$work/imgdir.txt"
  expect_fail "$road missing image" "line 3: cannot read image $work/none.png: No such file or directory" -- "$krtprint" --road $road -o "$work/i.prn" "$work/imgnone.txt"
  [ -e "$work/i.prn" ] && fail "$road: a job without its picture was delivered"
done
expect_fail "krtdecode directory" "$work: Is a directory" -- "$krtdecode" "$work"
leftovers "inputs"

# A full state folder: a small tmpfs where a private mount is allowed.
if unshare -rm true 2>/dev/null; then
  expect_fail "full spool disk" "No space left on device" -- unshare -rm sh -c "
    mkdir -p '$KRT_ROOT/spool' && mount -t tmpfs -o size=64k,mode=0700 tmpfs '$KRT_ROOT/spool' &&
    exec '$krtprint' --demo -o '$work/full.prn'"
  [ -e "$work/full.prn" ] && fail "full spool disk: a partial job was delivered"
else
  echo "skipped: full spool disk (no private mount here)"
fi

# A state folder on a full disk, on every road: the failure names the file
# that could not be made or written and the system's reason, whether the
# disk ran out while the state folder was first made (a small disk) or was
# filled once the printers were there; a printer that is there is not made
# anew, and --save-port names the printer's file it could not write.
if unshare -rm true 2>/dev/null; then
  small="$work/small"; mkdir -p "$small"
  for road in rendr351 nt40 win95; do
    expect_fail "$road small state disk" "^krtprint: .*$small/state/[^:]*: No space left on device" -- unshare -rm sh -c "
      mount -t tmpfs -o size=256k tmpfs '$small' && KRT_ROOT='$small/state' exec '$krtprint' --demo --road $road -o '$work/full.prn'"
    [ -e "$work/full.prn" ] && fail "$road small state disk: a job was delivered"
    expect_fail "$road filled state disk" "^krtprint: .*$small/state/[^:]*: No space left on device" -- unshare -rm sh -c "
      mount -t tmpfs -o size=4m tmpfs '$small' && export KRT_ROOT='$small/state' &&
      '$krtprint' --demo --road $road -o '$work/first.prn' 2> /dev/null && { dd if=/dev/zero of='$small/fill' bs=4k 2> /dev/null; true; } &&
      '$krtprint' --demo --road $road -o '$work/full.prn'; rc=\$?
      '$krtprint' --road $road --save-port dir:'$work' && exit 0; exit \$rc"
    [ -e "$work/full.prn" ] && fail "$road filled state disk: a job was delivered"
    grep -q "cannot create printer" "$work/err" && fail "$road filled state disk: the printer there was made anew: $(cat "$work/err")"
    grep -q "^krtprint: the port of .* cannot be set: $small/state/printers/[^:]*/printer.ini: No space left on device\$" "$work/err" ||
      fail "$road filled state disk: --save-port names no file: $(cat "$work/err")"
    rm -f "$work/first.prn"
  done
else
  echo "skipped: full state disk (no private mount here)"
fi

# Damaged settings: the job fails naming the file, which stays as it was.
"$krtprint" --demo -o "$work/ok.prn" 2>/dev/null || fail "a plain job failed"
ini="$KRT_ROOT/printers/zarvo krt-4100 advanced/printer.ini"
cp "$ini" "$work/ini.good"; echo garbage > "$ini"
expect_fail "damaged printer.ini" "printer.ini" -- "$krtprint" --demo -o "$work/x.prn"
[ "$(cat "$ini")" = garbage ] || fail "damaged printer.ini was replaced"
cp "$work/ini.good" "$ini"

# A socket printer that stops reading part way through the job, on each
# road: the job fails, and the message does not claim that nothing reached
# the printer.
cat > "$work/listen.py" <<'EOF'
import os, socket, struct, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
s.settimeout(120)
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
c, _ = s.accept()
got = 0
while got < 4096:
    d = c.recv(4096)
    if not d:
        break
    got += len(d)
c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
c.close()
EOF
for road in rendr351 nt40 win95; do
  "$krtprint" --demo --road $road -o "$work/ok.prn" 2>/dev/null || fail "$road: a plain job failed"
  case $road in nt40) pini="$KRT_ROOT/printers/zarvo krt-4100 advanced (nt4)/printer.ini" ;; *) pini="$ini" ;; esac
  cp "$pini" "$work/ini.keep"
  rm -f "$work/port"
  timeout 150 python3 "$work/listen.py" "$work/port" & l=$!
  n=600; while [ ! -s "$work/port" ] && [ $n -gt 0 ]; do n=$((n-1)); sleep 0.05; done
  sed -i "s|^port=.*|port=socket:127.0.0.1:$(cat "$work/port")|" "$pini"
  expect_fail "$road socket closed early" "^krtprint: the job failed and was not delivered whole: socket:127.0.0.1:" -- "$krtprint" --demo --road $road
  grep -q "nothing was delivered" "$work/err" && fail "$road socket closed early: said nothing was delivered"
  # Told once, by krtprint: no other program of the road speaks of it.
  [ "$(grep -c "not delivered whole" "$work/err")" = 1 ] && ! grep -qv "^krtprint: " "$work/err" ||
    { fail "$road socket closed early: not told once by krtprint:"; cat "$work/err"; }
  wait $l
  cp "$work/ini.keep" "$pini"
  leftovers "$road socket"
done

# Damaged saved settings of the printer: the job prints with the model's
# defaults, saying which settings it could not take.
data="$KRT_ROOT/printers/zarvo krt-4100 advanced/data"
val="$data/qvdevicemode.val"
mkdir -p "$data"
for how in empty short garbage folder fifo zero huge; do
  rm -rf "$val"
  case $how in
    empty) : > "$val" ;;
    short) printf '\003\000\000\000abcdef' > "$val" ;;
    garbage) head -c 2000 /dev/urandom > "$val" ;;
    folder) mkdir "$val" ;;
    fifo) mkfifo "$val" ;;
    zero) ln -s /dev/zero "$val" ;;
    huge) truncate -s 1G "$val" ;;
  esac
  timeout 120 "$krtprint" --demo -o "$work/dmg.prn" > "$work/out" 2> "$work/err"; rc=$?
  [ $rc -eq 0 ] || { fail "damaged qvdevicemode.val ($how): exit status $rc"; cat "$work/err"; }
  grep -q 'qvdevicemode.val\|"QVDeviceMode"' "$work/err" || { fail "damaged qvdevicemode.val ($how): not named in:"; cat "$work/err"; }
done
rm -rf "$val"

# The printer data naming the NT 4.0 printer's user-mode driver module,
# damaged (a number in place of the name, a folder in place of the value):
# the job fails naming it, rather than reach the printer with the records
# the driver writes for the module still in it.
umpd="$KRT_ROOT/printers/zarvo krt-4100 advanced (nt4)/data/splusermodeprinterdriver.val"
cp "$umpd" "$work/umpd.keep" || fail "no module value of the nt40 printer"
for how in number folder; do
  rm -rf "$umpd" "$work/umpd.prn"
  case $how in
    number) printf '\004\000\000\000\001\000\000\000' > "$umpd" ;;
    folder) mkdir "$umpd" ;;
  esac
  expect_fail "damaged module value ($how)" '"SPLUserModePrinterDriver", which names' -- "$krtprint" --demo --road nt40 -o "$work/umpd.prn"
  [ -e "$work/umpd.prn" ] && fail "damaged module value ($how): a job was delivered"
done
rm -rf "$umpd"; cp "$work/umpd.keep" "$umpd"
leftovers "module value"

# The NT 4.0 printer's equipment kept where the spooler refuses to read it:
# the job prints with the model's own equipment and says so.
prop="$KRT_ROOT/printers/zarvo krt-4100 advanced (nt4)/data/qvdeviceproperty.val"
cp "$prop" "$work/prop.keep" || fail "no equipment value of the nt40 printer"
for how in folder fifo; do
  rm -rf "$prop"
  case $how in folder) mkdir "$prop" ;; fifo) mkfifo "$prop" ;; esac
  timeout 120 "$krtprint" --demo --road nt40 -o "$work/prop.prn" > "$work/out" 2> "$work/err"; rc=$?
  [ $rc -eq 0 ] || { fail "equipment value ($how): exit status $rc"; cat "$work/err"; }
  grep -qF "krtprint: the printer's equipment cannot be read: $prop: " "$work/err" ||
    { fail "equipment value ($how): not named in:"; cat "$work/err"; }
done
rm -rf "$prop"; cp "$work/prop.keep" "$prop"

# Ended by SIGTERM or SIGINT while its job is under way (held writing into a
# pipe nobody reads), krtprint leaves no spool file behind.
mkfifo "$work/held.fifo"
for sig in TERM INT; do
  sleep 300 < "$work/held.fifo" & r=$!
  # A background job of a script starts with SIGINT ignored, which krtprint
  # keeps; the interrupt case starts it with the signal's default.
  env --default-signal=INT "$krtprint" --demo -o "$work/held.fifo" 2> "$work/err" & k=$!
  until_spool() { ls "$KRT_ROOT/spool" 2>/dev/null | grep -q '\.spl$'; }
  n=600; while ! until_spool && [ $n -gt 0 ]; do n=$((n-1)); sleep 0.05; done
  [ $n -gt 0 ] || fail "SIG$sig: no spool file seen"
  kill -$sig $k; wait $k; rc=$?
  [ $rc -ne 0 ] || fail "SIG$sig: exit status 0"
  kill $r 2>/dev/null; wait $r 2>/dev/null
  leftovers "SIG$sig"
done
# A hangup ignored by its starter (nohup) does not end the job.
sleep 300 < "$work/held.fifo" & r=$!
env --ignore-signal=HUP "$krtprint" --demo -o "$work/held.fifo" 2> "$work/err" & k=$!
n=600; while ! until_spool && [ $n -gt 0 ]; do n=$((n-1)); sleep 0.05; done
kill -HUP $k; sleep 0.5
[ -d /proc/$k ] && [ "$(state $k)" != Z ] || fail "SIGHUP ignored by its starter ended the job"
kill -TERM $k 2>/dev/null; wait $k
kill $r 2>/dev/null; wait $r 2>/dev/null
leftovers "SIGHUP"
rm -f "$work/held.fifo"

# krtdecode's picture folder: a missing one is made with its parents; one
# that cannot be made fails before any page, naming the reason.
"$krtdecode" --png "$work/no/such" "$work/ok.prn" > /dev/null 2> "$work/err" && [ -s "$work/no/such/page-1.png" ] ||
  fail "krtdecode png folder: not made with its parent: $(cat "$work/err")"
expect_fail "krtdecode png on a file" "ok.prn: Not a directory" -- "$krtdecode" --png "$work/ok.prn" "$work/ok.prn"
expect_fail "krtdecode png under a file" "ok.prn/sub: Not a directory" -- "$krtdecode" --png "$work/ok.prn/sub" "$work/ok.prn"
# A picture folder that fills up: the page that could not be written is
# named with the system's reason, and no part of it is left to pass for a
# page.
if unshare -rm true 2>/dev/null; then
  mkdir -p "$work/fullpng"
  expect_fail "krtdecode full png folder" "page-[0-9]*.png: No space left on device" -- unshare -rm sh -c "
    mount -t tmpfs -o size=100k tmpfs '$work/fullpng' && '$krtdecode' --png '$work/fullpng' '$work/ok.prn' > /dev/null;
    rc=\$?; ls '$work/fullpng' > '$work/fullpng.ls'; exit \$rc"
  grep -q "libpng" "$work/err" && fail "krtdecode full png folder: libpng's own message: $(cat "$work/err")"
  lost=$(sed -n 's/.*cannot write .*\/\(page-[0-9]*\.png\): .*/\1/p' "$work/err")
  [ -n "$lost" ] && grep -qx "$lost" "$work/fullpng.ls" && fail "krtdecode full png folder: a part of $lost is left"
else
  echo "skipped: full png folder (no private mount here)"
fi

# The replay road: a replay program that is stopped or killed fails the job
# within bounds; one whose producer is killed ends with it. The replay
# program is started through a stand-in that names it and holds krtprint
# still, so each case acts on a job surely under way, whatever the speed of
# the build: the program's window is up and krtprint waits to send its job.
printf 'rect 100 100 500 500 fill=100\n' > "$work/short.txt"
cat > "$work/replay.sh" <<EOF
#!/bin/sh
echo \$\$ > "$work/replay.tmp" && mv "$work/replay.tmp" "$work/replay.pid"
kill -STOP \$PPID
exec "$(cd "$(dirname "$krtprint")" && pwd)/pgreplay" "\$@"
EOF
chmod +x "$work/replay.sh"
# until_ok SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
until_ok() { n=$(($1 * 20)); shift; while ! "$@"; do n=$((n-1)); [ $n -gt 0 ] || return 1; sleep 0.05; done; }
window_up() { ls "$names" 2>/dev/null | grep -q '^w\.'; }
gone() { [ ! -d /proc/$1 ] || [ "$(state $1)" = Z ]; }
# Starts krtprint on the short job through the stand-in; k and c are the
# producer and the replay program once its window is up.
held_job() {
  rm -f "$work/replay.pid"; c=""
  KRT_PGREPLAY="$work/replay.sh" "$krtprint" --road win95 -o "$work/held.prn" "$work/short.txt" 2> "$work/err" & k=$!
  until_ok 30 test -s "$work/replay.pid" && c=$(cat "$work/replay.pid") && until_ok 30 window_up && return 0
  fail "$1: no replay program seen"
  kill -KILL $k; wait $k
  [ -n "$c" ] && kill -KILL "$c"
  return 1
}
for how in STOP KILL; do
  held_job $how || continue
  # A killed program is gone before or after krtprint finds its window.
  if [ $how = STOP ]; then why="does not answer: stopped or hung"; else why="the replay program \(has ended\|cannot be started\)"; fi
  kill -$how "$c"; kill -CONT $k
  until_ok 60 gone $k || fail "$how: krtprint still waits"
  wait $k; rc=$?
  [ $rc -ne 0 ] || fail "$how: exit status 0"
  grep -q "$why" "$work/err" || { fail "$how: no \"$why\" in:"; cat "$work/err"; }
  kill -KILL "$c" 2>/dev/null
  until_ok 30 gone "$c" || fail "$how: pgreplay $c does not end"
  leftovers "$how pgreplay"
done
if held_job "killed producer"; then
  kill -KILL $k; wait $k 2>/dev/null
  until_ok 30 gone "$c" || fail "pgreplay outlived its producer"
  leftovers "killed producer"
fi
# A replay program that ends in the middle of a page fails the job within
# bounds, the page's drawings after it not drawn. The page's picture, larger
# than the ring, comes through a pipe that krtprint reads while it draws the
# page, so the program is killed with the page surely under way.
mkfifo "$work/pipe.pgm"
printf 'image 0 0 1000 1000 %s\nrect 1100 1100 1500 1500 fill=100\n' "$work/pipe.pgm" > "$work/midpage.txt"
exec 3<> "$work/pipe.pgm"
"$krtprint" --road win95 -o "$work/held.prn" "$work/midpage.txt" 2> "$work/err" 3>&- & k=$!
reads_pipe() { for f in /proc/$k/fd/*; do [ "$(readlink "$f")" = "$work/pipe.pgm" ] && return 0; done; return 1; }
c=""
if until_ok 60 reads_pipe; then
  for p in $(replays); do [ "$(parent $p)" = $k ] && [ "$(state $p)" != Z ] && c=$p; done
fi
if [ -n "$c" ]; then
  kill -KILL "$c"
  until_ok 30 gone "$c" || fail "mid-page: pgreplay $c does not end"
  { printf 'P5\n512 512\n255\n'; head -c 262144 /dev/zero; } >&3
  exec 3>&-
  until_ok 60 gone $k || { fail "mid-page: krtprint still waits"; kill -KILL $k; }
  wait $k; rc=$?
  [ $rc -ne 0 ] || fail "mid-page: exit status 0"
  grep -q "the replay program has ended" "$work/err" || { fail "mid-page: no \"has ended\" in:"; cat "$work/err"; }
  leftovers "mid-page"
else
  fail "mid-page: krtprint never read its picture with a replay program up"
  exec 3>&-
  kill -KILL $k; wait $k
fi
[ -e "$work/held.prn" ] && fail "a failed replay job was delivered"

[ $failed -eq 0 ] && echo "krtprint failure cases passed"
exit $failed
