#!/bin/sh
# What the package makes in its state folder is never writable by group or
# others, whatever the umask: a umask of 002 must not leave a fresh state
# folder the tools then refuse. Each road, the port's own output folder, an
# overlay form made and printed back, and krtsetup's record printed, twice
# each on a fresh state folder.
# usage: umask.sh WORKDIR LIBDIR KRTPRINT KRTDECODE KRTSETUP
set -u
work=$1 lib=$2 krtprint=$3 krtdecode=$4 krtsetup=$5
rm -rf "$work"; mkdir -p "$work"
export KRT_DRIVER_DIR="$lib"
failed=0
fail() { echo "${0##*/}: $*" >&2; failed=1; }
umask 002
printf 'click 1\n' > "$work/ok.txt"

# name|commands (run with KRT_ROOT set, in the case's folder $at)
while IFS='|' read -r name steps; do
  at="$work/$name"; mkdir -p "$at"
  export KRT_ROOT="$at/state"
  for run in 1 2; do
    if ! (cd "$at" && eval "$steps") > "$at/out$run.txt" 2>&1; then
      fail "$name: run $run failed: $(cat "$at/out$run.txt")"
      continue
    fi
    [ -s "$at/job.prn" ] && "$krtdecode" "$at/job.prn" > /dev/null 2>&1 || fail "$name: run $run printed no job that decodes"
    rm -f "$at/job.prn"
  done
  open=$(find "$KRT_ROOT" ! -type l -perm /022)
  [ -z "$open" ] && continue
  fail "$name: writable by group or others in the state folder:
$(ls -ld $open)"
done <<'CASES'
rendr351|"$krtprint" --demo -o job.prn
nt40|"$krtprint" --road nt40 --demo -o job.prn
win95|"$krtprint" --road win95 --demo -o job.prn
port|"$krtprint" --demo 2> port.txt && cp "$(sed -n 's/^.*: the job went to port .*: \(\/.*\)$/\1/p' port.txt)" job.prn
overlay|"$krtprint" --demo --set overlay=create-file$([ $run = 1 ] || echo :1) -o made.prn && "$krtprint" --demo --set overlay=print:1 -o job.prn
krtsetup|"$krtsetup" --lang en -o dm.bin "$work/ok.txt" && "$krtprint" --demo --devmode dm.bin -o job.prn
CASES

exit $failed
