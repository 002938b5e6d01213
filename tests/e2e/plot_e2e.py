#!/usr/bin/env python3
"""End-to-end scenarios of the live plot: the real scanbench with the real simulated board on a
private Xvfb display, driven by real X input. The plot's mode and view come from its lines in
the program's trace (SCANBENCH_TRACE).

    plot_e2e.py SCENARIO --bin DIR --oracle PATH [--slow FACTOR] [--keep]

Exit codes: 0 passed, 1 failed, 77 skipped (a tool the run needs is missing; the reason is
printed).
"""

import ctypes
import os
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import (  # noqa: E402
    BU_SCAN_START, ONLINE_TITLE, PLOT_TITLE, PROGRAM, SB_RIGHT_ARROW, check,
    check_log_matches_dump, scenario_main, send_wm_delete)

SUMMARY_CAPTION = "Messergebnis"
CANVAS_POINT = (600, 450)  # inside the plot's drawing area of its 1200x800 window
WHEEL_UP = 4

SCENARIOS = {}


def scenario(fn):
    SCENARIOS[fn.__name__] = fn
    return fn


def views(entries):
    return [e for e in entries if e[0] == "view"]


def modes(entries):
    return [e[1] for e in entries if e[0] == "mode"]


def stop_scan_and_check_log(b):
    """Stops the scan, closes the summary and requires Data.Txt to hold every delivered record:
    the plot took nothing from the recording."""
    b.click(BU_SCAN_START)
    b.close_box(b.wait_box(SUMMARY_CAPTION))
    check_log_matches_dump(b)


@scenario
def plot_follow_pause_zoom(b):
    b.launch(args=["--plot"])
    plot = b.wait_plot()
    b.wait_plot_trace(lambda t: modes(t)[-1:] == ["follow"], "follow mode at the start")
    b.click(BU_SCAN_START)
    b.wait_trace(lambda t: ("text", "buScanStart", "Scan Stop") in t, "the caption Scan Stop")

    # Follow mode: the view ends at the newest record and moves on with the scan.
    def following_past(n):
        return lambda t: any(v[2] == v[3] and v[3] >= n for v in views(t))
    first = views(b.wait_plot_trace(following_past(1), "a view of the first records"))
    b.wait_plot_trace(following_past(first[-1][3] + 20000), "the view moving with the scan",
                      timeout=20)

    # Space pauses: the view holds while records keep coming.
    b.key_to(plot, "space")
    entries = b.wait_plot_trace(lambda t: modes(t)[-1:] == ["paused"], "the pause")
    held = views(entries)[-1]
    # Several pulls later (the plot's frames run in the same event loop) the view has held.
    b.wait_pulls(8)
    check(views(b.plot_trace())[-1] == held, "the view moved while paused")

    # Two wheel notches over the drawing area zoom in (to 1/1.25^2 of the span).
    b.xdo("mousemove", "--window", plot, *CANVAS_POINT, "click", WHEEL_UP, "click", WHEEL_UP)
    span = held[2] - held[1]
    entries = b.wait_plot_trace(
        lambda t: (views(t)[-1][2] - views(t)[-1][1]) <= span / 1.5, "a zoomed-in view")
    check(modes(entries)[-1] == "paused", "zooming left the pause")
    b.xdo("mousemove", "0", "0")

    # F returns to follow mode, with the followed window length again.
    b.key_to(plot, "f")
    b.wait_plot_trace(lambda t: modes(t)[-1:] == ["follow"], "follow mode after F")
    seen = views(b.plot_trace())[-1][3]
    b.wait_plot_trace(following_past(seen + 1), "the view following again")

    stop_scan_and_check_log(b)
    # Closing the main window ends the program, plot window and all.
    b.end_orderly()


@scenario
def plot_by_f2_and_menu(b):
    b.launch()
    check(not b.windows("^" + PLOT_TITLE + "$"), "a plot window without --plot")
    b.key_to(b.window, "F2")
    plot = b.wait_plot()

    # Closing the plot leaves the scan and the program alone.
    b.click(BU_SCAN_START)
    b.wait_trace(lambda t: ("text", "buScanStart", "Scan Stop") in t, "the caption Scan Stop")
    send_wm_delete(b.x.display, plot)
    deadline = time.monotonic() + b.t(10)
    while plot in b.windows() and time.monotonic() < deadline:
        time.sleep(0.05)
    check(plot not in b.windows(), "the plot window did not close")
    n = len(b.texts("laScanned"))
    b.wait_trace(lambda t: len([e for e in t if e[0] == "text" and e[1] == "laScanned"]) > n + 5,
                 "the scan going on after the plot closed")
    check(b.title() == ONLINE_TITLE, "closing the plot changed the title to %r" % b.title())

    # The background's context menu opens it again: right click, first entry.
    before = set(b.windows())
    b.xdo("mousemove", "--window", b.window, 250, 150, "click", 3)
    deadline = time.monotonic() + b.t(10)
    while not set(b.windows()) - before:
        check(time.monotonic() < deadline, "no context menu opened")
        time.sleep(0.05)
    b.xdo("key", "Down", "Return")
    plot = b.wait_plot()
    entries = b.wait_plot_trace(lambda t: any(v[3] > 0 for v in views(t)), "records in the plot")
    check(modes(entries)[-1] == "follow", "the reopened plot does not follow")

    stop_scan_and_check_log(b)
    b.end_orderly()


