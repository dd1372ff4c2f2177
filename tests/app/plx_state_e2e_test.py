#!/usr/bin/env python3
"""The application state on real instrument documents, across processes:
plx-session writes the state of an open performance (stored in the library,
so its path is written), a second plx-session over a copy of that library
applies it and writes it again, byte for byte the same; xmllint and Python's
own XML parser read it. A text the reader refuses is a clear error with the
script's line, and a failed save leaves the file that was there.

usage: plx_state_e2e_test.py PLX-SESSION RESOURCES
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, failures  # noqa: E402

SESSION, RESOURCES = sys.argv[1:3]


class Home:
    def __init__(self, root, name):
        self.root = os.path.join(root, name)
        self.env = dict(os.environ)
        for var, sub in (("HOME", ""), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_STATE_HOME", "state"), ("XDG_CACHE_HOME", "cache")):
            self.env[var] = os.path.join(self.root, sub)
        self.env["CORVANE_RESOURCES"] = RESOURCES
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.library = os.path.join(self.root, "data", "Kytmark Systems", "Corvane 4", "Corvane Instruments.cvl")

    def run(self, script):
        return subprocess.run([SESSION, "--skip-default", "-"], input=script, capture_output=True, text=True,
                              env=self.env, timeout=60)


def main(root):
    first, second = Home(root, "first"), Home(root, "second")
    a, b = os.path.join(root, "a.xml"), os.path.join(root, "b.xml")
    r = first.run(f"open-performance Performances/Pluck Chord\nsave-state {a}\nexit\n")
    if not check(r.returncode == 0, f"the first session: {r.stderr}"):
        return
    text = open(a, "rb").read()
    check(b"<performance-path>Performances<separator/>Pluck Chord<separator/></performance-path>\n" in text,
          "the stored performance's path is written")
    lint = subprocess.run(["xmllint", "--noout", a], capture_output=True, text=True)
    check(lint.returncode == 0, f"xmllint: {lint.stderr}")
    state = ET.parse(a).getroot()
    check(state.tag == "plx-state" and state.get("version") == "2", f"the root: {state.tag} {state.attrib}")
    check(state.findtext("performance/performance-name") == "Pluck Chord", "the performance's name")
    check(state.find("document") is not None and state.find("document").get("type") == "corvane",
          "the instrument document's own element")

    # A fresh application over a copy of the first one's library.
    r = second.run("exit\n")
    check(r.returncode == 0, f"the second home's first start: {r.stderr}")
    shutil.copyfile(first.library, second.library)
    r = second.run(f"load-state {a}\nsave-state {b}\nexit\n")
    if not check(r.returncode == 0, f"the second session: {r.stderr}"):
        return
    lines = r.stdout.splitlines()
    check("doc2.LoadInstrument(Pluck Chord)" in lines, f"the instrument is opened again:\n{r.stdout}")
    check(open(b, "rb").read() == text, "the state written again is the same, byte for byte")

    # A text the reader refuses: an error with its line, and nothing saved over.
    bad = os.path.join(root, "bad.xml")
    with open(bad, "w") as f:
        f.write("<plx-state version='2'><performance>\n")
    before = open(b, "rb").read()
    r = second.run(f"# restore\nload-state {bad}\nsave-state {b}\nexit\n")
    check(r.returncode == 1 and r.stderr == f"plx-session: -:2: {bad} is not a state text the reader takes: line 2: no element found\n",
          f"a refused text: {r.returncode} {r.stderr!r}")
    check(open(b, "rb").read() == before, "the saved file is left as it was")
    r = second.run(f"save-state {os.path.join(root, 'missing', 'c.xml')}\nexit\n")
    check(r.returncode == 1 and "cannot write" in r.stderr, f"an unwritable file: {r.stderr!r}")


with tempfile.TemporaryDirectory(prefix="plx-state-") as work:
    main(work)
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all checks passed")
