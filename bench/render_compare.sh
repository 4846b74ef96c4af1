#!/usr/bin/env bash
# Our 3D view beside VTK's GPU ray caster on the same volume, viewport and
# sample distance, alternating the two so that machine load hits both alike.
# usage: bench/render_compare.sh [BUILD_DIR] [NIFTI] [SIZE] [FRAMES] [ROUNDS] [DICOM]
# Ours reads the NIfTI's raw values (as VTK does) and, given DICOM (the same
# head written by nyra-colin2dcm), also the imported and equalised series
# that the program shows.
# Needs: scripts/setup --bench (python3-vtk9, python3-nibabel), a build with
# the render_bench target, and a display (runs under xvfb-run otherwise).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
nifti=${2:-/usr/share/mricron/templates/ch2.nii.gz}
size=${3:-512}
frames=${4:-20}
rounds=${5:-3}
dicom=${6:-}
vtk_script=${NYRA_VTK_BENCH:-$root/../shared/bench/vtk_raycast_bench.py}
run() {
  if [[ -z "${DISPLAY:-}" ]]; then
    LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    LIBGL_ALWAYS_SOFTWARE=1 "$@"
  fi
}
for ((i = 1; i <= rounds; i++)); do
  echo "round $i (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  run "$build/bin/render_bench" --nifti "$nifti" --size "$size" --frames "$frames" --step-mm 1.0 | grep -E '^render3d_ms|^slice_ms'
  if [[ -n "$dicom" ]]; then
    echo -n "imported series: "
    run "$build/bin/render_bench" --dicom "$dicom" --size "$size" --frames "$frames" --step-mm 1.0 | grep -E '^render3d_ms'
  fi
  if [[ -f "$vtk_script" ]]; then
    run /usr/bin/python3 "$vtk_script" "$nifti" "$size" "$frames" 1.0 | grep vtk_ms
  else
    echo "no VTK script at $vtk_script"
  fi
done
