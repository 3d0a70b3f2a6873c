#!/bin/sh
# Every path a user gives the tools means what it means to the shell: a
# relative name is the current folder's (a picture's, its document's), and
# ".." goes up from it. Each option is given, on every road, from a folder
# below the one it names, with a file of the same name planted in the
# current folder: the named file is written or read, the planted one is
# left as it was.
# usage: userpaths.sh WORKDIR DRIVERDIR KRTPRINT KRTDECODE KRTSETUP
set -u
work="$1"; krtprint="$3"; krtdecode="$4"; krtsetup="$5"
rm -rf "$work"; mkdir -p "$work"
export KRT_ROOT="$work/state" KRT_DRIVER_DIR="$2" KRT_IPC_PREFIX="krtpaths$$" KRT_LANG=en
unset XDG_RUNTIME_DIR
top="$work/top"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# What the cases read: settings records of both drivers, a watermark
# bitmap, a document and its pictures, in folders of their own.
mkdir -p "$work/src/d"
printf 'click 1\n' > "$work/src/ok.txt"
"$krtsetup" -o "$work/src/rec351.dm" "$work/src/ok.txt" > /dev/null || fail "krtsetup wrote no record"
"$krtsetup" --nt40 -o "$work/src/rec40.dm" "$work/src/ok.txt" > /dev/null || fail "krtsetup --nt40 wrote no record"
# An 8 x 1 1-bit bitmap: four black pixels, four white.
printf 'BMB\000\000\000\000\000\000\000>\000\000\000(\000\000\000\010\000\000\000\001\000\000\000\001\000\001\000\000\000\000\000\004\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\377\377\377\000\017\000\000\000' \
  > "$work/src/mark.bmp"
printf 'rect 100 100 500 500 fill=50\n' > "$work/src/doc.txt"
printf 'P2\n2 2\n255\n0 255 255 0\n' > "$work/src/d/pic.pgm"
cp "$work/src/d/pic.pgm" "$work/src/up.pgm"
printf 'image 100 100 500 500 pic.pgm\nimage 600 100 900 500 ../up.pgm\n' > "$work/src/d/pics.txt"

# fresh DEPTH: an empty $top with the current folder DEPTH folders below it
# (a, a/b), and into $top what the cases read.
fresh() {
  cd "$work" && rm -rf "$top" && mkdir -p "$top/a/b" && cp -R "$work/src/." "$top/" || exit 1
  if [ "$1" = 2 ]; then cd "$top/a/b"; else cd "$top/a"; fi
}
# plant NAME...: a file of each name in the current folder, or a folder
# holding one for a name ending in "/".
plant() {
  for n in "$@"; do
    case "$n" in
      */) mkdir -p "$n" && echo KEEP > "$n/KEEP" ;;
      *) mkdir -p "$(dirname "$n")" && echo KEEP > "$n" ;;
    esac
  done
}
# kept NAME...: the planted files and folders are as they were.
kept() {
  for n in "$@"; do
    case "$n" in
      */) [ "$(ls -A "$n")" = KEEP ] || fail "$case: the folder ./$n of the current folder got $(ls -A "$n" | tr '\n' ' ')" ;;
      *) [ "$(cat "$n")" = KEEP ] || fail "$case: ./$n of the current folder was written over" ;;
    esac
  done
}
# run COMMAND...: the case's command, which must print and end with 0.
run() {
  timeout 120 "$@" > "$work/out" 2> "$work/err"; rc=$?
  [ $rc -eq 0 ] || { fail "$case: exit status $rc: $(cat "$work/err")"; return 1; }
}
# job FILE: FILE is a job the decoder reads whole.
job() {
  [ -s "$1" ] || { fail "$case: no job at $1"; return 1; }
  "$krtdecode" "$1" > /dev/null 2>&1 || fail "$case: $1 is no whole job"
}

