#!/usr/bin/env python3
"""tools/serve-display serves the window to this machine only, and there to its user only: every
socket that its display and VNC server listen on is bound to 127.0.0.1 or ::1; a port another
program holds on one loopback address is skipped and the port really served is printed as
localhost::PORT; the VNC server offers password authentication only, refuses a wrong password
and takes the printed one; the X display refuses a client without its cookie (run as another
local user, when the test runs as root); nothing is left listening when the served command ends.

    serve_display.py --tool PATH/tools/serve-display

Exit codes: 0 passed, 1 failed, 77 skipped (a tool it needs is missing; the reason is printed).
"""

import argparse
import os
import pwd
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


def des_response(password, challenge):
    """The VNC authentication's answer: the challenge encrypted with DES under the password, each
    key byte with its bits reversed (openssl's legacy provider has DES)."""
    key = bytes(int("{:08b}".format(b)[::-1], 2) for b in password.encode()[:8].ljust(8, b"\0"))
    out = subprocess.run(["openssl", "enc", "-des-ecb", "-provider", "legacy", "-provider",
                          "default", "-K", key.hex(), "-nopad"],
                         input=challenge, capture_output=True, check=True).stdout
    return out[:16]


def vnc_login(port, password):
    """(security types offered, authenticated?) for a login with this password (None: do not
    try one)."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as c:
        greeting = c.recv(12)
        if not re.fullmatch(rb"RFB \d{3}\.\d{3}\n", greeting):
            raise AssertionError("no VNC greeting on 127.0.0.1:%d: %r" % (port, greeting))
        c.sendall(b"RFB 003.008\n")
        count = c.recv(1)[0]
        types = list(c.recv(count)) if count else []
        if password is None or 2 not in types:
            return types, False
        c.sendall(bytes([2]))
        challenge = b""
        while len(challenge) < 16:
            challenge += c.recv(16 - len(challenge))
        c.sendall(des_response(password, challenge))
        result = c.recv(4)
        return types, result == b"\0\0\0\0"


def serve(tool, tmp, port, name):
    """Starts serve-display on a command that reports its display; returns the process, its
    output file and the report file."""
    out_path = Path(tmp) / (name + ".out")
    report = Path(tmp) / (name + ".env")
    with open(out_path, "wb") as out:
        proc = subprocess.Popen(
            [tool, "sh", "-c", 'echo "$DISPLAY $XAUTHORITY" > "$0"; exec sleep 120', str(report)],
            stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            start_new_session=True, env=dict(os.environ, SCANBENCH_VNC_PORT=str(port), TMPDIR=tmp))
    return proc, out_path, report


def wait_served(proc, out_path, report):
    deadline = time.monotonic() + 30
    while True:
        text = out_path.read_text()
        served = re.search(r"vncviewer localhost::(\d+)\n", text)
        if served and report.exists() and report.read_text().strip():
            return text, int(served.group(1))
        if proc.poll() is not None or time.monotonic() > deadline:
            raise AssertionError("serve-display never said where to connect:\n" + text)
        time.sleep(0.1)


def stop(proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait(10)


def taken_port_and_other_user(tool, tmp):
    """Another program holds 127.0.0.1 on the first port: serve-display must serve another one,
    on every loopback address, and say which."""
    blocker = socket.socket()
    blocker.bind(("127.0.0.1", 0))
    blocker.listen(1)
    taken = blocker.getsockname()[1]
    proc, out_path, report = serve(tool, tmp, taken, "taken")
    try:
        text, port = wait_served(proc, out_path, report)
        if port == taken:
            raise AssertionError("served the port another program holds: " + text)
        if re.search(r"localhost:%d\b" % taken, text) or re.search(r"localhost:\d+\n", text):
            raise AssertionError("printed a display-number form or the taken port:\n" + text)
        vnc = {(a, p) for a, p, name in listening(descendants(proc.pid)) if name == "x11vnc"}
        wanted = {("127.0.0.1", port)}
        if Path("/proc/net/if_inet6").exists() and "00000000000000000000000000000001" in \
                Path("/proc/net/if_inet6").read_text():
            wanted.add(("[::1]", port))
        if vnc != wanted:
            raise AssertionError("x11vnc listens on %r, not on %r" % (sorted(vnc), sorted(wanted)))
        password = re.search(r"one-time password:\s+(\S+)", text).group(1)
        print("taken port %d skipped; served localhost::%d with a password" % (taken, port))

        types, _ = vnc_login(port, None)
        if types != [2]:
            raise AssertionError("security types offered: %r (want only VNC authentication)"
                                 % types)
        if vnc_login(port, "wrong123")[1]:
            raise AssertionError("a wrong password was taken")
        if not vnc_login(port, password)[1]:
            raise AssertionError("the printed password was refused")
        print("VNC: password authentication only; a wrong one refused, the printed one taken")

        display, xauthority = report.read_text().split()
        mine = subprocess.run(["xdpyinfo", "-display", display], capture_output=True,
                              env=dict(os.environ, XAUTHORITY=xauthority))
        if mine.returncode != 0:
            raise AssertionError("the served command's own cookie is refused: %r" % mine.stderr)
        bare = subprocess.run(["xdpyinfo", "-display", display], capture_output=True,
                              env=dict(os.environ, XAUTHORITY=str(Path(tmp) / "none")))
        if bare.returncode == 0:
            raise AssertionError("the display took a client without its cookie")
        print("X: the cookie is needed")

        if os.geteuid() != 0:
            print("SKIPPED (not root): the checks as a second local user")
            return
        nobody = pwd.getpwnam("nobody")
        as_other = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                    "--clear-groups"]
        other_env = {"PATH": os.environ["PATH"], "HOME": tmp, "DISPLAY": display}
        other = subprocess.run(as_other + ["xdpyinfo"], capture_output=True, env=other_env)
        if other.returncode == 0:
            raise AssertionError("another user reached the X display")
        stolen = subprocess.run(as_other + ["cat", xauthority], capture_output=True,
                                env=other_env)
        if stolen.returncode == 0:
            raise AssertionError("another user can read the display's cookie")
        probe = ("import socket,sys; c=socket.create_connection(('127.0.0.1',%d),5); c.recv(12);"
                 "c.sendall(b'RFB 003.008\\n'); n=c.recv(1)[0]; print(list(c.recv(n)))" % port)
        # The system's interpreter: one under root's home may be out of the other user's reach.
        python = shutil.which("python3", path="/usr/bin:/bin") or sys.executable
        seen = subprocess.run(as_other + [python, "-c", probe], capture_output=True,
                              text=True, env=other_env)
        if seen.stdout.strip() != "[2]":
            raise AssertionError("another user was offered %r at the VNC port (%s)"
                                 % (seen.stdout, seen.stderr))
        print("another local user: X refused, the cookie unreadable, VNC asks for the password")
    finally:
        stop(proc)
        blocker.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "x11vnc", "ss", "xauth", "xdpyinfo", "openssl", "setpriv"):
        if not shutil.which(tool):
            print("SKIPPED: %s is not installed (tools/test installs it)" % tool)
            return 77

    port = free_port()
    with tempfile.TemporaryDirectory(prefix="serve-display-test-") as tmp:
        # Open to another user: only serve-display's own private folder may keep them out.
        os.chmod(tmp, 0o755)
        out_path = Path(tmp) / "out.txt"
        with open(out_path, "wb") as out:
            proc = subprocess.Popen(
                [args.tool, "sleep", "120"], stdout=out, stderr=subprocess.STDOUT,
                stdin=subprocess.DEVNULL, start_new_session=True,
                env=dict(os.environ, SCANBENCH_VNC_PORT=str(port), TMPDIR=tmp))
        try:
            deadline = time.monotonic() + 30
            while "vncviewer localhost::%d" % port not in out_path.read_text():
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

            try:
                vnc_login(port, None)
            except AssertionError as e:
                print("FAILED: %s" % e)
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
        try:
            taken_port_and_other_user(args.tool, tmp)
        except AssertionError as e:
            print("FAILED: %s" % e)
            return 1
    print("passed: serve-display listens on the loopback interface only, for its user only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
