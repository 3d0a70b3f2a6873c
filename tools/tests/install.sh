#!/bin/sh
# make install's tree: installed with DESTDIR into a staging folder and
# moved from there, as a package is, the tools run with only its bin/ on
# PATH from another folder, the documentation's examples as written; the
# drivers, the replay program and the test fonts come from the installed
# tree, which no run writes into; each tool's manual page reads with man.
# usage: install.sh BUILDDIR WORKDIR CMAKE
set -eu
if [ $# -ne 3 ]; then
  echo "usage: install.sh BUILDDIR WORKDIR CMAKE (a built tree, a folder to work in, the cmake program)" >&2
  exit 2
fi
build=$1 work=$2 cmake=$3
fail() { echo "install.sh: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/elsewhere"
DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /opt/krt > "$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(tail -5 "$work/install.log")"
prefix="$work/installed"
mv "$work/stage/opt/krt" "$prefix"
for f in bin/krtprint bin/krtdecode bin/krtsetup lib/krt/libplatform.so lib/krt/librendr351.so lib/krt/librendr40.so \
         lib/krt/libsetup351.so lib/krt/libsetup40.so lib/krt/libpdlgen95.so lib/krt/libbridge32.so lib/krt/pgreplay \
         lib/krt/libtagstore.so lib/krt/libformsvc.so lib/krt/libumhelp32.so lib/krt/statusmon lib/krt/marklist.DAT \
         lib/krt/KRTMARK.BMP lib/krt/2/libformsvc.so share/krt/fonts/barcode-500.ttf share/man/man1/krtprint.1; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
# No installed program or library names the build tree to find another.
for f in "$prefix"/bin/* "$prefix"/lib/krt/*.so "$prefix"/lib/krt/pgreplay; do
  if readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then fail "$f looks in the build tree: $(readelf -d "$f" | grep PATH)"; fi
done
# A font left out of the installed fonts is left out of a fresh state folder:
# they are taken from the installed tree.
rm "$prefix/share/krt/fonts/barcode-525.ttf"

touch "$work/stamp"
cd "$work/elsewhere"
unset KRT_DRIVER_DIR KRT_PGREPLAY KRT_LANG MANPATH 2> /dev/null || true
export PATH="$prefix/bin:/usr/bin:/bin" KRT_ROOT="$work/state" MANPAGER=cat MANWIDTH=80
run() {
  sh -c "$1" > "$work/out" 2> "$work/err" || fail "$1: exit status $?: $(cat "$work/err")"
}

printf 'text 100 60 28 "Hello" bold\nrect 100 400 900 1000 pen=5 fill=25\n' > hello.txt
run 'krtprint -o hello.prn hello.txt'
run 'krtdecode --png pages hello.prn'
[ -s pages/page-1.png ] || fail "krtdecode --png drew no page"
grep -q '^1 page(s)$' "$work/out" || fail "the job does not list one page: $(cat "$work/out")"
run 'krtprint -o - hello.txt | krtdecode -'
grep -q '^1 page(s)$' "$work/out" || fail "the piped job does not list one page: $(cat "$work/out")"
run 'cat hello.txt | krtprint -o - > filter.prn'
cmp -s filter.prn hello.prn || fail "krtprint as a print filter printed another job"
run 'krtprint --demo'
grep -q "went to port" "$work/err" || fail "krtprint --demo did not say where its job went: $(cat "$work/err")"
[ -e "$KRT_ROOT/fonts/barcode-500.ttf" ] || fail "the installed test fonts are not in the fresh state folder"
[ ! -e "$KRT_ROOT/fonts/barcode-525.ttf" ] || fail "the test fonts came from the build tree"
run 'krtprint --demo --set graphics-mode=vector --set watermark-text=Draft --set watermark-font=49 --set watermark-angle=45 -o job.prn'
run 'krtdecode job.prn | head -1'
[ -s "$work/out" ] || fail "krtdecode job.prn | head -1 listed nothing"
run 'krtprint --help | head -1'
grep -q '^usage: krtprint' "$work/out" || fail "krtprint --help: $(cat "$work/out")"
# The other roads: rendr40 on its NT 4.0 printer, made on first use, and the
# Windows 95 road through the installed replay program.
for road in nt40 win95; do
  run "krtprint --road $road -o $road.prn hello.txt && krtdecode $road.prn"
  grep -q '^1 page(s)$' "$work/out" || fail "the $road job does not list one page: $(cat "$work/out")"
done
printf 'pick 10603 "A5 148 x 210 mm"\nclick 10611\ntype 10613 "3"\nclick 1\n' > a5.txt
run 'krtsetup --lang en -o a5.dm a5.txt && krtprint --demo --devmode a5.dm -o job.prn && krtdecode job.prn'
grep -q 'A5' "$work/out" || fail "the record krtsetup wrote did not print A5: $(head -20 "$work/out")"

# Each tool's manual page, by name (man finds share/man beside a bin/ of
# PATH), through MANPATH and from its file.
for tool in krtprint krtdecode krtsetup; do
  run "man $tool"
  grep -q "^SYNOPSIS" "$work/out" && grep -q "^       $tool \[" "$work/out" && grep -q -- "--version" "$work/out" ||
    fail "man $tool: $(head -8 "$work/out")"
  run "MANPATH='$prefix/share/man' man $tool"
  grep -q "^NAME" "$work/out" && grep -q -- "--version" "$work/out" || fail "man $tool: $(head -5 "$work/out")"
  run "man -l '$prefix/share/man/man1/$tool.1'"
  grep -q "$tool" "$work/out" || fail "man -l $tool.1: $(head -5 "$work/out")"
done

# Nothing was written into the installed tree.
changed=$(find "$prefix" -newer "$work/stamp")
[ -z "$changed" ] || fail "the runs wrote into the installed tree: $changed"
# The drivers are the installed ones: without rendr40 there, the nt40 road
# names the installed driver directory.
rm "$prefix/lib/krt/librendr40.so"
if krtprint --road nt40 -o gone.prn hello.txt 2> "$work/err"; then fail "printed without the installed rendr40"; fi
grep -qF "$prefix/lib/krt" "$work/err" || fail "the missing driver is not looked for in the installed tree: $(cat "$work/err")"
echo "install.sh: the installed tree works from $prefix"
rm -rf "$prefix" "$work/stage"
