#!/usr/bin/env python3
"""End-to-end scenarios of scanrec: the real program and the real simulated board from a shell
with no display; where the window is compared with it, the window runs under its own Xvfb.

    scanrec_e2e.py SCENARIO --bin DIR --oracle PATH [--altlib PATH] [--slow FACTOR] [--keep]

Exit codes: 0 passed, 1 failed, 77 skipped (a tool the run needs is missing; the reason is
printed).
"""

import json
import os
import pty
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import (  # noqa: E402
    BU_SCAN_START, CB_ENDLESS_SCAN, CLI, LOG_NAME, Failure, Skip, check, check_log_matches_dump,
    scenario_main)

SUMMARY_CAPTION = "Messergebnis"
STUCK = "status set 4\nstall time 20\n"  # a single shot whose wait never ends by itself
WAIT_BY_SIGNAL = "wait: Wait for the Scanner ended by a signal!\n"
WAIT_BY_TIMEOUT = "wait: Wait for the Scanner ended by its --timeout!\n"
READ_TIME_RE = re.compile(r"Lesezeit: -?\d+ ms # (\d+) Bytes read! (Rate: \d+\.\d MB/s )?")

SCENARIOS = {}
NEEDS_DISPLAY = set()
ALTLIB = None


def scenario(display=False):
    def register(fn):
        SCENARIOS[fn.__name__] = fn
        if display:
            NEEDS_DISPLAY.add(fn.__name__)
        return fn
    return register


# --- shared steps ---------------------------------------------------------------------------

def check_summary(b, out):
    """stdout holds the summary box of an endless scan over every record delivered."""
    count, expected = b.delivered()
    check(out.decode() == expected, "summary %r, expected %r" % (out, expected))
    return count


def start_and_wait_recording(b, args, **kw):
    b.start_cli(args, **kw)
    b.wait_cli_text("record size: 72\n")
    # A progress line with records counted: the scan is pulling.
    b.wait_cli_match(r", [1-9][0-9]* records")


def window_endless(b, faults=None, calls=False, records=None):
    """An endless scan in the window: a few pulls, or until laScanned shows `records`."""
    b.launch(faults=faults, calls=calls)
    b.click(BU_SCAN_START)
    b.wait_trace(lambda t: ("text", "buScanStart", "Scan Stop") in t, "the caption Scan Stop")
    if records is None:
        b.wait_pulls(5)
    else:
        b.wait_trace(lambda t: [e[2] for e in t if e[0] == "text" and e[1] == "laScanned"][-1:]
                     == [str(records)], "laScanned at %d" % records)
    b.click(BU_SCAN_START)
    b.close_box(b.wait_box(SUMMARY_CAPTION))
    b.end_orderly()


def window_single(b, calls=False):
    b.launch(calls=calls)
    b.click(CB_ENDLESS_SCAN)
    b.click(BU_SCAN_START)
    b.wait_trace(lambda t: ("text", "buScanStart", "Scan Start") in t, "the end of the shot",
                 timeout=30)
    b.end_orderly()


# What a call log line is, stripped of what depends on the moment: the values that reads
# returned (status words, counts, byte counts). Arguments and the results of writes stay.
def normalised(lines):
    out = []
    for line in lines:
        fn, args, result = line.split("\t")
        if fn.startswith("rd") or fn == "SendReqScannerBuffer" and not args.endswith(" 0"):
            result = ""
        out.append("%s\t%s\t%s" % (fn, args, result))
    return out


def collapsed(lines):
    """Runs of a repeated block of one or two lines (a tick's status read and pull, a pass of
    the single-shot wait) become one block, and an option read between two equal option reads
    (one pass of the wait, which a fast recorder may finish before the first) goes: the logs
    then agree up to the number of ticks and passes."""
    out = []
    for line in lines:
        out.append(line)
        for k in (1, 2):
            if len(out) >= 2 * k and out[-k:] == out[-2 * k:-k]:
                del out[-k:]
                break
        if (len(out) >= 3 and out[-1] == out[-3] and out[-1].startswith("rdOptionInt\t") and
                out[-2].startswith("rdOptionInt\t")):
            del out[-2:]
    return out


def after_the_scan_dropped(lines):
    """The window keeps polling the status on its ticks after a single shot until it is closed;
    scanrec ends instead. Those trailing option reads are ticks, not part of the scan."""
    end = len(lines)
    while end > 0 and lines[end - 1].startswith("rdOptionInt\t"):
        end -= 1
    return lines[:end]


def compare_calls(window_calls, cli_calls, what):
    w = after_the_scan_dropped(collapsed(normalised(window_calls)))
    c = after_the_scan_dropped(collapsed(normalised(cli_calls)))
    check(len(window_calls) > 20 and len(cli_calls) > 20, "%s: call logs too short" % what)
    if w != c:
        first = next((i for i, (x, y) in enumerate(zip(w, c)) if x != y), min(len(w), len(c)))
        raise Failure("%s: the call logs differ at call %d: window %r, scanrec %r" % (
            what, first + 1, w[first:first + 2], c[first:first + 2]))


