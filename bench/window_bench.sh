#!/usr/bin/env bash
# The real main window while the user rotates the 3D view: frames/s of the 3D
# view, frames drawn by the slice views meanwhile, and the time from the
# release to the last frame. Three cases: the 1 mm Colin head in the default
# window, the 0.5 mm head with the 3D view maximised, and the 0.5 mm head in a
# 1600 x 1000 window. Each case starts its own Xvfb and program.
# usage: bench/window_bench.sh [BUILD_DIR] [ROUNDS] [SECONDS]
# Needs: xdotool, xwd and ImageMagick's convert (scripts/setup --bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-1}
seconds=${3:-6}
colin1=${NYRA_COLIN1:-/tmp/nyra-colin1}
colin05=${NYRA_COLIN05:-/tmp/nyra-colin05}
[[ -d $colin1 ]] || "$build/bin/nyra-colin2dcm" /usr/share/mricron/templates/ch2.nii.gz "$colin1" >/dev/null
[[ -d $colin05 ]] || "$build/bin/nyra-colin2dcm" /usr/share/mricron/templates/ch2better.nii.gz "$colin05" >/dev/null
bench=$root/bench/window/window_bench.py
for ((i = 1; i <= rounds; i++)); do
  echo "round $i (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  python3 "$bench" "$build" "$colin1" --case colin1mm_default --seconds "$seconds"
  python3 "$bench" "$build" "$colin05" --case colin05mm_maximized --maximize-3d --seconds "$seconds"
  python3 "$bench" "$build" "$colin05" --case colin05mm_1600x1000 --window 1600x1000 --seconds "$seconds"
done
