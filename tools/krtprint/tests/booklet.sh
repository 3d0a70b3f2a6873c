#!/bin/sh
# Booklets in vector graphics mode: the second side of a sheet is held back
# while the first goes out, so text on the pages of both sides must reach
# the printer whole in the order the printer reads it. Page 4 (first side)
# repeats the text of page 2 (second side).
# usage: booklet.sh WORKDIR KRTPRINT KRTDECODE LIBDIR
set -u
[ $# -ge 4 ] || { echo "usage: booklet.sh WORKDIR KRTPRINT KRTDECODE LIBDIR (ctest passes them)" >&2; exit 2; }
work="$1"; krtprint="$2"; krtdecode="$3"; lib="$4"
rm -rf "$work"; mkdir -p "$work"
export KRT_ROOT="$work/state" KRT_DRIVER_DIR="$lib"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
printf 'text 100 100 24 "Alpha"\npage\ntext 100 100 24 "Bravo"\npage\ntext 100 100 24 "Charlie"\npage\ntext 100 100 24 "Bravo"\n' > "$work/four.txt"
for booklet in 2 4; do
  name="booklet=$booklet"
  "$krtprint" --set graphics-mode=vector --set booklet=$booklet -o "$work/b$booklet.prn" "$work/four.txt" 2> "$work/err" ||
    { fail "$name: krtprint failed"; cat "$work/err"; continue; }
  "$krtdecode" --png "$work/png$booklet" "$work/b$booklet.prn" > "$work/b$booklet.txt" 2> "$work/err" ||
    { fail "$name: krtdecode refused the job"; cat "$work/err"; continue; }
  grep -q '^2 page(s)$' "$work/b$booklet.txt" || fail "$name: not two sides"
done
[ $failed -eq 0 ] && echo "booklet: ok"
exit $failed