def maps_of(pid):
    return Path("/proc/%d/maps" % pid).read_text()


# --- scenarios --------------------------------------------------------------------------------

@scenario()
def scanrec_endless(b):
    b.start_cli(["endless", "1.5"])
    b.wait_cli_text("record size: 72\n")
    maps = maps_of(b.cli.pid)
    check("libQt6" not in maps, "scanrec has a Qt library loaded")
    check(str(b.app_dir / "libzorix.so") in maps, "scanrec did not load the libzorix.so beside it")
    rc, out, err = b.wait_cli()
    check(rc == 0, "exit code %s: %s" % (rc, err))
    # Then what the board's description declares, or what cannot be seen without one.
    check(re.match(r"connection: Booting \.\.\.\nconnection: scanrec - Online Mode\n"
                   r"(board: [^\n]*\n){1,2}record size: 72\n", err),
          "standard error begins %r" % err[:300])
    check_log_matches_dump(b)
    count = check_summary(b, out)
    check(re.search(r"^ledger: delivered %d, logged %d, lost at the file 0" % (count, count), err, re.M),
          "no ledger in %r" % err)

    # The same as JSON.
    rc, out, err = b.run_cli(["endless", "1", "--json"])
    check(rc == 0, "exit code %s with --json" % rc)
    summary = json.loads(out)
    count, _ = b.delivered()
    check(summary["command"] == "endless" and summary["exitCode"] == 0, "json %r" % summary)
    check(summary["recordsScanned"] == count == summary["recordsLogged"],
          "json counts %r, %d delivered" % (summary, count))
    check(summary["recordsLost"] == 0 and summary["lossReason"] is None, "json %r" % summary)
    check(re.fullmatch(r"[0-9A-F]{8}", summary["status"]), "json status %r" % summary["status"])
    check(summary["log"] == LOG_NAME and re.fullmatch(r"\d+\.\d+\.\d+", summary["version"]),
          "json %r" % summary)
    for key in ("start", "end"):
        check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", summary[key]),
              "json %s %r" % (key, summary[key]))
    check(0.9 < summary["elapsedSeconds"] < b.t(10) and summary["recordsPerSecond"] > 0,
          "json %r" % summary)
    ledger = summary["ledger"]
    check(ledger["delivered"] == ledger["logged"] == count and ledger["lostAtFile"] == 0,
          "json ledger %r" % ledger)
    check_log_matches_dump(b)

    # The log on standard output; the summary then goes to standard error.
    b.log_path().unlink()
    rc, out, err = b.run_cli(["endless", "1", "--out", "-"])
    check(rc == 0, "exit code %s with --out -" % rc)
    check_log_matches_dump(b, out)
    check("\n" + b.delivered()[1].rstrip("\n") in err, "no summary on standard error")
    check(not b.log_path().exists(), "Data.Txt was written although the log went to stdout")

    # A reader of standard output that goes away: the scan still ends with Scan Stop, and the
    # records that could not be written are reported lost.
    proc = b.start_cli(["endless", "3", "--out", "-"], calls=True, stdout=subprocess.PIPE)
    proc.stdout.read(100000)
    proc.stdout.close()
    rc, _, err = b.wait_cli(timeout=20)
    check(rc == 4, "reader gone: exit code %s: %s" % (rc, err))
    check("Broken pipe" in err and " Messungen: " in err, "reader gone: %r" % err[-500:])
    check(any(c.startswith("wrOptionInt\t") and "1100/0/3" in c and c.endswith("value 0\t-> 4")
              for c in b.calls()), "reader gone: the recorder was not stopped")


@scenario()
def scanrec_version(b):
    rc, out, _ = b.run_cli(["--version"], dump=False)
    check(rc == 0, "--version exit code %s" % rc)
    lines = out.decode().splitlines()
    check(len(lines) == 2 and re.fullmatch(r"scanrec \S+", lines[0]), "--version: %r" % lines)
    check(lines[1] == "libzorix.so: %s" % (b.app_dir / "libzorix.so"), "--version: %r" % lines)
    if ALTLIB:
        # Another library found first is the one named.
        alt = b.root / "alt"
        alt.mkdir()
        shutil.copy2(ALTLIB, alt / "libzorix.so")
        rc, out, _ = b.run_cli(["--version"], dump=False,
                               extra_env={"LD_LIBRARY_PATH": str(alt)})
        check(rc == 0 and out.decode().splitlines()[1] == "libzorix.so: %s" % (
            alt / "libzorix.so"), "--version with another library: %r" % out)
    rc, out, _ = b.run_cli(["--help"], dump=False)
    check(rc == 0 and b"exit codes:" in out, "--help: %s %r" % (rc, out[:200]))
    # What was asked for is the output: one that could not be written is no success.
    for asked in ("--version", "--help"):
        with open("/dev/full", "wb") as full:
            r = subprocess.run([str(b.app_dir / CLI), asked], stdout=full, stderr=subprocess.PIPE,
                               timeout=b.t(30))
        check(r.returncode == 2 and b"standard output: No space left on device" in r.stderr,
              "%s onto a full disk: exit %s, %r" % (asked, r.returncode, r.stderr))


