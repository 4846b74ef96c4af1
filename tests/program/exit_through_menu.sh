#!/usr/bin/env bash
# Starts the built program from its program directory on the current X
# display, waits for its main window, quits through File > "&Exit" (its
# accelerator Alt+F4) and expects exit status 0.
# With a third argument the program starts with it (a DICOM file or
# directory to import); a refused import would leave a modal error box that
# keeps the window from closing.
set -u
program_dir=$1
out_dir=$2
source=${3:-}
cd "$program_dir" || exit 1
# No accessibility bus runs under Xvfb: GTK need not load its AT-SPI bridge.
export NO_AT_BRIDGE=1
log="$out_dir/exit_test${source:+_with_argument}.log"
if [[ -n "$source" ]]; then
  ./nyra "$source" >"$log" 2>&1 &
else
  ./nyra >"$log" 2>&1 &
fi
pid=$!
win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --name "^Nyra 2.0 - Lumeward for 3D MRI Neuro-Images$" 2>/dev/null | head -n 1)
  [[ -n "$win" ]] && break
  sleep 0.2
done
if [[ -z "$win" ]]; then
  echo "main window did not appear"; kill "$pid" 2>/dev/null; exit 1
fi
sleep 1
# No window manager runs under Xvfb: give the window the input focus ourselves,
# then type the accelerator of "&Exit" through XTEST.
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
sleep 0.5
xdotool key alt+F4
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
  echo "program still running after Exit"; kill "$pid"; exit 1
fi
wait "$pid"
status=$?
echo "exit status $status"
[[ $status -eq 0 ]]
