#!/bin/sh
# tools/install-deps.sh against a package manager whose lock another program
# holds: it waits, saying so, and installs once the lock is free; it gives up
# after its bound; a failure that is no lock fails at once. A package list
# that cannot be updated does not stop the install, and each failed step is
# named with apt-get's reason.
# Usage: install_deps_lock.sh SOURCE_DIR
src="$1"
if [ -z "$src" ] || [ ! -r "$src/tools/install-deps.sh" ]; then
  echo "install_deps_lock: give the source folder (with tools/install-deps.sh) as the argument" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/krt-deps-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/tools"
cp "$src/tools/install-deps.sh" "$work/tools/"
echo "krt-stand-in-package   # never installed" > "$work/tools/packages.txt"

# Stand-ins: no package is installed, sudo runs its command, and apt-get
# reports the lock for its first LOCKED_CALLS calls (or for ever, with
# "always"), fails with another error on "broken", fails its update alone
# on "update-broken", then logs and succeeds.
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat > "$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/sh
n=$(cat "$STUB_DIR/calls" 2>/dev/null || echo 0)
n=$((n + 1)); echo "$n" > "$STUB_DIR/calls"
if [ "$LOCKED_CALLS" = update-broken ] && [ "$1" = update ]; then
  echo "E: The repository 'http://broken.example bookworm Release' does not have a Release file." >&2
  exit 100
fi
if [ "$LOCKED_CALLS" = broken ]; then
  echo "E: Unable to locate package krt-stand-in-package" >&2
  exit 100
fi
if [ "$LOCKED_CALLS" = always ] || [ "$n" -le "$LOCKED_CALLS" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
echo "$*" >> "$STUB_DIR/log"
exit 0
STUB
chmod +x "$work/bin/"*

fail=0
check() {  # what  condition...
  what="$1"; shift
  if ! "$@"; then echo "FAIL: $what" >&2; fail=1; fi
}
# has TEXT OUTPUT: OUTPUT holds TEXT as one of its lines.
has() { printf '%s\n' "$2" | grep -qxF "$1"; }

# case: LOCKED_CALLS  KRT_DEPS_WAIT  expected status  expect the waiting line  expect the install
run_case() {
  rm -f "$work/calls" "$work/log"
  out=$(STUB_DIR="$work" LOCKED_CALLS="$1" KRT_DEPS_WAIT="$2" KRT_DEPS_POLL=1 PATH="$work/bin:$PATH" \
        sh "$work/tools/install-deps.sh" 2>&1)
  rc=$?
  check "locked=$1: exit status $rc, expected $3 (output: $out)" [ "$rc" = "$3" ]
  case "$out" in
    *"holds the package manager's lock (process 4242 unattended-upgr); waiting"*) waited=yes ;;
    *) waited=no ;;
  esac
  check "locked=$1: said it waits: $waited, expected $4 (output: $out)" [ "$waited" = "$4" ]
  installed=no
  grep -q "install -y -qq --no-install-recommends krt-stand-in-package" "$work/log" 2>/dev/null && installed=yes
  check "locked=$1: installed: $installed, expected $5" [ "$installed" = "$5" ]
  echo "$out"
}

# The lock is held for three tries, then freed: it waits and installs.
run_case 3 120 0 yes yes > /dev/null
check "three refused tries, then the update and the install" [ "$(cat "$work/calls")" = 5 ]
# The lock is never freed: it gives up after its bound, naming the packages.
out=$(run_case always 2 1 yes no)
case "$out" in
  *"still holds the package manager's lock after 2 seconds"*"could not be installed: krt-stand-in-package"*) ;;
  *) echo "FAIL: giving up does not say why and what: $out" >&2; fail=1 ;;
esac
# Another failure is not waited for: the update and the install are each
# tried once, and the install's failure is named with apt-get's reason.
out=$(run_case broken 120 1 no no)
case "$out" in
  *"Unable to locate package"*) ;;
  *) echo "FAIL: apt-get's own message is not passed on: $out" >&2; fail=1 ;;
esac
check "another failure is not tried again" [ "$(cat "$work/calls")" = 2 ]
check "the failed install is not named with its reason: $out" has "install-deps: installing failed (apt-get install: E: Unable to locate package krt-stand-in-package) (after the package lists could not be updated: E: Unable to locate package krt-stand-in-package); these Debian packages could not be installed: krt-stand-in-package" "$out"
# A package source that cannot be read fails the update alone: the install
# is tried and succeeds, and the failed update is named.
out=$(run_case update-broken 120 0 no yes)
check "the failed update is not named with its reason: $out" has "install-deps: updating the package lists failed (apt-get update: E: The repository 'http://broken.example bookworm Release' does not have a Release file.); installing from the lists there are" "$out"
# A poll of no seconds is refused before the package manager is asked.
rm -f "$work/calls"
out=$(STUB_DIR="$work" LOCKED_CALLS=always KRT_DEPS_WAIT=2 KRT_DEPS_POLL=0 PATH="$work/bin:$PATH" \
      sh "$work/tools/install-deps.sh" 2>&1)
rc=$?
check "a poll of 0 seconds: exit status $rc (output: $out)" [ "$rc" = 1 ]
check "a poll of 0 seconds is not named: $out" sh -c 'printf "%s\n" "$1" | grep -qxF "install-deps: KRT_DEPS_POLL is at least 1 second, not \"0\""' sh "$out"
check "a poll of 0 seconds asked the package manager" [ ! -e "$work/calls" ]
exit $fail
