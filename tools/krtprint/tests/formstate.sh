# Sourced by the krtprint tests that print overlay forms. forms_state
# WORKDIR DRIVERDIR makes a fresh state folder in WORKDIR (exported as
# KRT_ROOT, with KRT_DRIVER_DIR) whose forms service holds form 1,
# "letter", with a small form file; forms_row ID NAME FILE adds a row to
# the service's index (its file is the caller's to make). Sets dir and
# forms; fail names the calling test and ends it.
fail() { echo "${0##*/}: $*" >&2; exit 1; }

forms_state() {
  dir=$1
  rm -rf "$dir"
  mkdir -p "$dir/state/formsvc"
  export KRT_ROOT="$dir/state" KRT_DRIVER_DIR="$2"
  forms="$dir/state/formsvc"
  : > "$forms/forms.idx"
  forms_row 1 letter LETTER.GVX
  printf '\035100X\035100Y\0351;8;1;0bi{I\377' > "$forms/LETTER.GVX"
}

forms_row() {
  printf '%s\tF\t0\t0\t0\t0\t0\t%s\t%s\n' "$1" "$2" "$3" >> "$forms/forms.idx"
}