@scenario(display=True)
def scanrec_same_bytes(b):
    # The board stops recording 500 ms after the start: both programs get the same records.
    stall = "stall time 500\n"
    window_endless(b, faults=stall, records=10000)
    window_log = b.log_bytes()
    lines = check_log_matches_dump(b, window_log)
    check(lines == 10000, "the window logged %d lines, expected 500 ms of records" % lines)
    rc, out, err = b.run_cli(["endless", "1.5"], faults=stall)
    check(rc == 0, "exit code %s: %s" % (rc, err))
    check(b.log_bytes() == window_log, "scanrec's Data.Txt differs from the window's")

    window_single(b)
    window_log = b.log_bytes()
    check(check_log_matches_dump(b, window_log) == 2000, "the window's shot is not 2000 lines")
    rc, out, err = b.run_cli(["single"])
    check(rc == 0, "exit code %s: %s" % (rc, err))
    check(b.log_bytes() == window_log, "scanrec's single-shot Data.Txt differs from the window's")
    check(READ_TIME_RE.fullmatch(out.decode().rstrip("\n")), "single summary %r" % out)


@scenario(display=True)
def scanrec_same_calls(b):
    window_endless(b, calls=True)
    window_calls = b.calls()
    rc, _, err = b.run_cli(["endless", "1.5"], calls=True)
    check(rc == 0, "exit code %s: %s" % (rc, err))
    compare_calls(window_calls, b.calls(), "endless")

    window_single(b, calls=True)
    window_calls = b.calls()
    rc, _, err = b.run_cli(["single"], calls=True)
    check(rc == 0, "exit code %s: %s" % (rc, err))
    compare_calls(window_calls, b.calls(), "single shot")


@scenario()
def scanrec_exit_codes(b):
    # 2: every value is checked before the board is touched: no call reaches the library.
    missing = b.root / "no" / "such" / LOG_NAME
    for args, named in (
            (["endless", "-1"], "'-1'"), (["endless", "ten"], "'ten'"),
            (["endless", "1e999"], "'1e999'"), (["endless", "99999999999999999999"], "'9999"),
            (["endless", "1", "--bogus"], "'--bogus'"), (["single", "--time-factor", "0"], "'0'"),
            (["single", "--time-factor", "101"], "'101'"), (["endless", "1", "--timeout", "1"],
                                                            "--timeout"),
            (["single", "--out", str(missing)], str(missing)), ([], "no command")):
        rc, out, err = b.run_cli(args, calls=True)
        check(rc == 2, "%r: exit code %s" % (args, rc))
        first = err.splitlines()[0] if err else ""
        check(first.startswith("scanrec: ") and named in first, "%r: message %r" % (args, first))
        check("usage: scanrec" in err, "%r: no usage" % args)
        check(not b.calls_path.exists(), "%r: the board was called: %r" % (args, b.calls()[:3]))
        check(out == b"", "%r: standard output %r" % (args, out))

    # 1: not connected, the title on standard error.
    rc, out, err = b.run_cli(["endless", "1"], faults="call BootFile 1 fail 113\n")
    check(rc == 1, "boot failure: exit code %s" % rc)
    check("connection: Error 113 at booting!\n" in err, "boot failure: %r" % err)
    check(not b.log_path().exists(), "an offline run created Data.Txt")

    # 3: a failed pull stops the scan as the window does, with every pulled line logged.
    rc, out, err = b.run_cli(["endless", "5"], faults="pull 3 bytes -5\n")
    check(rc == 3, "failed pull: exit code %s" % rc)
    check("error: Fehler beim Scan: Rückgabewert: -5\n" in err, "failed pull: %r" % err)
    check_log_matches_dump(b)
    check_summary(b, out)
    # 3: a rejected start.
    rc, out, err = b.run_cli(["single"], faults="option optScanCommit fail 1\n")
    check(rc == 3 and "error: Error at Initialize of Scanner!\n" in err,
          "rejected start: exit code %s, %r" % (rc, err))

    # 4: records that did not reach the log.
    b.log_path().unlink(missing_ok=True)
    b.log_path().symlink_to("/dev/full")
    rc, out, err = b.run_cli(["endless", "1", "--json"])
    summary = json.loads(out)
    count, _ = b.delivered()
    check(rc == 4 and summary["exitCode"] == 4, "disk full: exit code %s" % rc)
    check(summary["recordsLost"] == count > 0 and summary["recordsLogged"] == 0,
          "disk full: %r, %d delivered" % (summary, count))
    check(summary["lossReason"] == "No space left on device", "reason %r" % summary)
    b.log_path().unlink()
    rc, out, err = b.run_cli(["endless", "1"], fsize_blocks=256)
    check(rc == 4 and "File too large" in out.decode(), "size limit: exit code %s, %r" % (rc, out))
    check(b.log_bytes().endswith(b"\r\n"), "the log ends in half a line")

    # 0: the ClearUser button.
    rc, out, err = b.run_cli(["clear-users"])
    check(rc == 0 and out == b"00000000\n", "clear-users: exit code %s, %r" % (rc, out))


