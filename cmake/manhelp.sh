#!/bin/sh
# help2man runs this in place of a tool: the tool's own --help and --version
# with its usage lines in the form help2man reads as the synopsis ("Usage:",
# a further form as "or:") and the text before the options unindented, so
# that it reads as the description rather than as an option's.
# usage: KRT_MAN_TOOL=PROGRAM manhelp.sh --help|--version
out=$("$KRT_MAN_TOOL" "$@") || exit $?
name=$(basename "$KRT_MAN_TOOL")
printf '%s\n' "$out" | sed -e '1s/^usage:/Usage:/' -e "2s/^ *$name /  or:  $name /" -e '2,/^ *-/{/^ *-/!s/^  //;}'
