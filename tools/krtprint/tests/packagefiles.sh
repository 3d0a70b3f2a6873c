#!/bin/sh
# No job is written over a file or folder the package keeps in its state
# folder (printers' settings, the forms database, locks, fonts, driver
# files, spool files, the names folder), by its own name or any other: a
# link, "..", a hard link, a bind mount. krtprint -o, a job's port and
# krtsetup -o refuse it with a message naming the file and whose it is,
# write nothing, and every later job prints. A file of the user's own in
# the state folder, beside what the package keeps, still takes a job.
# usage: packagefiles.sh WORKDIR DRIVERDIR KRTPRINT KRTDECODE KRTSETUP
set -u
work="$1"; krtprint="$3"; krtdecode="$4"; krtsetup="$5"
rm -rf "$work"; mkdir -p "$work"
export KRT_ROOT="$work/state" KRT_DRIVER_DIR="$2" KRT_IPC_PREFIX="krtkept$$" KRT_LANG=en
unset XDG_RUNTIME_DIR
failed=0
fail() { echo "FAIL: $*"; failed=1; }
mounted=""
trap 'for m in $mounted; do umount "$m" 2>/dev/null; done' EXIT

# A job on every road makes the printers, the forms database, the locks,
# the fonts and the names folder.
for road in rendr351 nt40 win95; do
  "$krtprint" --demo --road $road -o "$work/first-$road.prn" 2> /dev/null || fail "$road: the first job failed"
