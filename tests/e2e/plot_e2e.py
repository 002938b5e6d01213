#!/usr/bin/env python3
"""End-to-end scenarios of the live plot: the real scanbench with the real simulated board on a
private Xvfb display, driven by real X input. The plot's mode and view come from its lines in
the program's trace (SCANBENCH_TRACE).

    plot_e2e.py SCENARIO --bin DIR --oracle PATH [--slow FACTOR] [--keep]

Exit codes: 0 passed, 1 failed, 77 skipped (a tool the run needs is missing; the reason is
printed).
"""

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
    # Any argument but --plot: a usage line and exit code 2, before any window or board call.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": b.x.display}
    for args in (["--help"], ["--plot", "--plot"], ["plot"], ["-platform", "xcb"]):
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


def main():
    return scenario_main(__doc__, SCENARIOS)


if __name__ == "__main__":
    sys.exit(main())
