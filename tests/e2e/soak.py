#!/usr/bin/env python3
"""Soak run of scanbench: an endless scan at the simulated board's default time factor for a
given number of minutes, driven through the real window under Xvfb, or (--program scanrec)
recorded by scanrec from a shell without a display.

    soak.py --minutes N --bin DIR --oracle PATH [--program scanbench|scanrec] [--plot] [--keep]

With --plot the live plot window is open (and following) for the whole run.

Prints records delivered (by the board), records logged (lines in Data.Txt), gaps in the
sequence numbers of column 1, spool overflows and resident memory after the first minute and
at the end. Fails (exit 1) unless delivered = logged, no gaps, no overflows and the memory grew
by less than 1 MiB after the first minute.
"""

import argparse
import os
import re
import signal
import struct
import sys
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import BU_SCAN_START, CLI, PROGRAM, Bench, Failure, check  # noqa: E402

SUMMARY_CAPTION = "Messergebnis"
WARM_UP_SECONDS = 60
MAX_GROWTH_KIB = 1024
# The live plot fills its bounded store (a detail ring of 2^20 records and a pyramid of at most
# 2 x 2^16 bins of 64 bytes, 9 lanes each: 144 MiB) over the first minutes of a scan at the top
# rate. Its trace gives the store's size, so the program's growth beyond the store's own is held
# to the same 1 MiB as without the plot.
PLOT_STORE_KIB = 144 * 1024
SPOOL_OVERFLOW = 0x10  # status bit, sticky until the next start


def rss_kib(pid):
    """The process's own resident memory: anonymous pages (heap, stores, stacks). Pages of the
    libraries and fonts mapped from files come in as code first runs and are no growth of it."""
    for line in Path("/proc/%d/status" % pid).read_text().splitlines():
        if line.startswith("RssAnon:"):
            return int(line.split()[1])
    raise Failure("no RssAnon for pid %d" % pid)


SEQUENCE_RE = re.compile(rb"^ *(-?\d+)\t", re.M)


def scan_log(path):
    """(lines, gaps, whole) of Data.Txt: a gap is any line whose sequence number is not one more
    than the line before it, the first being 0; whole is False when the file ends mid-line."""
    lines = gaps = 0
    expected = 0
    tail = b""
    with open(path, "rb") as f:
        while True:
            chunk = f.read(1 << 24)
            if not chunk:
                break
            data = tail + chunk
            cut = data.rfind(b"\r\n") + 2
            data, tail = data[:cut], data[cut:]
            count = data.count(b"\r\n")
            seqs = [int(x) for x in SEQUENCE_RE.findall(data)]
            check(len(seqs) == count, "a line of Data.Txt without a sequence number")
            if seqs != list(range(expected, expected + count)):
                for seq in seqs:
                    gaps += seq != expected
                    expected = seq + 1
            expected = seqs[-1] + 1 if seqs else expected
            lines += count
    return lines, gaps, tail == b""


class DumpCounter(threading.Thread):
    """Reads the board's dump through a FIFO as it is written and keeps only counts: half an
    hour at 20,000 records per second would be 2.6 GB on disk. Counts what the program may log
    (the same rule as expected_log) and the gaps in the sequence numbers delivered."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.records = 0
        self.gaps = 0
        self.reads = 0
        self.max_left = 0  # most records left in the spool after a read
        self.error = None
        os.mkfifo(path)

    def run(self):
        try:
            with open(self.path, "rb", buffering=0) as f:
                self._consume(f)
        except Exception as e:  # reported by the caller
            self.error = e

    def _exactly(self, f, n):
        parts, left = [], n
        while left:
            chunk = f.read(min(left, 1 << 20))
            if not chunk:
                if left == n:
                    return None
                raise Failure("the dump ends inside a read")
            parts.append(chunk)
            left -= len(chunk)
        return b"".join(parts)

    def _consume(self, f):
        expected = 0
        while True:
            header = self._exactly(f, 16)
            if header is None:
                return
            tag, returned, capacity, placed = struct.unpack("<4s3i", header)
            check(tag == b"PULL" and 0 < placed <= capacity, "bad dump frame")
            data = self._exactly(f, placed)
            self.reads += 1
            count = returned // 72 if 0 < returned <= capacity else 0
            if count == 0:
                continue
            self.max_left = max(self.max_left, struct.unpack_from("<i", data, 0)[0])
            first = struct.unpack_from("<i", data, 4)[0]
            last = struct.unpack_from("<i", data, 4 + 72 * (count - 1))[0]
            self.gaps += (first != expected) + (last != first + count - 1)
            expected = last + 1
            self.records += count


def plot_store_kib(b):
    """The live plot's store as last traced, in KiB."""
    shown = [e for e in b.plot_trace() if e[0] == "view"]
    check(shown, "the plot traced no view")
    return shown[-1][4] // 1024


