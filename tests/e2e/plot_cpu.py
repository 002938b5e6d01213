#!/usr/bin/env python3
"""The live plot's CPU at the simulated board's top rate against the window alone: two scanbench
runs at once, each with its own board and folders and the same scan (endless, time factor 1),
one with the live plot open and following (--plot), one without.

    plot_cpu.py --bin DIR --oracle PATH [--seconds 60] [--baseline DIR | --amplitudes]

With --baseline, the live plot of two builds instead: the programs in DIR (an earlier build) and
in --bin, each with the plot open and following, at once, so both see the same machine.

With --amplitudes, the live plot without and with its amplitude pane (opened by A, over the
followed view: the last 65,536 of its records transformed at every step of the view), at once.

For each: user + system CPU time over wall time while the scan runs (from /proc), and resident
memory at the start and the end of that span; both logs are checked against what their boards
delivered. A measurement, not a test: it prints the figures and fails only when a run goes wrong.
"""

import argparse
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
from cpu_compare import figures, sample, side_by_side  # noqa: E402
from harness import BU_SCAN_START, Bench, Failure, check  # noqa: E402
import time  # noqa: E402


def run(b, seconds, plot, result, amplitudes=False):
    try:
        b.launch(args=["--plot"] if plot else [])
        if plot:
            window = b.wait_plot()
        if amplitudes:
            b.key_to(window, "a")
            b.wait_plot_trace(lambda t: ("amplitudes", "on") in t, "the amplitude pane open")
        b.click(BU_SCAN_START)
        b.wait_trace(lambda t: ("text", "buScanStart", "Scan Stop") in t, "Scan Stop")
        time.sleep(2.0)  # past the plot's first frames and the rate's first estimate
        first = sample(b.proc.pid)
        time.sleep(seconds - 1.0)
        last = sample(b.proc.pid)
        b.click(BU_SCAN_START)
        b.close_box(b.wait_box("Messergebnis", timeout=30))
        b.end_orderly(timeout=30)
        check(b.log_bytes() == b.expected_log(), "the log differs from its board's")
        result.update(figures(first, last))
        if amplitudes:
            counts = [t for t in b.plot_trace() if t[:2] == ("amplitudes", "transforms")]
            check(counts, "the amplitude pane transformed nothing")
            result["transforms"] = int(counts[-1][2])
            result["length"] = int(counts[-1][3])
    except Exception as e:  # reported by the caller
        result["error"] = e


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--oracle", required=True)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--baseline", help="an earlier build's program folder")
    parser.add_argument("--amplitudes", action="store_true",
                        help="the plot without and with its amplitude pane")
    args = parser.parse_args()
    if args.baseline and args.amplitudes:
        parser.error("--baseline and --amplitudes compare different things: one at a time")
    if args.baseline:
        return compare_builds(args)
    if args.amplitudes:
        return compare_pane(args)
    try:
        with Bench(args.bin, args.oracle, "cpu-alone") as alone, \
                Bench(args.bin, args.oracle, "cpu-plot") as plotted:
            results = side_by_side(
                [("window", alone, lambda b, seconds, r: run(b, seconds, False, r)),
                 ("window+plot", plotted, lambda b, seconds, r: run(b, seconds, True, r))],
                args.seconds)
    except Failure as e:
        print("plot_cpu FAILED:", e)
        return 1
    w, p = results["window"], results["window+plot"]
    print("the live plot adds %.2f points of one core" % (100 * (p["share"] - w["share"])))
    return 0


def compare_builds(args):
    try:
        with Bench(args.baseline, args.oracle, "cpu-before") as before, \
                Bench(args.bin, args.oracle, "cpu-after") as after:
            results = side_by_side(
                [("before+plot", before, lambda b, seconds, r: run(b, seconds, True, r)),
                 ("after+plot", after, lambda b, seconds, r: run(b, seconds, True, r))],
                args.seconds)
    except Failure as e:
        print("plot_cpu FAILED:", e)
        return 1
    b, a = results["before+plot"], results["after+plot"]
    print("this build's plot takes %.2f points of one core more than the baseline's"
          % (100 * (a["share"] - b["share"])))
    return 0


def compare_pane(args):
    try:
        with Bench(args.bin, args.oracle, "cpu-plot") as plain, \
                Bench(args.bin, args.oracle, "cpu-amplitudes") as pane:
            results = side_by_side(
                [("plot", plain, lambda b, seconds, r: run(b, seconds, True, r)),
                 ("plot+amplitudes", pane,
                  lambda b, seconds, r: run(b, seconds, True, r, amplitudes=True))],
                args.seconds)
    except Failure as e:
        print("plot_cpu FAILED:", e)
        return 1
    p, a = results["plot"], results["plot+amplitudes"]
    print("the amplitude pane ran %d transforms of %d records (by the end of the scan)"
          % (a["transforms"], a["length"]))
    print("the amplitude pane adds %.2f points of one core to the plot"
          % (100 * (a["share"] - p["share"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
