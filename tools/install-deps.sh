#!/bin/sh
# Installs the Debian packages of tools/packages.txt that are missing, and
# says nothing when none is. Exits non-zero, naming the packages, when they
# cannot be installed.
list="$(dirname "$0")/packages.txt"
if [ ! -r "$list" ]; then
  echo "install-deps: cannot read $list" >&2
  exit 1
fi
missing=""
for pkg in $(sed -e 's/#.*//' "$list" | awk 'NF { print $1 }'); do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $pkg" ;;
  esac
done
[ -z "$missing" ] && exit 0

missing=${missing# }
echo "install-deps: installing the missing Debian packages: $missing"
if ! command -v apt-get > /dev/null 2>&1; then
  echo "install-deps: no apt-get on this machine; install these packages by hand: $missing" >&2
  exit 1
fi
sudo=""
if [ "$(id -u)" != 0 ]; then
  if command -v sudo > /dev/null 2>&1; then
    sudo="sudo"
  else
    echo "install-deps: installing needs root; as root run: apt-get install $missing" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive

# On a freshly booted machine the automatic updates may hold the package
# manager's lock for a while: wait for it, saying so, for at most
# KRT_DEPS_WAIT seconds (default 300), trying every KRT_DEPS_POLL seconds.
wait_total=${KRT_DEPS_WAIT:-300}
poll=${KRT_DEPS_POLL:-5}
case "$wait_total$poll" in
  *[!0-9]*|"") echo "install-deps: KRT_DEPS_WAIT and KRT_DEPS_POLL are whole seconds" >&2; exit 1 ;;
esac
# A poll of no seconds would ask the package manager without a pause for
# the whole wait.
if [ -z "$poll" ] || [ "$poll" -lt 1 ]; then
  echo "install-deps: KRT_DEPS_POLL is at least 1 second, not \"$poll\"" >&2
  exit 1
fi
deadline=$(( $(date +%s) + wait_total ))
said_waiting=""

# Runs apt-get with the arguments given; its output passes through, and a
# run refused only because another program holds the lock is tried again.
# On a failure, why holds apt-get's first error line (else its last line).
apt_get() {
  why=""
  while :; do
    exec 3>&1
    # shellcheck disable=SC2086
    err=$($sudo apt-get "$@" 2>&1 1>&3 3>&-)
    rc=$?
    exec 3>&-
    [ "$rc" = 0 ] && { [ -n "$err" ] && printf '%s\n' "$err" >&2; return 0; }
    why=$(printf '%s\n' "$err" | grep -m 1 '^E:')
    [ -n "$why" ] || why=$(printf '%s\n' "$err" | awk 'NF { last = $0 } END { print last }')
    [ -n "$why" ] || why="exit status $rc"
    case "$err" in
      *"Could not get lock"*|*"Unable to acquire the dpkg frontend lock"*|*"Unable to lock"*) ;;
      *) printf '%s\n' "$err" >&2; return "$rc" ;;
    esac
    if [ "$(date +%s)" -ge "$deadline" ]; then
      printf '%s\n' "$err" >&2
      echo "install-deps: another program still holds the package manager's lock after $wait_total seconds" >&2
      why="another program still holds the package manager's lock after $wait_total seconds"
      return "$rc"
    fi
    if [ -z "$said_waiting" ]; then
      holder=$(printf '%s\n' "$err" | sed -n 's/.*held by process \([0-9]*\)\( (\([^)]*\))\)\{0,1\}.*/ (process \1 \3)/p' | sed -e 's/ )$/)/' | head -n 1)
      echo "install-deps: another program holds the package manager's lock$holder; waiting for it (at most $wait_total seconds)"
      said_waiting=yes
    fi
    sleep "$poll"
  done
}

# The package lists may be stale or absent on a fresh machine. One package
# source that cannot be read (a broken mirror, a third-party list) fails the
# update, yet the install may find all it needs in the lists there are: it
# is tried all the same, and only its own failure fails the script.
update_failed=""
if ! apt_get update -qq; then
  update_failed=" (after the package lists could not be updated: $why)"
  echo "install-deps: updating the package lists failed (apt-get update: $why); installing from the lists there are" >&2
fi
# shellcheck disable=SC2086
if ! apt_get install -y -qq --no-install-recommends $missing; then
  echo "install-deps: installing failed (apt-get install: $why)$update_failed; these Debian packages could not be installed: $missing" >&2
  exit 1
fi
