#!/usr/bin/env python3
"""tools/serve-display serves the window to this machine only: every socket that its display and
VNC server listen on is bound to 127.0.0.1 or ::1, a VNC client on the loopback interface gets
the server's greeting, and nothing is left listening when the served command ends.

    serve_display.py --tool PATH/tools/serve-display

Exit codes: 0 passed, 1 failed, 77 skipped (a tool it needs is missing; the reason is printed).
"""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

LOOPBACK = ("127.0.0.1", "[::1]")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def descendants(root):
    """Process ids of root and everything it started, from /proc."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry.name))
    found, todo = set(), [root]
    while todo:
        pid = todo.pop()
        found.add(pid)
        todo.extend(children.get(pid, []))
    return found


def listening(pids):
    """(address, port, process name) of every listening TCP socket of these processes, as ss
    shows them."""
    out = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True, check=True).stdout
    sockets = []
    for line in out.splitlines():
        fields = line.split()
        owners = re.findall(r'\("([^"]*)",pid=(\d+)', line)
        mine = [name for name, pid in owners if int(pid) in pids]
        if mine and len(fields) >= 4:
            address, _, port = fields[3].rpartition(":")
            sockets.append((address, int(port), mine[0]))
    return sockets


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "x11vnc", "ss"):
        if not shutil.which(tool):
            print("SKIPPED: %s is not installed (tools/test installs it)" % tool)
            return 77

    port = free_port()
    with tempfile.TemporaryDirectory(prefix="serve-display-test-") as tmp:
        out_path = Path(tmp) / "out.txt"
        with open(out_path, "wb") as out:
            proc = subprocess.Popen(
                [args.tool, "sleep", "120"], stdout=out, stderr=subprocess.STDOUT,
                stdin=subprocess.DEVNULL, start_new_session=True,
                env=dict(os.environ, SCANBENCH_VNC_PORT=str(port), TMPDIR=tmp))
        try:
            deadline = time.monotonic() + 30
            while "vncviewer localhost:%d" % port not in out_path.read_text():
                if proc.poll() is not None or time.monotonic() > deadline:
                    print("FAILED: serve-display never said where to connect:\n" +
                          out_path.read_text())
                    return 1
                time.sleep(0.1)
            text = out_path.read_text()
            if "ssh -N -L %d:localhost:%d " % (port, port) not in text:
                print("FAILED: no ssh tunnel command in:\n" + text)
                return 1

            sockets = listening(descendants(proc.pid))
            for address, p, name in sockets:
                print("listening: %s:%d (%s)" % (address, p, name))
            vnc = [s for s in sockets if s[2] == "x11vnc"]
            if not vnc or any(p != port for _, p, _ in vnc):
                print("FAILED: x11vnc does not listen on port %d: %r" % (port, sockets))
                return 1
            wide = [s for s in sockets if s[0] not in LOOPBACK]
            if wide:
                print("FAILED: listening beyond the loopback interface: %r" % wide)
                return 1

            with socket.create_connection(("127.0.0.1", port), timeout=10) as c:
                greeting = c.recv(12)
            if not re.fullmatch(rb"RFB \d{3}\.\d{3}\n", greeting):
                print("FAILED: no VNC greeting on 127.0.0.1:%d: %r" % (port, greeting))
                return 1

            # A signal to serve-display ends the served command, and the display and the
            # server go with it.
            served = descendants(proc.pid)
            os.kill(proc.pid, signal.SIGTERM)
            proc.wait(20)
            alive = [pid for pid in served if Path("/proc/%d" % pid).exists()]
            if alive:
                print("FAILED: processes left behind: %r" % alive)
                return 1
            left = listening(served)
            if left:
                print("FAILED: still listening after the end: %r" % left)
                return 1
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait(10)
    print("passed: serve-display listens on the loopback interface only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
