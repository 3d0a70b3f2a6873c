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
# The package lists may be stale or absent on a fresh machine.
# shellcheck disable=SC2086
if ! $sudo apt-get update -qq || ! $sudo apt-get install -y -qq --no-install-recommends $missing; then
  echo "install-deps: these Debian packages could not be installed: $missing" >&2
  exit 1
fi