@scenario()
def scanrec_signals(b):
    # Each signal stops the scan as Scan Stop does; a second one during the stop cuts nothing.
    for signals in ((signal.SIGINT,), (signal.SIGTERM,), (signal.SIGHUP,),
                    (signal.SIGINT, signal.SIGTERM)):
        start_and_wait_recording(b, ["endless", "60"])
        for sig in signals:
            os.kill(b.cli.pid, sig)
        rc, out, err = b.wait_cli(timeout=10)
        names = "+".join(s.name for s in signals)
        check(rc == 0, "%s: exit code %s" % (names, rc))
        check("scanrec: signal received, stopping the scan\n" in err, "%s: %r" % (names, err))
        check_log_matches_dump(b)
        check_summary(b, out)

    # During a single shot's endless wait a signal ends the wait as Escape does.
    b.start_cli(["single"], faults=STUCK)
    b.wait_cli_text("record size: 72\n")
    b.wait_cli_match(r"[0-9] records")  # a progress line: the wait is running
    os.kill(b.cli.pid, signal.SIGINT)
    rc, out, err = b.wait_cli(timeout=10)
    check(rc == 0 and WAIT_BY_SIGNAL in err, "single shot and SIGINT: exit %s, %r" % (rc, err))
    check(READ_TIME_RE.fullmatch(out.decode().rstrip("\n")), "summary %r" % out)
    check_log_matches_dump(b)

    # --timeout does the same by itself.
    started = time.monotonic()
    rc, out, err = b.run_cli(["single", "--timeout", "0.5", "--json"], faults=STUCK)
    took = time.monotonic() - started
    check(rc == 0 and WAIT_BY_TIMEOUT in err, "--timeout: exit %s, %r" % (rc, err))
    summary = json.loads(out)
    check(summary["waitCancelled"] is True and summary["bytesRead"] > 4, "json %r" % summary)
    check(0.5 <= took < b.t(10), "--timeout 0.5 took %.1f s" % took)
    check_log_matches_dump(b)


def last_run_write(calls):
    """Index and value of the last write to the recorder's run option in a call log."""
    for i in range(len(calls) - 1, -1, -1):
        if calls[i].startswith("wrOptionInt\t") and "1100/0/3" in calls[i]:
            return i, ("value 0\t" in calls[i] + "\t")
    return None, None


def check_ends_with_stop(calls, what):
    """The recorder was sent the stop, and after it only the stop's drain pulled and the status
    word was read once more for the summary."""
    at, is_stop = last_run_write(calls)
    check(at is not None and is_stop, "%s: the last run write is not the stop: %r" % (
        what, calls[-3:]))
    later = [c for c in calls[at + 1:] if not c.startswith("rdScannerBuffer\t")]
    if later and later[-1].startswith("rdOptionInt\t") and " 1100/0/4 " in later[-1]:
        later.pop()
    check(not later, "%s: calls after the stop: %r" % (what, later[:3]))


