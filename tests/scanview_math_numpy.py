#!/usr/bin/env python3
"""scanview's derived lanes (--math and the plot settings' [Math] section) against numpy over the
same expressions: --stats --json, and --export to CSV (read with pandas) and HDF5 (h5py), the whole
log and a --range, over which the stateful functions go on from the state the lines before it
left (a lane's value at a line is the same whatever the range).
Exit 0 passed, 1 failed, 77 skipped (no numpy, pandas or h5py).
Usage: scanview_math_numpy.py --scanview PATH"""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

try:
    import h5py
    import numpy as np
    import pandas as pd
except ImportError as e:
    print("skip: %s" % e)
    sys.exit(77)

failures = []
PERIOD = 1e-3


def check(what, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + what + ("" if ok else ": " + detail))
    if not ok:
        failures.append(what)


def ddt(x):
    return np.concatenate(([np.nan], np.diff(x))) / PERIOD


# A NaN is a gap for integ and lowpass: NaN at its record, the state held.
def integ(x):
    return np.where(np.isnan(x), np.nan, np.nancumsum(x) * PERIOD)


def lowpass(x, hz):
    a = -math.expm1(-2 * math.pi * hz * PERIOD)
    y = np.empty_like(x)
    last = None
    for i, v in enumerate(x):
        if math.isnan(v):
            y[i] = v
            continue
        last = v if last is None else last + a * (v - last)
        y[i] = last
    return y


# Each derived lane: its definition and what numpy makes of the same over the columns c[1..7].
LANES = [
    ("err[mm]=c2 - c3", lambda c: c[2] - c[3]),
    ("pw=c2*Position", lambda c: c[2] * c[4]),  # Col 4 is named Position in the settings
    ("q=c3/c5", lambda c: np.divide(c[3], c[5])),  # c5 holds zeros: infinities and NaN
    ("s=sqrt(abs(c4)) + max(c2, c3) - min(c2, 0.5)",
     lambda c: np.sqrt(np.abs(c[4])) + np.maximum(c[2], c[3]) - np.minimum(c[2], 0.5)),
    ("t=sin(c2)*exp(-abs(c3)) + cos(c4)^2", lambda c: np.sin(c[2]) * np.exp(-np.abs(c[3]))
     + np.cos(c[4]) ** 2),
    ("v=ddt(c2)", lambda c: ddt(c[2])),
    ("a=ddt(v)", lambda c: ddt(ddt(c[2]))),
    ("i=integ(c3 - err)", lambda c: integ(c[3] - (c[2] - c[3]))),
    ("l=lowpass(c2, 25)", lambda c: lowpass(c[2], 25)),
]
# From the settings file; the command line's lanes come after it.
SETTINGS_LANE = ("f[V]=lowpass(ddt(c3), 40)", lambda c: lowpass(ddt(c[3]), 40))


def same(got, want, tolerance):
    """Equal to a relative tolerance of the largest finite value, NaN for NaN, infinities
    exactly."""
    got, want = np.asarray(got, float), np.asarray(want, float)
    if got.shape != want.shape:
        return False, "shape %s, numpy %s" % (got.shape, want.shape)
    if not np.array_equal(np.isnan(got), np.isnan(want)):
        return False, "NaN at other places"
    if not np.array_equal(got[np.isinf(got)], want[np.isinf(got)]):
        return False, "infinities differ"
    finite = np.isfinite(want)
    scale = max(1.0, np.max(np.abs(want[finite]))) if finite.any() else 1.0
    worst = np.max(np.abs(got[finite] - want[finite])) if finite.any() else 0.0
    return worst <= tolerance * scale, "worst %g of %g" % (worst, scale)


def stats_of(x):
    """What --stats gives: NaN only counted apart, infinities taken as they are."""
    v = x[~np.isnan(x)]
    if len(v) == 0:
        return {"count": 0, "nan": len(x)}
    with np.errstate(invalid="ignore", over="ignore"):
        mean = v.mean() if len(v) else np.nan
        return {"count": len(v), "nan": int(np.isnan(x).sum()), "min": v.min(), "max": v.max(),
                "mean": mean, "rms": math.sqrt(np.mean(v * v)), "std": v.std(),
                "pp": v.max() - v.min()}


