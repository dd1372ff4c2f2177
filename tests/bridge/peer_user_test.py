#!/usr/bin/env python3
"""corvbridge serves only a client of its own user: a listener on the port
that runs as another user (here nobody, in a child process) gets no greeting
and no chunk, and the server names why and exits 1. A listener of the IPv6
family that takes IPv4 connections is checked the same way (its sockets are
in the kernel's IPv6 table), and one of our own user there is served.

Switching a child to another user needs root (CI runs as root); elsewhere the
test is skipped with status 77.

usage: peer_user_test.py CORVBRIDGE FIXTURE.so
"""
import os
import pwd
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, finish  # noqa: E402

BRIDGE, FIXTURE = sys.argv[1], sys.argv[2]
GREETING = b"KYT Bridge v1" + b" " * 7
NOBODY = 65534

def listen(family, uid, out):
    """The listener, in a child that runs as uid: writes its port to out,
    accepts the server's two connections, then writes the bytes that reached
    it before the server closed them (or a second passed)."""
    if uid != os.geteuid():
        os.setgroups([])
        os.setgid(uid)
        os.setuid(uid)
    v6 = family == "6"
    listener = socket.socket(socket.AF_INET6 if v6 else socket.AF_INET, socket.SOCK_STREAM)
    if v6:
        listener.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
    listener.bind(("::" if v6 else "127.0.0.1", 0))
    listener.listen(4)
    listener.settimeout(20)
    out.write("%d\n" % listener.getsockname()[1])
    out.flush()
    connections = [listener.accept()[0], listener.accept()[0]]
    received = b""
    for c in connections:
        c.settimeout(1)
        try:
            while len(received) < 20:
                piece = c.recv(20 - len(received))
                if not piece:
                    break
                received += piece
        except socket.timeout:
            pass
    out.write(received.hex() + "\n")
    out.flush()


def session(family, uid, env):
    """Starts the listener as uid, the server against it; the server's exit
    status and standard error, the bytes the listener received, its port."""
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(read_end)
        code = 0
        try:
            listen(family, uid, os.fdopen(write_end, "w"))
        except BaseException:
            code = 1
        os._exit(code)
    os.close(write_end)
    replies = os.fdopen(read_end)
    try:
        port = replies.readline().strip()
        done = subprocess.run([BRIDGE, FIXTURE, port], env=env, capture_output=True, text=True, timeout=20)
        received = bytes.fromhex(replies.readline().strip())
    finally:
        os.kill(child, 9)
        os.waitpid(child, 0)
        replies.close()
    return done.returncode, done.stderr, received, port


def main():
    if os.geteuid() != 0:
        print("SKIP: a listener under another user needs root to start")
        return 77
    probe = os.fork()
    if probe == 0:
        try:
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
        except OSError:
            os._exit(1)
        os._exit(0)
    if os.waitstatus_to_exitcode(os.waitpid(probe, 0)[1]) != 0:
        print("SKIP: no child can run as user %d here" % NOBODY)
        return 77
    me = pwd.getpwuid(os.geteuid()).pw_name
    nobody = pwd.getpwuid(NOBODY).pw_name
    work = tempfile.mkdtemp(prefix="bridge-peer-")
    # No output device: a served session ends right after its greeting.
    env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_CONFIG_HOME=os.path.join(work, "cfg"), JACK_DEFAULT_SERVER="corv_no_such_server",
               PULSE_SERVER="unix:/nonexistent")
    env.pop("DISPLAY", None)
    for title, family, uid in (("IPv4 listener of nobody", "4", NOBODY),
                               ("IPv6 listener taking IPv4, of nobody", "6", NOBODY),
                               ("IPv6 listener taking IPv4, of our own user", "6", os.geteuid())):
        status, stderr, received, port = session(family, uid, env)
        if uid == NOBODY:
            reason = ("corvbridge: the client is refused: its socket on 127.0.0.1 port %s belongs to user %d (%s), "
                      "not to user %d (%s) that the bridge runs as" % (port, NOBODY, nobody, os.geteuid(), me))
            check(status == 1 and received == b"" and reason in stderr,
                  "%s: exit %s, %d bytes reached it, %r" % (title, status, len(received), stderr[-300:]))
        else:
            check(received == GREETING and "the client is refused" not in stderr,
                  "%s: received %r, %r" % (title, received, stderr[-300:]))
    return finish(work)


if __name__ == "__main__":
    sys.exit(main())
