#!/bin/sh
# The scripts that run a build's benchmarks and fuzz targets, given a build
# that has none of them or a count that is no count: each says so and
# fails, so that make bench, make fuzz and CI never pass having run nothing.
# usage: buildscripts.sh SOURCEDIR WORKDIR
set -u
src="$1"; work="$2"
rm -rf "$work"; mkdir -p "$work/empty/bin"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# A program of another kind in bin/ is not taken for one of theirs.
printf '#!/bin/sh\nexit 0\n' > "$work/empty/bin/krtprint"; chmod +x "$work/empty/bin/krtprint"
# case: status|the message's start|script and arguments
while IFS='|' read -r want said args; do
  [ -n "$want" ] || continue
  # shellcheck disable=SC2086
  sh "$src"/tools/$args > "$work/out" 2> "$work/err"; rc=$?
  [ $rc -eq "$want" ] || fail "$args: exit status $rc, not $want"
  grep -qF "$said" "$work/err" || fail "$args: not said \"$said\": $(cat "$work/err")"
done <<CASES
1|run-benchmarks.sh: no benchmark in $work/empty/bin|run-benchmarks.sh $work/empty
1|run-benchmarks.sh: no benchmark in $work/none/bin|run-benchmarks.sh $work/none
1|run-fuzzers.sh: no fuzz target in $work/empty/bin|run-fuzzers.sh $work/empty 1
2|run-fuzzers.sh: SECONDS is a whole number of seconds, not "ten"|run-fuzzers.sh $work/empty ten
2|benchfigures.sh: REPS is a count of repetitions, not "x"|benchfigures.sh $work/empty x
2|benchfigures.sh: REPS is a count of repetitions, not "0"|benchfigures.sh $work/empty 0
CASES
exit $failed