@scenario()
def scanrec_losses(b):
    """Every way a record goes missing, with its exit code and its ledger; the log holds what
    the board delivered, as the reference formats it, wherever the file could be written."""
    count = 0

    def run(args, faults=None, fsize_blocks=None):
        rc, out, err = b.run_cli(args + ["--json"], faults=faults, fsize_blocks=fsize_blocks)
        summary = json.loads(out)
        check(summary["exitCode"] == rc, "json exit code %r, process %s" % (summary, rc))
        return rc, summary, err

    # Clean: every record delivered is logged, also when the board held a backlog at the stop.
    rc, summary, err = run(["endless", "1"])
    count = check_log_matches_dump(b)
    check(rc == 0 and summary["ledger"]["delivered"] == summary["ledger"]["logged"] == count,
          "clean: %s %r" % (rc, summary))

    # A pull of more bytes than the buffer holds: refused, counted, exit 4.
    rc, summary, err = run(["endless", "1"], faults="pull 3 bytes 200000\n")
    ledger = summary["ledger"]
    check(rc == 4 and ledger["refusedPulls"] == 1 and ledger["refusedBytes"] == 200000,
          "refused pull: %s %r" % (rc, ledger))
    check("refused: Pull of 200000 bytes refused" in err, "refused pull: %r" % err)
    check_log_matches_dump(b)

    # A record size of 0: the bytes are dropped, not counted, exit 4.
    rc, summary, err = run(["endless", "0.5"], faults="recordsize 0\n")
    check(rc == 4 and summary["ledger"]["droppedBytes"] > 0, "record size 0: %s %r" % (
        rc, summary))
    check(err.count("dropped: Record Size 0: ") == 1, "record size 0 said more than once")

    # The disk is full: every record lost under its reason, said once.
    b.log_path().unlink(missing_ok=True)
    b.log_path().symlink_to("/dev/full")
    rc, summary, err = run(["endless", "1"])
    count, _ = b.delivered()
    ledger = summary["ledger"]
    check(rc == 4 and ledger["lostAtFile"] == count > 0 and ledger["logged"] == 0 and
          ledger["lostByReason"] == [{"reason": "No space left on device", "records": count}],
          "disk full: %s %r, %d delivered" % (rc, ledger, count))
    check(err.count("log: ") == 1, "disk full said %d times" % err.count("log: "))
    b.log_path().unlink()

    # The file-size limit: the lines before it are whole, the rest counted lost.
    rc, summary, err = run(["endless", "1"], fsize_blocks=256)
    ledger = summary["ledger"]
    lines = b.log_bytes().count(b"\r\n")
    check(rc == 4 and ledger["logged"] == lines and ledger["lostAtFile"] > 0 and
          ledger["lostByReason"][0]["reason"] == "File too large",
          "size limit: %s %r, %d lines" % (rc, ledger, lines))
    check(b.log_bytes().endswith(b"\r\n"), "the log ends in half a line")

    # A log that cannot be opened (a folder in its place) is refused before the board is touched.
    b.log_path().unlink()
    b.log_path().mkdir()
    rc, out, err = b.run_cli(["endless", "0.5"], calls=True)
    check(rc == 2 and "Is a directory" in err and not b.calls_path.exists(),
          "log a folder: %s %r" % (rc, err))
    b.log_path().rmdir()

    # The board's spool overflowed: records dropped before they were pulled, exit 4. On a board
    # that is not ours, 0x10 is that board's own bit: it means nothing, and overflow is unknown.
    rc, summary, err = run(["endless", "0.5"], faults="status set 0x10\n")
    if b.other_board:
        check(rc == 0 and summary["ledger"]["spoolOverflowed"] == "unknown",
              "0x10 on the other board: %s %r" % (rc, summary))
    else:
        check(rc == 4 and summary["ledger"]["spoolOverflowed"] is True and
              summary["ledger"]["lossless"] is False, "spool overflow: %s %r" % (rc, summary))

    # A slow reader of standard output: the ticks fall behind and the board fills; the stop
    # drains every record it still holds.
    rc = subprocess.run(
        ["sh", "-c", '"$0" --out - endless 2 | (sleep 1.5; cat > "$1")',
         str(b.app_dir / CLI), str(b.root / "piped.txt")],
        cwd=b.work_dir, env=b._env(None, "C", None, True, None), timeout=b.t(30),
        stderr=subprocess.PIPE).returncode
    check(rc == 0, "slow reader: exit code %s" % rc)
    lines = check_log_matches_dump(b, (b.root / "piped.txt").read_bytes())
    check(lines > 30000, "slow reader: %d lines for 2 s" % lines)


@scenario()
def scanrec_stdout_kinds(b):
    """--out - writes standard output as the caller set it up."""
    # A file opened for append keeps what it held.
    rig = b.root / "rig.log"
    rig.write_bytes(b"earlier line\r\n")
    with open(rig, "ab") as out:
        b.start_cli(["endless", "0.5", "--out", "-"], stdout=out)
    rc, _, err = b.wait_cli()
    check(rc == 0, "append: exit code %s: %s" % (rc, err))
    data = rig.read_bytes()
    check(data.startswith(b"earlier line\r\n"), "append: the earlier line is gone")
    check_log_matches_dump(b, data[len(b"earlier line\r\n"):])

    # A socket.
    here, there = socket.socketpair()
    received = bytearray()

    def drain():
        while True:
            chunk = here.recv(1 << 16)
            if not chunk:
                return
            received.extend(chunk)
    reader = threading.Thread(target=drain)
    reader.start()
    b.start_cli(["endless", "0.5", "--out", "-"], stdout=there)
    there.close()
    rc, _, err = b.wait_cli()
    reader.join(b.t(10))
    here.close()
    check(rc == 0, "socket: exit code %s: %s" % (rc, err))
    check_log_matches_dump(b, bytes(received))

    # Closed: the log cannot go there, and nothing is done on the board.
    rc, _, err = b.run_cli(["endless", "0.5", "--out", "-"], close_stdout=True, calls=True)
    check(rc == 2 and "standard output is closed" in err, "closed: exit %s, %r" % (rc, err))
    check(not b.calls_path.exists(), "closed: the board was called")
    # The summary a script asked for names the refusal.
    summary_path = b.work_dir / "closed.json"
    rc, _, err = b.run_cli(["--json=" + str(summary_path), "endless", "0.5", "--out", "-"],
                           close_stdout=True)
    summary = checked_summary(summary_path)
    check(rc == 2 and summary["exitCode"] == 2 and "standard output is closed" in summary["error"],
          "closed, --json=FILE: exit %s, %r" % (rc, summary))
    summary_path.unlink()
    # Closed, with the log in its file: no hang, nothing lands in the pipe of the signals.
    rc, _, err = b.run_cli(["endless", "0.5"], close_stdout=True, timeout=20)
    check(rc == 0, "closed, log in a file: exit %s, %r" % (rc, err))
    check_log_matches_dump(b)
    start_and_wait_recording(b, ["endless", "60"], close_stdout=True)
    os.kill(b.cli.pid, signal.SIGINT)
    rc, _, err = b.wait_cli(timeout=10)
    check(rc == 0 and "signal received" in err, "closed, SIGINT: exit %s, %r" % (rc, err))
    check_log_matches_dump(b)


    # A reader that stops reading: the recording still ends on time, the board is stopped, and
    # what could not be written is counted lost.
    stalled_r, stalled_w = os.pipe()
    started = time.monotonic()
    b.start_cli(["endless", "1", "--out", "-"], stdout=stalled_w, calls=True)
    os.close(stalled_w)
    rc, _, err = b.wait_cli(timeout=20)
    took = time.monotonic() - started
    os.close(stalled_r)
    check(rc == 4 and "its reader stopped taking data" in err,
          "stalled reader: exit %s, %r" % (rc, err[-400:]))
    check(took < b.t(8), "stalled reader: the run took %.1f s" % took)
    check_ends_with_stop(b.calls(), "stalled reader")

    # A summary that cannot be written is not a clean run.
    with open("/dev/full", "wb") as full:
        b.start_cli(["endless", "0.3", "--json"], stdout=full)
    rc, _, err = b.wait_cli()
    check(rc == 4 and "the summary could not be written: No space left on device" in err,
          "summary to a full disk: exit %s, %r" % (rc, err))