for road in rendr351 nt40 win95; do
  rec=rec351.dm; [ $road = nt40 ] && rec=rec40.dm
  for o in ../job.prn ./../job.prn; do
    case="$road -o $o"; fresh 1; plant job.prn
    run "$krtprint" --demo --road $road -o "$o" && job "$top/job.prn"; kept job.prn
  done
  case="$road -o ../../job.prn"; fresh 2; plant job.prn
  run "$krtprint" --demo --road $road -o ../../job.prn && job "$top/job.prn"; kept job.prn

  case="$road --port file:../job.prn"; fresh 1; plant job.prn
  run "$krtprint" --demo --road $road --port file:../job.prn && job "$top/job.prn"; kept job.prn
  case="$road --port dir:../jobs"; fresh 1; mkdir "$top/jobs"; plant jobs/
  run "$krtprint" --demo --road $road --port dir:../jobs && job "$top/jobs/job1.prn"; kept jobs/
  case="$road --save-port file:../saved.prn"; fresh 1; plant saved.prn
  run "$krtprint" --road $road --save-port file:../saved.prn &&
    run "$krtprint" --demo --road $road && job "$top/saved.prn"; kept saved.prn
  "$krtprint" --road $road --save-port "dir:$KRT_ROOT/output" 2> /dev/null || fail "$road: the port is not set back"

  case="$road --devmode ../$rec"; fresh 1; plant $rec job.prn
  run "$krtprint" --demo --road $road --devmode ../$rec -o ../job.prn && job "$top/job.prn"; kept $rec job.prn
  # The Windows 95 road prints no watermark.
  if [ $road != win95 ]; then
    case="$road watermark-bitmap=../mark.bmp"; fresh 1; plant mark.bmp job.prn
    run "$krtprint" --demo --road $road --set watermark-bitmap=../mark.bmp -o ../job.prn && job "$top/job.prn"
    kept mark.bmp job.prn
  fi
  case="$road document ../doc.txt"; fresh 1; plant doc.txt job.prn
  run "$krtprint" --road $road -o ../job.prn ../doc.txt && job "$top/job.prn"; kept doc.txt job.prn
  # The pictures are the document's folder's: pic.pgm beside it, ../up.pgm
  # above it; neither is the current folder's.
  case="$road pictures of ../d/pics.txt"; fresh 1; plant pic.pgm up.pgm job.prn
  run "$krtprint" --road $road -o ../job.prn ../d/pics.txt && job "$top/job.prn"; kept pic.pgm up.pgm job.prn
done

for nt40 in "" --nt40; do
  case="krtsetup $nt40 -o ../out.dm"; fresh 1; plant out.dm
  run "$krtsetup" $nt40 -o ../out.dm ../ok.txt && [ -s "$top/out.dm" ] || fail "$case: no record at $top/out.dm"
  kept out.dm
  rec=rec351.dm; [ -n "$nt40" ] && rec=rec40.dm
  case="krtsetup $nt40 --in ../$rec"; fresh 1; plant $rec out.dm
  run "$krtsetup" $nt40 --in ../$rec -o ../out.dm ../ok.txt && cmp -s "$top/out.dm" "$top/$rec" ||
    fail "$case: the record read is not ../$rec"
  kept $rec out.dm
done

case="krtdecode --png ../pngs"; fresh 1; mkdir "$top/pngs"; plant pngs/ job.prn
"$krtprint" --demo -o "$top/job.prn" 2> /dev/null
run "$krtdecode" --png ../pngs ../job.prn && [ -s "$top/pngs/page-1.png" ] || fail "$case: no page in $top/pngs"
kept pngs/ job.prn

# The output folder is the output folder however the port names it: with
# a trailing slash, through a link to it or to the state folder.
cd "$work"
ln -s "$KRT_ROOT" "$work/root-link"; ln -s "$KRT_ROOT/output" "$work/output-link"
for port in "dir:$KRT_ROOT/output/" "dir:$work/root-link/output" "dir:$work/output-link"; do
  case="--port $port"; rm -rf "$KRT_ROOT/output"
  run "$krtprint" --demo --port "$port" && job "$KRT_ROOT/output/job1.prn"
done

# A folder is no output file: refused before the job, on every road.
for road in rendr351 nt40 win95; do
  case="$road -o a folder"
  timeout 120 "$krtprint" --demo --road $road -o "$work" > "$work/out" 2> "$work/err"; rc=$?
  [ $rc -eq 1 ] || fail "$case: exit status $rc"
  [ "$(cat "$work/err")" = "krtprint: -o $work: $work is a folder: name a file in it" ] ||
    fail "$case: not refused before the job: $(cat "$work/err")"
  case="$road --port file:a folder"
  timeout 120 "$krtprint" --demo --road $road --port "file:$work" > "$work/out" 2> "$work/err"; rc=$?
  [ $rc -eq 1 ] || fail "$case: exit status $rc"
  grep -q "is a folder: name a file in it" "$work/err" || fail "$case: not refused before the job: $(cat "$work/err")"
done
[ -z "$(ls -A "$KRT_ROOT/spool")" ] || fail "spool files left: $(ls "$KRT_ROOT/spool")"
exit $failed
