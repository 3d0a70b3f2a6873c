#!/bin/sh
# Runs a test program with an empty state folder of its own.
root="$1"; shift
rm -rf "$root" && mkdir -p "$root" || exit 1
exec "$@"