@scenario()
def scanrec_fifo_and_two_recorders(b):
    # A FIFO nobody reads from: refused at once, the board untouched.
    fifo = b.work_dir / "log.fifo"
    os.mkfifo(fifo)
    started = time.monotonic()
    rc, _, err = b.run_cli(["endless", "1", "--out", str(fifo)], calls=True, timeout=10)
    check(rc == 2 and "nobody reads from" in err, "FIFO: exit %s, %r" % (rc, err))
    check(time.monotonic() - started < b.t(5), "FIFO: not refused at once")
    check(not b.calls_path.exists(), "FIFO: the board was called")
    # With a reader, the records arrive and the reader sees them end with the scan.
    received = bytearray()

    def read_fifo():
        with open(fifo, "rb") as f:
            received.extend(f.read())
    reader = threading.Thread(target=read_fifo)
    reader.start()
    time.sleep(0.2)  # the reader has opened its end
    rc, _, err = b.run_cli(["endless", "0.5", "--out", str(fifo)])
    reader.join(b.t(10))
    check(rc == 0, "FIFO with a reader: exit %s, %r" % (rc, err))
    check_log_matches_dump(b, bytes(received))

    # Two recorders on one log: the second is refused and told who holds it; the first's file
    # is whole.
    start_and_wait_recording(b, ["endless", "2"])
    first = b.cli
    second = subprocess.run([str(b.app_dir / CLI), "endless", "1"], cwd=b.work_dir,
                            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                 "HOME": str(b.root), "ZORIX_CALLS": str(b.root / "second.calls")},
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=b.t(10))
    err2 = second.stderr.decode()
    check(second.returncode == 2 and "being written by process %d" % first.pid in err2,
          "second recorder: exit %s, %r" % (second.returncode, err2))
    check(not (b.root / "second.calls").exists(), "the second recorder called the board")
    rc, _, err = b.wait_cli(timeout=20)
    check(rc == 0, "first recorder: exit %s, %r" % (rc, err))
    check_log_matches_dump(b)


@scenario()
def scanrec_refused_run_and_stop(b):
    # A refused run command: the scan failed, and the recorder is sent the stop all the same.
    for args in (["endless", "1"], ["single"]):
        rc, _, err = b.run_cli(args, faults="option optScanRun 1 fail 207\n", calls=True)
        check(rc == 3 and "error: Error at Initialize the Scanner!\n" in err,
              "%r, run refused: exit %s, %r" % (args, rc, err))
        check_ends_with_stop(b.calls(), "%r, run refused" % args)
    # A refused stop is sent again; the run reports it, with its summary, and the log holds
    # what was pulled.
    rc, out, err = b.run_cli(["endless", "1", "--json"], faults="option optScanRun 2+ fail 209\n",
                             calls=True)
    summary = json.loads(out)
    check(rc == 3 and summary["error"] == "Error at Start of Scanner!",
          "stop refused: exit %s, %r" % (rc, summary))
    stops = [c for c in b.calls() if c.startswith("wrOptionInt\t") and "1100/0/3" in c and
             "value 0\t" in c + "\t"]
    check(len(stops) == 3, "stop refused: %d stops sent" % len(stops))
    # Then only the status word read for the summary (still recording: the board would not stop).
    check(b.calls()[-2] == stops[-1] and " 1100/0/4 " in b.calls()[-1],
          "stop refused: the call log ends with %r" % b.calls()[-2:])
    check_log_matches_dump(b)
    # A single shot whose wait is ended leaves no recorder armed.
    rc, out, err = b.run_cli(["single", "--strobe", "--timeout", "300ms", "--json"],
                             faults="strobe never\n", calls=True)
    check(rc == 0 and json.loads(out)["waitCancelled"] is True, "strobe never: %s %r" % (rc, out))
    check_ends_with_stop(b.calls(), "strobe never")


