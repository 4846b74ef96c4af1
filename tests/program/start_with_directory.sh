#!/usr/bin/env bash
# Converts Debian's Colin head into an axial DICOM directory with the
# project's tool, starts the program with that directory as its argument and
# closes it through "&Exit": the import must leave no error box behind and
# the program must report success.
set -u
program_dir=$1
out_dir=$2
colin=/usr/share/mricron/templates/ch2.nii.gz
[[ -f "$colin" ]] || { echo "$colin is missing (package mricron-data)"; exit 1; }
series="$out_dir/startup_series"
rm -rf "$series"
"$program_dir/nyra-colin2dcm" "$colin" "$series" >/dev/null || exit 1
exec "$(dirname "$0")/exit_through_menu.sh" "$program_dir" "$out_dir" "$series"