def record_with_window(b, minutes, fifo, plot=False):
    """(summary text, status words shown, RSS after warm-up, warm-up seconds, RSS at the end,
    growth of the plot's store in between in KiB)"""
    b.launch(dump=False, extra_env={"ZORIX_DUMP": str(fifo)}, args=["--plot"] if plot else [])
    if plot:
        b.wait_plot()
    b.click(BU_SCAN_START)
    b.wait_trace(lambda t: ("text", "buScanStart", "Scan Stop") in t, "the caption Scan Stop")
    started = time.monotonic()
    total = minutes * 60.0
    warm = min(WARM_UP_SECONDS, total / 2)
    time.sleep(warm)
    rss_start = rss_kib(b.proc.pid)
    store_start = plot_store_kib(b) if plot else 0
    while time.monotonic() - started < total:
        time.sleep(min(10.0, max(0.0, total - (time.monotonic() - started))))
        b._alive()
    rss_end = rss_kib(b.proc.pid)
    store_end = plot_store_kib(b) if plot else 0
    b.click(BU_SCAN_START)
    box = b.wait_box(SUMMARY_CAPTION, timeout=60)
    summary = b.boxes()[-1][1]
    b.close_box(box)
    statuses = set(b.texts("laScannerStatus"))
    b.end_orderly(timeout=60)
    return summary, statuses, rss_start, warm, rss_end, store_end - store_start


STATUS_RE = re.compile(r"(?:status |^status: )([0-9A-F]{8})", re.M)


def record_with_scanrec(b, minutes, fifo):
    """The same from scanrec: its own deadline, the summary on standard output, the status
    words from its progress lines and its closing status line."""
    total = minutes * 60.0
    proc = b.start_cli(["endless", "%.3f" % total], dump=False,
                       extra_env={"ZORIX_DUMP": str(fifo)})
    b.wait_cli_text("record size: 72\n")
    started = time.monotonic()
    warm = min(WARM_UP_SECONDS, total / 2)
    time.sleep(warm)
    rss_start = rss_end = rss_kib(proc.pid)
    # The last reading before scanrec ends its scan by itself.
    while time.monotonic() - started < total - 1.0:
        time.sleep(min(1.0, max(0.0, total - 1.0 - (time.monotonic() - started))))
        check(proc.poll() is None, "scanrec ended early with %s" % proc.returncode)
        rss_end = rss_kib(proc.pid)
    rc, out, err = b.wait_cli(timeout=60)
    check(rc == 0, "scanrec exit code %s" % rc)
    statuses = set(STATUS_RE.findall(err))
    check(statuses, "scanrec showed no status word")
    return out.decode(), statuses, rss_start, warm, rss_end, 0


def run(b, minutes, program, plot=False):
    fifo = b.root / "dump.fifo"
    counter = DumpCounter(fifo)
    counter.start()
    if program == CLI:
        recorded = record_with_scanrec(b, minutes, fifo)
    else:
        recorded = record_with_window(b, minutes, fifo, plot)
    summary, statuses, rss_start, warm, rss_end, store_growth = recorded
    counter.join(60)
    check(not counter.is_alive(), "the dump reader did not finish")
    check(counter.error is None, "dump: %s" % counter.error)
    overflows = sum(1 for s in statuses if s and int(s, 16) & SPOOL_OVERFLOW)
    logged, gaps, whole = scan_log(b.log_path())
    counted = summary.split(" ", 1)[0]
    growth = rss_end - rss_start
    print("soak: %.1f minutes of endless scan at time factor 1 by %s%s" % (
        minutes, program, ", live plot open" if plot else ""))
    if plot:
        shown = [e for e in b.plot_trace() if e[0] == "view"]
        print("plot:               followed to record %d (view %d..%d)" % (
            shown[-1][3], shown[-1][1], shown[-1][2]) if shown else "plot: no view traced")
    print("records delivered:  %d in %d reads (at most %d left in the spool after a read)" % (
        counter.records, counter.reads, counter.max_left))
    print("records logged:     %d" % logged)
    print("records counted:    %s" % counted)
    print("sequence gaps:      %d in Data.Txt, %d in what the board delivered" % (
        gaps, counter.gaps))
    print("spool overflows:    %d status words with the overflow bit" % overflows)
    print("resident memory:    %d KiB after %.0f s, %d KiB at the end (%+d KiB)" % (
        rss_start, warm, rss_end, growth))
    if plot:
        print("plot store:         %+d KiB in the same time" % store_growth)
    check(whole, "Data.Txt ends in half a line")
    check(counter.records > 0, "the board delivered nothing")
    check(counter.records == logged, "delivered %d != logged %d" % (counter.records, logged))
    check(counted == str(counter.records),
          "counted %s in the summary != delivered %d" % (counted, counter.records))
    check(gaps == 0 and counter.gaps == 0, "gaps in the sequence numbers")
    check(overflows == 0, "the spool overflowed")
    # The store's used part shrinks when the pyramid coarsens (its levels halve); resident pages
    # do not go back, so only growth is allowed for.
    check(store_growth <= PLOT_STORE_KIB, "the plot's store grew by %d KiB" % store_growth)
    allowed = MAX_GROWTH_KIB + max(0, store_growth)
    check(growth < allowed, "resident memory grew by %d KiB (allowed %d)" % (growth, allowed))
    if plot:
        check(shown and shown[-1][3] > 0, "the plot received no records")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=float, required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--oracle", required=True)
    parser.add_argument("--program", choices=(PROGRAM, CLI), default=PROGRAM)
    parser.add_argument("--plot", action="store_true", help="the window, with the live plot open")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    if args.plot and args.program != PROGRAM:
        parser.error("--plot goes with the window")
    # Stopped from outside (tools/test on a failed step), it still ends the programs it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        with Bench(args.bin, args.oracle, "soak", keep=args.keep,
                   display=args.program == PROGRAM) as b:
            run(b, args.minutes, args.program, args.plot)
    except Failure as e:
        print("soak FAILED:", e)
        return 1
    print("soak passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