PROGRESS_RE = re.compile(r"\d+\.\d s of 2\.5 s, \d+\.\d s left, \d+ records, \d+/s, "
                         r"status [0-9A-F]{8}")


@scenario()
def scanrec_progress(b):
    # Not a terminal: one plain line a second.
    rc, _, err = b.run_cli(["endless", "2.5"])
    check(rc == 0, "exit code %s" % rc)
    lines = [ln for ln in err.splitlines() if PROGRESS_RE.fullmatch(ln)]
    check(len(lines) == 2, "%d progress lines in 2.5 s: %r" % (len(lines), err))
    check("\r" not in err, "a carriage return in plain output")
    rc, _, err = b.run_cli(["endless", "2.5", "--quiet"])
    check(rc == 0 and not re.search(r" records, ", err), "--quiet printed progress: %r" % err)

    # A terminal: one line rewritten in place about four times a second.
    master, slave = pty.openpty()
    try:
        b.start_cli(["endless", "2.5"], stderr=slave)
        os.close(slave)
        slave = None
        data = b""
        deadline = time.monotonic() + b.t(20)
        while time.monotonic() < deadline:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the program closed its end
                break
            if not chunk:
                break
            data += chunk
        rc = b.cli.wait(b.t(10))
    finally:
        os.close(master)
        if slave is not None:
            os.close(slave)
    text = data.decode(errors="replace")
    check(rc == 0, "on a terminal: exit code %s" % rc)
    updates = [u for u in re.findall(r"\r([^\r\n\x1b]*)\x1b\[K", text) if PROGRESS_RE.fullmatch(u)]
    check(6 <= len(updates) <= 12, "%d in-place updates in 2.5 s: %r" % (len(updates), text))
    check("connection: scanrec - Online Mode" in text, "texts missing on the terminal")


# --- the rig's table, on our board and on one that is not ours -----------------------------

SCHEMA_PATH = Path(__file__).resolve().parents[2] / "packaging" / "schema" / \
    "scanrec-summary.schema.json"


def checked_summary(path):
    """The JSON summary in `path`, checked against the schema scanrec ships."""
    try:
        import jsonschema
    except ImportError:
        raise Skip("python3-jsonschema is not installed (tools/test installs it)")
    check(path.exists(), "no JSON summary was written to %s" % path)
    summary = json.loads(path.read_text())
    schema = json.loads(SCHEMA_PATH.read_text())
    try:
        jsonschema.validate(summary, schema, cls=jsonschema.Draft202012Validator)
    except jsonschema.ValidationError as e:
        raise Failure("the summary breaks its schema: %s: %r" % (e.message, summary))
    return summary


def stopped_last(b):
    """The recorder was told to stop, and only the drain's pulls and status reads followed."""
    calls = b.calls()
    stops = [i for i, c in enumerate(calls) if c.startswith("wrOptionInt\t") and "1100/0/3" in c]
    check(stops and calls[stops[-1]].split("\t")[1].endswith("value 0"),
          "the recorder was not stopped last: %r" % calls[-5:])
    for c in calls[stops[-1] + 1:]:
        check(c.startswith(("rdScannerBuffer\t", "rdOptionInt\t")), "after the stop: %r" % c)


