#!/usr/bin/env python3
"""Frame rate of the real main window while the user rotates the 3D view.

Starts the built program under its own Xvfb with a DICOM series as its
start-up argument, preloads libswaplog.so (every buffer swap of every GL
window logged with its time and geometry), drags the left mouse button over
the 3D view with xdotool (100 motion events per second, as a mouse gives),
releases, and reads the log. Each canvas is a GL window of its own.

Prints one line per figure:
  <case> view3d_fps <frames/s of the 3D view during the drag>
  <case> slice_frames <frames drawn by the three slice views during the drag>
  <case> settle_ms <time from the release to the last 3D frame that follows it>

usage: window_bench.py BUILD_DIR DICOM [--case NAME] [--maximize-3d]
                       [--window WxH] [--seconds S] [--screen WxH]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time


def run(cmd, env=None, check=True):
    return subprocess.run(cmd, env=env, check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def read_log(path):
    rows = []
    with open(path) as f:
        for line in f:
            p = line.split()
            if len(p) == 6:
                rows.append((int(p[0]), float(p[1]), int(p[2]), int(p[3]), int(p[4]), int(p[5])))
    return rows


def windows(rows, since=0.0):
    """Latest geometry of each GL window that swapped after `since`."""
    last = {}
    for w, t, x, y, ww, hh in rows:
        if t >= since:
            last[w] = (x, y, ww, hh)
    return last


def wait_for(pred, timeout, what):
    end = time.time() + timeout
    while time.time() < end:
        v = pred()
        if v:
            return v
        time.sleep(0.2)
    sys.exit("window_bench: timed out waiting for " + what)


def screenshot(display, path):
    xwd = subprocess.run(["xwd", "-root", "-display", display], stdout=subprocess.PIPE, check=True).stdout
    subprocess.run(["convert", "xwd:-", path], input=xwd, check=True)


def find_maximize_button(display, canvas, others, tmpdir):
    """The 3D view's maximise button: the lowest blue (#286EC8) icon above the
    3D canvas and left of the slice column (its title strip)."""
    png = os.path.join(tmpdir, "find.ppm")
    screenshot(display, png)
    with open(png, "rb") as f:
        data = f.read()
    # Binary PPM: "P6", width, height, maximum, then the pixels; lines from # on are comments.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    pix = data[pos + 1:]
    x0, y0, cw, ch = canvas
    right = min([o[0] for o in others] + [w]) - 4
    best = None
    for y in range(max(0, y0 - 200), y0):
        for x in range(x0, right):
            i = 3 * (y * w + x)
            if pix[i:i + 3] == b"\x28\x6e\xc8":
                best = (x, y) if best is None or y > best[1] or (y == best[1] and x > best[0]) else best
    if best is None:
        sys.exit("window_bench: maximise button not found")
    return best[0] - 3, best[1] - 3


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("dicom")
    ap.add_argument("--case", default="default")
    ap.add_argument("--maximize-3d", action="store_true")
    ap.add_argument("--window", default="")
    ap.add_argument("--seconds", type=float, default=6.0)
    ap.add_argument("--screen", default="1920x1200")
    ap.add_argument("--display", default=":77")
    ap.add_argument("--shot", default="")
    a = ap.parse_args()

    bindir = os.path.join(os.path.abspath(a.build), "bin")
    preload = os.path.join(os.path.abspath(a.build), "bench", "libswaplog.so")
    if not os.path.exists(preload):
        preload = os.path.join(bindir, "libswaplog.so")
    tmpdir = tempfile.mkdtemp(prefix="nyra-winbench-")
    log = os.path.join(tmpdir, "swaps.log")
    xvfb = subprocess.Popen(["Xvfb", a.display, "-screen", "0", a.screen + "x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=a.display, LIBGL_ALWAYS_SOFTWARE="1", NYRA_SWAPLOG=log, LD_PRELOAD=preload,
               NO_AT_BRIDGE="1")
    prog = None
    try:
        time.sleep(1.0)
        prog = subprocess.Popen([os.path.join(bindir, "nyra"), os.path.abspath(a.dicom)], cwd=bindir, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xd = dict(os.environ, DISPLAY=a.display)
        # The import is done when the four view canvases have drawn.
        wait_for(lambda: os.path.exists(log) and len(windows(read_log(log))) >= 4, 300, "the four views")
        time.sleep(2.0)
        if a.window:
            ww, hh = a.window.split("x")
            wid = run(["xdotool", "search", "--onlyvisible", "--name", "Nyra"], env=xd).stdout.split()[0]
            run(["xdotool", "windowsize", "--sync", wid, ww, hh], env=xd, check=False)
            run(["xdotool", "windowmove", "--sync", wid, "0", "0"], env=xd, check=False)
            time.sleep(3.0)
        geo = windows(read_log(log), since=time.monotonic() - 1.5) or windows(read_log(log))
        view3d = max(geo.items(), key=lambda kv: kv[1][2] * kv[1][3])
        if a.maximize_3d:
            others = [g for k, g in geo.items() if k != view3d[0]]
            bx, by = find_maximize_button(a.display, view3d[1], others, tmpdir)
            run(["xdotool", "mousemove", str(bx), str(by), "click", "1"], env=xd)
            time.sleep(3.0)
            if os.environ.get("WINBENCH_DEBUG"):
                print("maximise button at", bx, by)
                screenshot(a.display, os.path.join(tmpdir, "after-maximize.png"))
                print("screenshots in", tmpdir)
            geo = windows(read_log(log), since=time.monotonic() - 2.5) or windows(read_log(log))
            view3d = max(geo.items(), key=lambda kv: kv[1][2] * kv[1][3])
        wid3d, (x, y, w, h) = view3d
        cx, cy = x + w // 2, y + h // 2
        amp = max(20, min(w, h) // 4)
        n = int(a.seconds * 100)
        cmd = ["xdotool", "mousemove", str(cx - amp), str(cy), "sleep", "0.3", "mousedown", "1"]
        for i in range(n):
            # Back and forth across the view: a steady rotation about the vertical axis.
            phase = (i % 100) / 100.0
            dx = int(amp * (4 * phase - 1 if phase < 0.5 else 3 - 4 * phase))
            cmd += ["mousemove", str(cx + dx), str(cy + (i % 7) - 3), "sleep", "0.01"]
        cmd += ["mouseup", "1"]
        time.sleep(1.0)
        start = time.monotonic()
        run(cmd, env=xd)
        release = time.monotonic()
        time.sleep(1.5)
        if a.shot:
            screenshot(a.display, a.shot)
        rows = read_log(log)
        # The drag proper: from the press (0.3 s after the start) to the release.
        t0, t1 = start + 0.3, release
        frames3d = [t for wid, t, *_ in rows if wid == wid3d and t0 <= t <= t1]
        slices = [t for wid, t, *_ in rows if wid != wid3d and t0 <= t <= t1]
        after = [t for wid, t, *_ in rows if wid == wid3d and t > t1]
        fps = (len(frames3d) - 1) / (frames3d[-1] - frames3d[0]) if len(frames3d) > 1 else 0.0
        settle = (after[-1] - t1) * 1000 if after else 0.0
        print("%s view3d_fps %.1f (3D view %dx%d, %d frames in %.1f s of drag)" %
              (a.case, fps, w, h, len(frames3d), t1 - t0))
        print("%s slice_frames %d (frames drawn by the slice views during the drag)" % (a.case, len(slices)))
        print("%s settle_ms %.0f (release to the last 3D frame after it; %d frames after the release)" %
              (a.case, settle, len(after)))
    finally:
        if prog:
            prog.kill()
            prog.wait()
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    main()