@scenario
def plot_arguments(b):
    # Any argument but --plot (or --help, --version alone): a usage line and exit code 2, before
    # any window or board call.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": b.x.display}
    run = subprocess.run([str(b.app_dir / PROGRAM), "--help"], cwd=b.work_dir, env=env,
                         capture_output=True, timeout=b.t(20))
    check(run.returncode == 0 and run.stdout.startswith(b"usage: scanbench [--plot]\n"),
          "--help: exit code %d, stdout %r" % (run.returncode, run.stdout))
    for args in (["--help", "--plot"], ["--plot", "--plot"], ["plot"], ["-platform", "xcb"]):
        run = subprocess.run([str(b.app_dir / PROGRAM)] + args, cwd=b.work_dir, env=env,
                             capture_output=True, timeout=b.t(20))
        check(run.returncode == 2, "%r: exit code %d" % (args, run.returncode))
        check(run.stderr == b"usage: scanbench [--plot]\n", "%r: stderr %r" % (args, run.stderr))
    check(not list(b.work_dir.iterdir()), "a refused start left files behind")
    # Without arguments it starts as before: the one window, online, and no plot.
    b.launch()
    # A slider step handled after the start: a plot shown at the start would be mapped by now.
    b.click(SB_RIGHT_ARROW)
    b.wait_title("2")
    check(not b.windows("^" + PLOT_TITLE + "$"), "a plot window without --plot")
    check(len(b.windows()) == 1, "windows: %r" % [b.name(w) for w in b.windows()])
    b.end_orderly()


