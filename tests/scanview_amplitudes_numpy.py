#!/usr/bin/env python3
"""scanview --spectrum --json against numpy's rfft with the same window and scaling, and --step
--json against the same figures worked out here with numpy, over a log written for the purpose.
Exit 0 passed, 1 failed, 77 skipped (no numpy).
Usage: scanview_amplitudes_numpy.py --scanview PATH"""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
except ImportError:
    print("skip: python3-numpy is not installed")
    sys.exit(77)

failures = []


def check(what, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + what + ("" if ok else ": " + detail))
    if not ok:
        failures.append(what)


# Periodic windows: numpy's symmetric windows one point longer, without their last point, where
# numpy has them; the cosine sums otherwise.
def cosine_sum(n, a):
    k = np.arange(n)
    return sum((-1) ** j * c * np.cos(2 * np.pi * j * k / n) for j, c in enumerate(a))


WINDOWS = {
    "rectangular": lambda n: np.ones(n),
    "hann": lambda n: np.hanning(n + 1)[:-1],
    "hamming": lambda n: np.hamming(n + 1)[:-1],
    "blackman-harris": lambda n: cosine_sum(n, [0.35875, 0.48829, 0.14128, 0.01168]),
    "flat-top": lambda n: cosine_sum(
        n, [0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368]),
}


def reference_spectrum(x, window, period):
    n = len(x)
    w = WINDOWS[window](n)
    amp = np.abs(np.fft.rfft(x * w)) * 2 / w.sum()
    amp[0] /= 2
    if n % 2 == 0:
        amp[-1] /= 2
    return np.fft.rfftfreq(n, d=period if period else 1.0), amp


