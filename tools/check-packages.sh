#!/bin/sh
# Every find_package and pkg_check_modules of the build files must have a
# package in tools/packages.txt that provides it (find:NAME, pkg:NAME), so
# that a fresh machine installs everything the build asks for.
root="${1:-$(dirname "$0")/..}"
list="$root/tools/packages.txt"
provided=$(sed -e 's/#.*//' "$list" | awk '{ for (i = 2; i <= NF; ++i) print $i }')
status=0
asked=$(find "$root" -path "$root/build*" -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -print |
  xargs sed -e 's/#.*//' |
  awk '
    { text = text " " $0 }
    END {
      while (match(text, /(find_package|pkg_check_modules)[ \t]*\([^)]*\)/)) {
        call = substr(text, RSTART, RLENGTH)
        text = substr(text, RSTART + RLENGTH)
        kind = call ~ /^find_package/ ? "find" : "pkg"
        sub(/^[a-z_]*[ \t]*\(/, "", call); sub(/\)$/, "", call)
        n = split(call, w, /[ \t]+/)
        first = 1
        for (i = 1; i <= n; ++i) {
          if (w[i] == "") continue
          if (kind == "find") { print "find:" w[i]; break }
          if (first) { first = 0; continue }   # the prefix of the result variables
          if (w[i] ~ /^(REQUIRED|QUIET|IMPORTED_TARGET|GLOBAL|NO_CMAKE_PATH|NO_CMAKE_ENVIRONMENT_PATH)$/) continue
          m = w[i]; sub(/[<>=].*/, "", m)
          print "pkg:" m
        }
      }
    }' | sort -u)
if [ -z "$asked" ]; then
  echo "check-packages: no find_package or pkg_check_modules found under $root" >&2
  exit 1
fi
for a in $asked; do
  if ! printf '%s\n' $provided | grep -qxF "$a"; then
    echo "check-packages: no package in tools/packages.txt provides ${a#*:} (${a%%:*}: in the build files)" >&2
    status=1
  fi
done
[ $status = 0 ] && echo "check-packages: every package the build files ask for is in tools/packages.txt"
exit $status