@scenario()
def scanrec_board_rows(b):
    """Every row of the rig's table that a run from a shell can show, on the board under test,
    checked against its dump, its call log and the summary's schema."""
    ours = not b.other_board
    summary_path = b.root / "summary.json"

    def run(args, faults=None, signal_at=None, **kw):
        summary_path.unlink(missing_ok=True)
        args = list(args) + ["--quiet", "--json=%s" % summary_path]
        if signal_at is None:
            rc, out, err = b.run_cli(args, faults=faults, calls=True, **kw)
        else:
            b.start_cli(args, faults=faults, calls=True, **kw)
            b.wait_cli_text("record size: 72\n")
            time.sleep(b.t(0.5))
            b.cli.send_signal(signal_at)
            rc, out, err = b.wait_cli()
        summary = checked_summary(summary_path)
        check(summary["exitCode"] == rc, "exit %s, summary says %s" % (rc, summary["exitCode"]))
        check(summary["lossless"] == (rc == 0), "lossless %r on exit %s" % (summary["lossless"], rc))
        return rc, summary, err

    # A clean run: exit 0 on either board, whatever its status bits, every record logged.
    rc, s, err = run(["endless", "1"])
    check(rc == 0, "clean run: exit %s: %s" % (rc, err))
    check(s["recordsLogged"] == check_log_matches_dump(b), "clean run: counts %r" % s)
    stopped_last(b)
    check(s["statusAfterStop"] is not None, "no status after the stop")
    if ours:
        check(s["boardDescription"].endswith("libzorix.board") and s["unseen"] == [], "%r" % s)
        check(s["ledger"]["counterGaps"] == 0 and s["ledger"]["spoolOverflowed"] is False, "%r" % s)
    else:
        check(s["boardDescription"] is None and "spoolOverflow" in s["unseen"], "%r" % s)
        check(s["ledger"]["spoolOverflowed"] == "unknown", "%r" % s["ledger"])
        check(err.count("board: cannot see") == 1, "what cannot be seen, said once: %r" % err)
        check(int(s["status"], 16) & 0x14 == 0x14, "the other board's status %r" % s["status"])

    # Our overflow bit: loss on our board; on the other it is the board's own bit, unknown.
    rc, s, err = run(["endless", "1"], faults="status set 0x10\n")
    check(rc == (4 if ours else 0), "status 0x10: exit %s: %s" % (rc, err))
    stopped_last(b)

    # A pull that claims a record it never filled: seen through our board's counter.
    rc, s, err = run(["endless", "1"], faults="pull 3 bytes 72\n")
    check(rc == (4 if ours else 0), "pull of 72 bytes: exit %s: %s" % (rc, err))
    check(s["ledger"]["counterRepeats"] == (1 if ours else "unknown"), "%r" % s["ledger"])
    stopped_last(b)

    # Pulls that end inside a record: the bytes are counted, and the drain goes on.
    rc, s, err = run(["endless", "1"], faults="pull 2+ bytes 1000\n")
    check(rc == 4 and s["ledger"]["partialBytes"] >= 60, "cut short: exit %s %r" % (rc, s["ledger"]))
    check(s["ledger"]["drained"] > 13, "the drain quit early: %r" % s["ledger"])
    stopped_last(b)

    # A failed pull stops the scan; the drain's pull fails too: said, exit 3.
    rc, s, err = run(["endless", "2"], faults="pull 5+ bytes -5\n")
    check(rc == 3 and s["ledger"]["drainFailed"] == -5 and s["errorCode"] == -5,
          "drain failure: exit %s %r" % (rc, s))
    check("the stop's drain failed" in err, "drain failure not said: %r" % err)

    # Signals that would end the process stop the recording as SIGTERM does.
    for sig in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM):
        rc, s, err = run(["endless", "20"], signal_at=sig)
        check(rc == 0, "%s: exit %s: %s" % (sig.name, rc, err))
        check(s["recordsLogged"] == check_log_matches_dump(b), "%s: counts %r" % (sig.name, s))
        stopped_last(b)

    # --records N: exactly N.
    for n in (1, 100, 5000):
        rc, s, err = run(["endless", "--records", str(n)])
        check(rc == 0 and check_log_matches_dump(b) == n, "--records %d: exit %s, %d lines" % (
            n, rc, len(b.log_bytes().splitlines())))

    # A stall is said and counted; beyond --max-stall it fails the run.
    rc, s, err = run(["endless", "4", "--max-stall", "1"], faults="stall time 300\n")
    check(rc == 4 and s["stalls"] == 1 and "stall: " in err, "stall: exit %s %r" % (rc, s))
    check(s["recordsLogged"] == check_log_matches_dump(b), "stall: counts %r" % s)
    stopped_last(b)

    # The log's folder refuses the file: refused before the board, nothing called.
    locked = b.root / "locked"
    locked.mkdir()
    os.chmod(locked, 0o555)
    for path in (b.root, b.work_dir, b.app_dir, b.runtime_dir):
        os.chmod(path, 0o777)
    summary_path.unlink(missing_ok=True)
    b.calls_path.unlink(missing_ok=True)
    b.start_cli(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                 str(b.app_dir / CLI), "endless", "1", "--out", str(locked / "Data.Txt"),
                 "--json"], raw=True, calls=True)
    rc, out, err = b.wait_cli()
    check(rc == 2 and "Permission denied" in err, "unwritable log folder: exit %s: %s" % (rc, err))
    s = json.loads(out)
    check("Permission denied" in s["error"] and not b.calls(), "%r, calls %r" % (s, b.calls()))

    # A usage error still gives one JSON object naming it.
    rc, s, err = run(["endless", "--records", "0"])
    check(rc == 2 and "'0'" in s["error"], "usage error: %r" % s)

    # The records on standard output and the summary in its own file.
    summary_path.unlink(missing_ok=True)
    rc, out, err = b.run_cli(["endless", "1", "--out", "-", "--json=%s" % summary_path])
    s = checked_summary(summary_path)
    check(rc == 0 and s["recordsLogged"] == check_log_matches_dump(b, out), "--out -: %r" % s)


def main():
    def setup(args):
        global ALTLIB
        ALTLIB = args.altlib
    return scenario_main(__doc__, SCENARIOS, needs_display=NEEDS_DISPLAY, setup=setup)


if __name__ == "__main__":
    sys.exit(main())