done
ini="$KRT_ROOT/printers/zarvo krt-4100 advanced/printer.ini"
ini40="$KRT_ROOT/printers/zarvo krt-4100 advanced (nt4)/printer.ini"
font=$(ls "$KRT_ROOT"/fonts/*.ttf | head -n 1)
for f in "$ini" "$ini40" "$KRT_ROOT/forms" "$KRT_ROOT/printers.lock" "$font"; do
  [ -f "$f" ] || fail "no $f to try"
done
[ -d "$KRT_ROOT/ipc" ] || fail "no names folder to try"
mkdir -p "$work/saved"
keep() { cp "$1" "$work/saved/$(echo "$1" | tr / _)"; }
same() { cmp -s "$1" "$work/saved/$(echo "$1" | tr / _)" || fail "$case: $1 was written over"; }

# refused KEPT -- COMMAND...: COMMAND fails, naming KEPT as the package's
# (the file it is, or the folder it lies in), and writes nothing. A port
# in the state folder by its path is refused by the rule for ports, which
# names the state folder (KEPT "port"); a port's folder that is one of
# the package's is KEPT "folder:FOLDER".
refused() {
  kept="$1"; shift 2
  timeout 120 "$@" > "$work/out" 2> "$work/err"; rc=$?
  [ $rc -ne 0 ] || fail "$case: exit status 0"
  [ $rc -lt 124 ] || fail "$case: exit status $rc (hung or crashed)"
  if [ "${kept#folder:}" != "$kept" ]; then
    grep -qF "is ${kept#folder:}, a folder the package keeps in its state folder: nothing is written in it" "$work/err" ||
      fail "$case: not said that it is ${kept#folder:}: $(cat "$work/err")"
  elif [ "$kept" = port ]; then
    grep -qF "a port may not name a file or folder of the state folder $KRT_ROOT (" "$work/err" ||
      fail "$case: not refused as a port in the state folder: $(cat "$work/err")"
  elif [ -d "$kept" ]; then
    grep -qF "lies in $kept, a folder the package keeps in its state folder: nothing is written there" "$work/err" ||
      fail "$case: not said that it lies in $kept: $(cat "$work/err")"
  else
    grep -qF "is $kept, a file the package keeps in its state folder: nothing is written over it" "$work/err" ||
      fail "$case: not said that it is $kept: $(cat "$work/err")"
  fi
}

ln -s "$ini" "$work/link.ini"
ln "$ini" "$work/hard.ini"
for f in "$ini" "$ini40" "$KRT_ROOT/forms" "$KRT_ROOT/printers.lock" "$font"; do keep "$f"; done
for road in rendr351 nt40 win95; do
  for target in "$ini" "$work/link.ini" "$work/hard.ini" "$KRT_ROOT/fonts/../printers/zarvo krt-4100 advanced/printer.ini"; do
    case="$road -o $target"
    refused "$ini" -- "$krtprint" --demo --road $road -o "$target"
    grep -qF -- "$target" "$work/err" || fail "$case: the file given is not named: $(cat "$work/err")"
    case="$road --port file:$target"
    if [ "$target" = "$work/hard.ini" ]; then kept="$ini"; else kept=port; fi
    refused "$kept" -- "$krtprint" --demo --road $road --port "file:$target"
  done
  case="$road -o the NT 4.0 printer's settings"
  refused "$ini40" -- "$krtprint" --demo --road $road -o "$ini40"
  for f in "$KRT_ROOT/forms" "$KRT_ROOT/printers.lock" "$font"; do
    case="$road -o $f"; refused "$f" -- "$krtprint" --demo --road $road -o "$f"
  done
  # A new file in a printer's folder, or in the names folder.
  case="$road -o a new file among a printer's settings"
  refused "$KRT_ROOT/printers" -- "$krtprint" --demo --road $road -o "$(dirname "$ini")/new.prn"
  [ ! -e "$(dirname "$ini")/new.prn" ] || fail "$case: the file was made"
  case="$road -o a new file in the names folder"
  refused "$KRT_ROOT/ipc" -- "$krtprint" --demo --road $road -o "$KRT_ROOT/ipc/new.prn"
  [ ! -e "$KRT_ROOT/ipc/new.prn" ] || fail "$case: the file was made"
done
for nt40 in "" --nt40; do
  printf 'click 1\n' > "$work/ok.txt"
  case="krtsetup $nt40 -o $work/hard.ini"
  refused "$ini" -- "$krtsetup" $nt40 -o "$work/hard.ini" "$work/ok.txt"
  case="krtsetup $nt40 -o a new file in the spool folder"
  refused "$KRT_ROOT/spool" -- "$krtsetup" $nt40 -o "$KRT_ROOT/spool/new.dm" "$work/ok.txt"
  [ ! -e "$KRT_ROOT/spool/new.dm" ] || fail "$case: the file was made"
done

# The state folder's parts through a bind mount, which no path rule sees.
mkdir -p "$work/bound" "$work/bound-spool"
if mount --bind "$KRT_ROOT/printers" "$work/bound" 2>/dev/null; then
  mounted="$work/bound"
  if mount --bind "$KRT_ROOT/spool" "$work/bound-spool" 2>/dev/null; then mounted="$mounted $work/bound-spool"; fi
  for road in rendr351 nt40 win95; do
    case="$road --port file: through a bind mount"
    refused "$ini" -- "$krtprint" --demo --road $road --port "file:$work/bound/zarvo krt-4100 advanced/printer.ini"
    case="$road -o through a bind mount"
    refused "$ini" -- "$krtprint" --demo --road $road -o "$work/bound/zarvo krt-4100 advanced/printer.ini"
    case="$road --save-port file: through a bind mount"
    refused "$ini" -- "$krtprint" --road $road --save-port "file:$work/bound/zarvo krt-4100 advanced/printer.ini"
    case="$road --port dir: onto the spool folder through a bind mount"
    refused "folder:$KRT_ROOT/spool" -- "$krtprint" --demo --road $road --port "dir:$work/bound-spool"
  done
  for m in $mounted; do umount "$m"; done
  mounted=""
else
  echo "packagefiles.sh: mount --bind is not permitted here: the bind-mount cases are left out"
fi

case="after the refusals"
for f in "$ini" "$ini40" "$KRT_ROOT/forms" "$KRT_ROOT/printers.lock" "$font"; do same "$f"; done
[ "$(ls -A "$KRT_ROOT/spool")" = "" ] || fail "spool files left: $(ls "$KRT_ROOT/spool")"
for road in rendr351 nt40 win95; do
  "$krtprint" --demo --road $road 2> "$work/err" || fail "$road: a later job failed: $(cat "$work/err")"
  "$krtprint" --demo --road $road -o - 2> "$work/err" > "$work/stdout.prn" && "$krtdecode" "$work/stdout.prn" > /dev/null ||
    fail "$road: a job to standard output failed: $(cat "$work/err")"
done

# A job file of the user's own in the state folder, beside its parts.
cd "$KRT_ROOT" || exit 1
for road in rendr351 nt40 win95; do
  case="$road KRT_ROOT=. -o job.prn"; rm -f job.prn
  KRT_ROOT=. "$krtprint" --demo --road $road -o job.prn 2> "$work/err" && "$krtdecode" job.prn > /dev/null ||
    fail "$case: no job: $(cat "$work/err")"
done
exit $failed