def reference_step(y):
    n = len(y)
    edge = max(1, n // 100)
    initial, final = y[:edge].mean(), y[-edge:].mean()
    u = (y - initial) / (final - initial)

    def crossing(level):
        i = int(np.argmax(u >= level))
        return 0.0 if i == 0 else i - 1 + (level - u[i - 1]) / (u[i] - u[i - 1])

    outside = np.nonzero(np.abs(u - 1) > 0.02)[0]
    j = outside[-1]
    edge_level = 1.02 if u[j] > 1 else 0.98
    return {
        "initial": initial, "final": final, "rise": crossing(0.9) - crossing(0.1),
        "overshoot": max(0.0, (u.max() - 1) * 100), "peak": float(np.argmax(u)),
        "settling": j + (edge_level - u[j]) / (u[j + 1] - u[j]),
    }


def scanview(exe, args):
    r = subprocess.run([exe] + args, capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scanview", required=True)
    exe = parser.parse_args().scanview
    n = 1000
    i = np.arange(n)
    lanes = {
        # A sine on bin 50 over a mean, one between bins 123 and 124, two sines and a Nyquist
        # component, and a step of a second-order response from line 201.
        "2": 1.5 + 2.0 * np.sin(2 * np.pi * 50 * i / n + 0.4),
        "3": -7.25 + 0.8 * np.sin(2 * np.pi * 123.4 * i / n),
        "4": 3 * np.cos(2 * np.pi * 17 * i / n) + 0.5 * np.sin(2 * np.pi * 301.7 * i / n)
        + 0.1 * (-1.0) ** i,
    }
    t = np.maximum(i - 200, 0).astype(float)
    zeta, wn = 0.4, 2 * np.pi / 150
    wd = wn * math.sqrt(1 - zeta * zeta)
    lanes["5"] = np.where(i < 200, 0.0, 10 * (1 - np.exp(-zeta * wn * t) * np.sin(
        wd * t + math.acos(zeta)) / math.sqrt(1 - zeta * zeta)))
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "Data.Txt")
        with open(log, "w", newline="") as f:
            for k in range(n):
                f.write("%5i\t\t%.3f\t\t%.3f\t\t%.3f\t\t%.3f\t\t0.000\t\t0.000\r\n" %
                        (k, lanes["2"][k], lanes["3"][k], lanes["4"][k], lanes["5"][k]))
        # What the log holds: the values as written.
        table = np.loadtxt(log)

        keys = {"lane", "window", "from", "to", "n", "period", "frequencies", "amplitudes", "peaks"}
        for lane, expected_peak in (("2", 50), ("3", 123.4), ("4", 17)):
            for window in WINDOWS:
                for first, last, period in ((1, n, None), (11, 990, 5e-5)):
                    args = [log, "--spectrum", lane, "--window", window, "--json"]
                    if (first, last) != (1, n):
                        args += ["--range", "%d:%d" % (first, last)]
                    if period:
                        args += ["--period", repr(period)]
                    what = "lane %s %s lines %d:%d" % (lane, window, first, last)
                    code, out, err = scanview(exe, args)
                    if code != 0:
                        check(what, False, "exit %d: %s" % (code, err))
                        continue
                    got = json.loads(out)
                    check(what + ": keys", set(got) == keys, str(sorted(got)))
                    x = table[first - 1:last, int(lane) - 1]
                    freqs, amp = reference_spectrum(x, window, period)
                    check(what + ": header",
                          got["lane"] == "Col " + lane and got["window"] == window
                          and (got["from"], got["to"], got["n"]) == (first, last, len(x))
                          and got["period"] == period, str({k: got[k] for k in keys - {
                              "frequencies", "amplitudes", "peaks"}}))
                    a = np.array(got["amplitudes"])
                    f = np.array(got["frequencies"])
                    ok = a.shape == amp.shape and f.shape == freqs.shape
                    check(what + ": amplitudes as numpy's to 1e-9 of the largest",
                          ok and np.max(np.abs(a - amp)) <= 1e-9 * amp.max(),
                          "%g" % (np.max(np.abs(a - amp)) / amp.max()) if ok else str(a.shape))
                    check(what + ": frequencies", ok and np.allclose(f, freqs, rtol=1e-14, atol=0))
                    peaks = got["peaks"]
                    bin_width = 1 / (len(x) * (period or 1))
                    want = expected_peak / n / (period or 1)
                    check(what + ": the strongest peak",
                          len(peaks) > 0 and set(peaks[0]) == {"frequency", "amplitude"}
                          and abs(peaks[0]["frequency"] - want) < 0.3 * bin_width,
                          str(peaks[:1]))

        for first, last, period in ((151, 1000, None), (181, 900, 1e-3)):
            args = [log, "--step", "5", "--range", "%d:%d" % (first, last), "--json"]
            if period:
                args += ["--period", repr(period)]
            code, out, err = scanview(exe, args)
            what = "step lines %d:%d" % (first, last)
            if code != 0:
                check(what, False, "exit %d: %s" % (code, err))
                continue
            got = json.loads(out)
            want = reference_step(table[first - 1:last, 4])
            check(what + ": keys", set(want) <= set(got), str(sorted(got)))
            scale = period or 1
            for key in want:
                w = want[key] * (scale if key in ("rise", "settling", "peak") else 1)
                check(what + ": " + key, abs(got[key] - w) <= 1e-9 * max(1.0, abs(w)),
                      "%r, numpy %r" % (got[key], w))

        # NaN: refused, named by its line.
        nan_log = os.path.join(folder, "Nan.Txt")
        with open(log, newline="") as src, open(nan_log, "w", newline="") as dst:
            lines = src.read().split("\r\n")
            parts = lines[41].split("\t\t")
            parts[1] = "+NAN"
            lines[41] = "\t\t".join(parts)
            dst.write("\r\n".join(lines))
        for mode in ("--spectrum", "--step"):
            code, out, err = scanview(exe, [nan_log, mode, "2", "--json"])
            check(mode + " over a NaN: refused and named", code == 2 and out == ""
                  and "line 42: Col 2 is NAN" in err, "exit %d: %s" % (code, err))
            code, out, err = scanview(exe, [nan_log, mode, "2", "--range", "43:1000", "--json"])
            check(mode + " past the NaN: given", code == 0 and out.startswith("{"), err)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