TRIGGER_RGB = (0xFF, 0x8C, 0x00)  # the trigger point's mark
PLOT_LEFT = 4 + 132  # the canvas' margin in the window, the lane labels' margin in the canvas
PLOT_RIGHT_MARGIN = 4 + 10
SAW_PERIOD = 100000  # the simulated board's ramp on channel 1 (Col 2): -50 .. 50, then again


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def window_pixels(display, window, width, height):
    """The window's pixels as they are on the screen: a function (x, y) -> (r, g, b)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage = None  # a macro; the memory goes with the process of this test
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, "cannot open display %s" % display)
    try:
        image = x11.XGetImage(dpy, window, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        check(bool(image), "XGetImage failed")
        img = image.contents
        check(img.bits_per_pixel == 32, "a %d-bit display" % img.bits_per_pixel)
        data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        stride = img.bytes_per_line
    finally:
        x11.XCloseDisplay(dpy)

    def pixel(x, y):
        i = y * stride + 4 * x
        return data[i + 2], data[i + 1], data[i]
    return pixel


@scenario
def plot_trigger_sawtooth(b):
    """The plot settings file sets a Normal trigger on Col 2 (the board's ramp) rising through 0
    with hysteresis, a quarter of a one-second window before it: every window shown is triggered
    at the ramp's zero crossing, and the picture marks it a quarter of the way across."""
    config = b.root / ".config" / "scanbench"
    config.mkdir(parents=True, exist_ok=True)
    (config / "plot.ini").write_text(
        "[Plot]\nWindow=1\n[Trigger]\nMode=normal\nLane=Col 2\nEdge=rising\nLevel=0\n"
        "Hysteresis=1\nPre=25\n")
    b.launch(args=["--plot"])
    plot = b.wait_plot()
    b.click(BU_SCAN_START)
    b.wait_trace(lambda t: ("text", "buScanStart", "Scan Stop") in t, "the caption Scan Stop")

    def triggers(t):
        return [e for e in t if e[0] == "trigger"]
    # Two trigger points: the ramp crosses zero every 100,000 records (5 s at the top rate). A
    # window is traced again when its length follows the rate.
    entries = b.wait_plot_trace(lambda t: len(set(e[1] for e in triggers(t))) >= 2,
                                "two trigger points", timeout=30)
    for _, t, x0, x1 in triggers(entries):
        t, x0, x1 = int(t), int(x0), int(x1)
        # Rising through 0 half way up the ramp (0.001 a record); the noise (0.005) moves the
        # crossing by 5 records at most, and is far inside the hysteresis.
        check(abs(t % SAW_PERIOD - SAW_PERIOD // 2) <= 6,
              "trigger at record %d, not at the ramp's zero crossing" % t)
        check(x1 - x0 > 1000, "a window of %d records" % (x1 - x0))
        check(abs((t - x0) - (x1 - x0) / 4) <= 1, "the trigger at %d in [%d, %d)" % (t, x0, x1))
    # Each trigger line is followed by the view it set: the triggered window.
    shown = [(e, n) for e, n in zip(entries, entries[1:]) if e[0] == "trigger" and n[0] == "view"]
    check(shown, "no view after a trigger")
    for e, n in shown:
        check((int(e[2]), int(e[3])) == n[1:3], "the view %r is not the window of %r" % (n, e))

    # The picture: the trigger's mark a quarter of the way across the lanes.
    b.xdo("windowraise", plot)
    time.sleep(b.t(0.5))
    width, height = b.geometry(plot)
    pixel = window_pixels(b.x.display, plot, width, height)
    marked = [x for x in range(width)
              if sum(pixel(x, y) == TRIGGER_RGB for y in range(0, height, 2)) > 40]
    check(marked, "no trigger mark in the picture")
    columns = width - PLOT_LEFT - PLOT_RIGHT_MARGIN
    want = PLOT_LEFT + (t - x0 + 0.5) / (x1 - x0) * columns - 0.5
    check(len(marked) == 1 and abs(marked[0] - want) <= 1.5,
          "trigger mark at columns %r, expected near %.1f" % (marked, want))

    b.xdo("windowraise", b.window)  # the main window's button again
    stop_scan_and_check_log(b)
    b.end_orderly()


STALL_LIMIT_MS = 50


@scenario
def plot_used_hard_stalls_nothing(b):
    """The plot used hard during a scan at the board's top rate: a settings file near its size
    limit read at every opening, the window closed and opened again, zoomed, panned, followed,
    cursors and measurements toggled and moved, the trigger re-armed, the amplitude pane opened
    over the followed view and closed again. The GUI thread's longest
    stall (a 10 ms timer's lateness, traced from inside) stays under 50 ms, and Data.Txt holds
    every record the board delivered."""
    config = b.root / ".config" / "scanbench"
    config.mkdir(parents=True, exist_ok=True)
    text = ("[Plot]\nWindow=2\n[Lane Col 2]\nName=Feed\nUnit=mm\n[Trigger]\nMode=normal\n"
            "Lane=Col 2\nEdge=rising\nLevel=0\nHysteresis=1\nPre=25\n")
    text += "".join("; note %05d: what this bench measures and why, in a long comment\n" % i
                    for i in range(960))
    check(60 * 1024 < len(text) < 64 * 1024, "a settings file of %d bytes" % len(text))
    (config / "plot.ini").write_text(text)
    b.launch(args=["--plot"])
    plot = b.wait_plot()
    b.click(BU_SCAN_START)
    b.wait_trace(lambda t: ("text", "buScanStart", "Scan Stop") in t, "the caption Scan Stop")
    b.wait_plot_trace(lambda t: any(v[3] > 0 for v in views(t)), "records in the plot")

    for _ in range(3):
        b.key_to(plot, "a", "plus", "plus", "minus", "Left", "Right", "Home", "f")
        b.key_to(plot, "c", "period", "period", "shift+comma", "Tab", "period", "m")
        b.xdo("mousemove", "--window", plot, *CANVAS_POINT, "click", WHEEL_UP, "click", WHEEL_UP)
        b.key_to(plot, "r", "End", "r", "m", "c", "space", "space", "a")
        send_wm_delete(b.x.display, plot)
        deadline = time.monotonic() + b.t(10)
        while plot in b.windows() and time.monotonic() < deadline:
            time.sleep(0.05)
        b.key_to(b.window, "F2")
        plot = b.wait_plot()
        b.wait_pulls(4)

    b.xdo("mousemove", "0", "0")
    b.xdo("windowraise", b.window)
    stop_scan_and_check_log(b)
    # The stalls while the scan ran (the stop's own box and the start are the window's business).
    lines = b.trace_path.read_text().splitlines()
    check("plot\tstall\t0" in lines, "no stall gauge in the trace")
    stalls, scanning = [0], False
    for line in lines:
        if line == "text\tbuScanStart\tScan Stop":
            scanning = True
        elif line == "text\tbuScanStart\tScan Start":
            scanning = False
        elif scanning and line.startswith("plot\tstall\t"):
            stalls.append(int(line.split("\t")[2]))
    print("longest stall of the GUI thread during the scan: %d ms (%d of 5 ms or more)"
          % (max(stalls), len(stalls) - 1))
    check(max(stalls) < STALL_LIMIT_MS * b.slow,
          "the GUI thread stalled for %d ms (limit %d)" % (max(stalls), STALL_LIMIT_MS))
    b.end_orderly()


def main():
    return scenario_main(__doc__, SCENARIOS)


if __name__ == "__main__":
    sys.exit(main())
