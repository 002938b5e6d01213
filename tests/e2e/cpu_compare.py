#!/usr/bin/env python3
"""CPU and memory of scanrec against the window, recording the same time at the simulated
board's top rate in the same run (both at once, each with its own board and folders).

    cpu_compare.py --bin DIR --oracle PATH [--seconds 60]

For each program: user + system CPU time over wall time while the scan runs (from /proc, between
the start of the recording and just before its stop), and resident memory at the start and at
the end of that span. Both logs are checked against what their boards delivered. A measurement,
not a test: it prints the figures and fails only when a run goes wrong.
"""

import argparse
import os
import sys
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import BU_SCAN_START, Bench, Failure, check  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def sample(pid):
    """(cpu seconds, wall seconds, rss KiB) of a running process."""
    fields = Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime
    rss = 0
    for line in Path("/proc/%d/status" % pid).read_text().splitlines():
        if line.startswith("VmRSS:"):
            rss = int(line.split()[1])
    return cpu, time.monotonic(), rss


def figures(first, last):
    cpu = last[0] - first[0]
    wall = last[1] - first[1]
    return {"cpu": cpu, "wall": wall, "share": cpu / wall, "rss_start": first[2],
            "rss_end": last[2]}


def window_run(b, seconds, result):
    try:
        b.launch()
        b.click(BU_SCAN_START)
        b.wait_trace(lambda t: ("text", "buScanStart", "Scan Stop") in t, "Scan Stop")
        first = sample(b.proc.pid)
        time.sleep(seconds - 1.0)
        last = sample(b.proc.pid)
        time.sleep(1.0)
        b.click(BU_SCAN_START)
        b.close_box(b.wait_box("Messergebnis", timeout=30))
        b.end_orderly(timeout=30)
        check(b.log_bytes() == b.expected_log(), "the window's log differs from its board's")
        result.update(figures(first, last))
    except Exception as e:  # reported by the caller
        result["error"] = e


def scanrec_run(b, seconds, result):
    try:
        proc = b.start_cli(["endless", str(seconds), "--quiet"])
        b.wait_cli_text("record size: 72\n")
        first = sample(proc.pid)
        time.sleep(seconds - 1.0)
        last = sample(proc.pid)
        rc, _, err = b.wait_cli(timeout=30)
        check(rc == 0, "scanrec exit code %s: %s" % (rc, err))
        check(b.log_bytes() == b.expected_log(), "scanrec's log differs from its board's")
        result.update(figures(first, last))
    except Exception as e:
        result["error"] = e


def side_by_side(runs, seconds):
    """Runs each (name, bench, run) at once, run(bench, seconds, result) filling its result, and
    prints each one's figures; raises Failure when one went wrong. Returns the results by name."""
    results = {name: {} for name, _, _ in runs}
    threads = [threading.Thread(target=run, args=(bench, seconds, results[name]))
               for name, bench, run in runs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name, r in results.items():
        if "error" in r:
            raise Failure("%s: %s" % (name, r["error"]))
    print("endless scan at time factor 1, both at once, %.0f s each" % seconds)
    for name, r in results.items():
        print("%-12s CPU %.2f s over %.1f s wall = %.2f %% of a core; resident memory %d KiB "
              "at the start, %d KiB at the end" % (name, r["cpu"], r["wall"], 100 * r["share"],
                                                    r["rss_start"], r["rss_end"]))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--oracle", required=True)
    parser.add_argument("--seconds", type=float, default=60.0)
    args = parser.parse_args()
    try:
        with Bench(args.bin, args.oracle, "cpu-window") as wb, \
                Bench(args.bin, args.oracle, "cpu-scanrec", display=False) as cb:
            results = side_by_side([("scanbench", wb, window_run), ("scanrec", cb, scanrec_run)],
                                   args.seconds)
    except Failure as e:
        print("cpu_compare FAILED:", e)
        return 1
    w, c = results["scanbench"], results["scanrec"]
    print("scanrec uses %.1f %% of the window's CPU time" % (100 * c["share"] / w["share"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
