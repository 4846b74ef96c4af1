#!/bin/sh
# Converts the 0.5 mm Colin head (Debian package mricron-data) into an axial
# directory of 316 16-bit slices of 301 x 370 and times our import against
# dcm2niix on the same directory.
#   bench/import_vs_dcm2niix.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-7}
head=/usr/share/mricron/templates/ch2better.nii.gz
work=${TMPDIR:-/tmp}/nyra-import-bench
[ -r "$head" ] || { echo "missing $head (package mricron-data)" >&2; exit 1; }
command -v dcm2niix >/dev/null || { echo "missing dcm2niix (package dcm2niix)" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
"$build/bin/nyra-colin2dcm" --layout axial --bits 16 "$head" "$work/axial" >/dev/null
echo "import_slices $(ls "$work/axial" | wc -l)"
"$build/bin/import_bench" "$work/axial" "$runs"
rm -rf "$work"
