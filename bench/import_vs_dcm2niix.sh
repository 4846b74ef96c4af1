#!/bin/sh
# Converts the 0.5 mm Colin head (Debian package mricron-data) into an axial
# directory of 316 16-bit slices of 301 x 370 and times our import against
# dcm2niix on the same directory: the import alone (import_bench), then the
# whole import to a project as the nyra-import tool does it (read, enhance,
# write the header, voxel and tag files and sync them) against dcm2niix
# writing its NIfTI, the two in turn, each a fresh process.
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
python3 - "$build/bin/nyra-import" "$work" "$runs" <<'PY'
import os, statistics, subprocess, sys, time
tool, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.makedirs(work + "/project", exist_ok=True)
os.makedirs(work + "/nifti", exist_ok=True)
def run(cmd):
    start = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit("failed: " + " ".join(cmd))
    return time.monotonic() - start, usage.ru_maxrss
ours, theirs, ourPeak, theirPeak = [], [], 0, 0
for _ in range(runs):
    t, m = run([tool, work + "/axial", work + "/project/head"])
    ours.append(t); ourPeak = max(ourPeak, m)
    t, m = run(["dcm2niix", "-o", work + "/nifti", "-f", "bench", work + "/axial"])
    theirs.append(t); theirPeak = max(theirPeak, m)
raw = os.path.getsize(work + "/project/head.raw")
ctr = os.stat(work + "/project/head.ctr")
print("project_median_seconds %.3f" % statistics.median(ours))
print("project_peak_memory_mib %.1f" % (ourPeak / 1024))
print("project_peak_memory_over_voxel_bytes %.2f" % (ourPeak * 1024 / raw))
print("project_tag_file_bytes %d on_disk %d" % (ctr.st_size, ctr.st_blocks * 512))
print("dcm2niix_nifti_median_seconds %.3f" % statistics.median(theirs))
print("project_over_dcm2niix_time %.2f" % (statistics.median(ours) / statistics.median(theirs)))
print("project_over_dcm2niix_pairs " + " ".join("%.2f" % (a / b) for a, b in zip(ours, theirs)))
PY
rm -rf "$work"
