#!/usr/bin/env python3
"""The README's picture of the amplitude pane, taken from the program: the real scanbench with
the real simulated board on a private Xvfb display, an endless scan at the board's top rate, the
live plot opened and its amplitude pane shown (A) for the lane named by --lane, the window's
pixels written as a PNG.

    amplitudes_picture.py --bin DIR --oracle PATH --out docs/plot-amplitudes.png
                          [--settings plot.ini] [--clicks X,Y[:KEY,KEY...] ...] [--seconds 4]

The pane's controls are set with real clicks and key presses at points of the plot window
(--clicks), e.g. on its lane list and then Down and Return. A tool, not a test.
"""

import argparse
import struct
import sys
import time
import zlib
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import BU_SCAN_START, Bench, Failure  # noqa: E402
from plot_e2e import window_pixels  # noqa: E402


def write_png(path, width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    part = Path(str(path) + ".part")
    part.write_bytes(png)
    part.replace(path)  # whole or not at all


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--oracle", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--settings", help="a plot settings file to use")
    parser.add_argument("--clicks", nargs="*", default=[],
                        help="X,Y points of the plot window to click, then keys: X,Y:key,key")
    parser.add_argument("--seconds", type=float, default=4.0)
    args = parser.parse_args()
    try:
        with Bench(args.bin, args.oracle, "amplitudes-picture") as b:
            if args.settings:
                config = b.root / ".config" / "scanbench"
                config.mkdir(parents=True, exist_ok=True)
                (config / "plot.ini").write_text(Path(args.settings).read_text())
            b.launch(args=["--plot"])
            plot = b.wait_plot()
            b.click(BU_SCAN_START)
            b.wait_trace(lambda t: ("text", "buScanStart", "Scan Stop") in t, "Scan Stop")
            b.key_to(plot, "a")
            b.wait_plot_trace(lambda t: ("amplitudes", "on") in t, "the amplitude pane open")
            b.xdo("windowraise", plot)
            for click in args.clicks:
                point, _, keys = click.partition(":")
                x, y = point.split(",")
                b.xdo("mousemove", "--window", plot, x, y, "click", "1")
                time.sleep(0.5)
                if keys:
                    b.xdo("key", *keys.split(","))
                    time.sleep(0.5)
            time.sleep(args.seconds)
            width, height = 1000, 720
            write_png(args.out, width, height, window_pixels(b.x.display, plot, width, height))
            b.xdo("windowraise", b.window)
            b.click(BU_SCAN_START)
            b.close_box(b.wait_box("Messergebnis", timeout=30))
            b.end_orderly(timeout=30)
    except Failure as e:
        print("amplitudes_picture FAILED:", e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