def json_number(v):
    return {"+INF": math.inf, "-INF": -math.inf, "NAN": math.nan}.get(v, v) \
        if isinstance(v, str) else v


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scanview", required=True)
    exe = parser.parse_args().scanview
    np.seterr(divide="ignore", invalid="ignore")
    n = 6000
    k = np.arange(n)
    rng = np.random.default_rng(5)
    cols = {
        2: 10 * np.sin(k * 0.013) + rng.normal(0, 0.2, n),
        3: 7 * np.cos(k * 0.0071) + rng.normal(0, 0.2, n),
        4: (k % 11) - 5.0,
        5: np.where(k % 97 == 0, 0.0, np.sin(k * 0.3)),
    }
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "Data.Txt")
        with open(log, "w", newline="") as f:
            for i in range(n):
                f.write("%5i\t\t%.3f\t\t%.3f\t\t%.3f\t\t%.3f\t\t0.000\t\t0.000\r\n" %
                        (i, cols[2][i], cols[3][i], cols[4][i], cols[5][i]))
        config = os.path.join(folder, "config")
        os.makedirs(os.path.join(config, "scanbench"))
        with open(os.path.join(config, "scanbench", "plot.ini"), "w") as f:
            f.write("[Plot]\nPeriod=%r\n\n[Lane Col 4]\nName=Position\n\n[Math]\n"
                    "; derived lanes\n%s ; the velocity, smoothed\n" % (PERIOD, SETTINGS_LANE[0]))
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        table = np.loadtxt(log)
        definitions = [SETTINGS_LANE] + LANES
        names = [d.split("=")[0].split("[")[0] for d, _ in definitions]
        units = [d.split("=")[0].split("[")[1][:-1] if "[" in d.split("=")[0] else ""
                 for d, _ in definitions]
        math_args = []
        for d, _ in LANES:
            math_args += ["--math", d]

        for first, last in ((1, n), (101, 4000)):
            whole = {j: table[:, j - 1] for j in range(1, 8)}
            want = [f(whole)[first - 1:last] for _, f in definitions]
            ranged = ["--range", "%d:%d" % (first, last)] if (first, last) != (1, n) else []
            what = "lines %d:%d" % (first, last)

            r = subprocess.run([exe, log, "--stats", "--json"] + ranged + math_args,
                               capture_output=True, text=True, env=env)
            if r.returncode != 0:
                check(what + ": --stats", False, "exit %d: %s" % (r.returncode, r.stderr))
            else:
                lanes = json.loads(r.stdout)["lanes"]
                check(what + ": --stats names the derived lanes after the log's",
                      [l["name"] for l in lanes[7:]] == names, str([l["name"] for l in lanes]))
                for name, x, got in zip(names, want, lanes[7:]):
                    ref = stats_of(x)
                    ok = all(got[key] == ref[key] for key in ("count", "nan"))
                    for key in ("min", "max", "mean", "rms", "std", "pp"):
                        g, w = json_number(got[key]), ref[key]
                        ok = ok and ((math.isnan(g) and math.isnan(w)) or g == w or (
                            math.isfinite(w) and abs(g - w) <= 1e-9 * max(1.0, abs(w))))
                    check(what + ": --stats of " + name + " as numpy's", ok,
                          "%s against %s" % (got, ref))

            for suffix in (".csv", ".h5"):
                out = os.path.join(folder, "out" + suffix)
                r = subprocess.run([exe, log, "--export", out] + ranged + math_args,
                                   capture_output=True, text=True, env=env)
                if r.returncode != 0:
                    check(what + ": --export " + suffix, False,
                          "exit %d: %s" % (r.returncode, r.stderr))
                    continue
                if suffix == ".csv":
                    frame = pd.read_csv(out)
                    header = list(frame.columns)
                    got = [frame[col].to_numpy(float) for col in header[7:]]
                    logged = frame[header[:7]].to_numpy(float)
                    want_header = [nm + (" [%s]" % u if u else "") for nm, u in zip(names, units)]
                else:
                    with h5py.File(out, "r") as h5:
                        data = h5["records"]
                        header = [s.decode() if isinstance(s, bytes) else s
                                  for s in data.attrs["columns"]]
                        got_units = [s.decode() if isinstance(s, bytes) else s
                                     for s in data.attrs["units"]]
                        check(what + ": HDF5 units", list(got_units[7:]) == units,
                              str(got_units))
                        rows = data[:]
                    got = [rows[:, j] for j in range(7, rows.shape[1])]
                    logged = rows[:, :7]
                    want_header = names
                check(what + ": " + suffix + " header", header[7:] == want_header, str(header))
                check(what + ": " + suffix + " logged columns as before",
                      np.array_equal(logged, table[first - 1:last]))
                for name, g, w in zip(names, got, want):
                    ok, detail = same(g, w, 1e-12)
                    check(what + ": " + suffix + " " + name + " as numpy's", ok, detail)
    if failures:
        print("%d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
