#!/usr/bin/env python3
"""Kill test: a child `corv-libtool LIB write-loop` commits nodes and prints
each id after its commit; SIGKILL at a random moment, ten times per form.
Each time the file passes integrity_check, holds every printed id, and opens
again. Written in batches of one transaction, a kill leaves whole batches
only.

usage: kill_test.py CORV-LIBTOOL"""
import os
import random
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

LIBTOOL = None
RUNS = 10
BATCH = 50


def shell(lib, sql):
    return subprocess.run(["sqlite3", lib, sql], capture_output=True, check=True).stdout.decode()


class KillTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.lib = os.path.join(self.dir.name, "kill.cvl")
        subprocess.run([LIBTOOL, self.lib, "init"], check=True)
        self.random = random.Random(31)

    def tearDown(self):
        self.dir.cleanup()

    def kill_after(self, args, seconds):
        child = subprocess.Popen([LIBTOOL, self.lib, "write-loop", *args], stdout=subprocess.PIPE)
        time.sleep(seconds)
        child.send_signal(signal.SIGKILL)
        out, _ = child.communicate()
        # A line cut by the kill is no complete id.
        lines = out.decode().split("\n")[:-1]
        return child.pid, [int(x) for x in lines]

    def check_file(self, printed):
        self.assertEqual(shell(self.lib, "PRAGMA integrity_check"), "ok\n")
        con = sqlite3.connect(self.lib)
        present = {row[0] for row in con.execute("SELECT id FROM Arbre")}
        con.close()
        missing = [i for i in printed if i not in present]
        self.assertEqual(missing, [])
        r = subprocess.run([LIBTOOL, self.lib, "count-children", "1"], capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_single_commits(self):
        total = 0
        for _ in range(RUNS):
            _, printed = self.kill_after([], self.random.uniform(0.05, 0.6))
            total += len(printed)
            self.check_file(printed)
        self.assertGreater(total, 0)

    def test_batches_are_all_or_nothing(self):
        for _ in range(RUNS):
            pid, printed = self.kill_after([f"--batch={BATCH}"], self.random.uniform(0.05, 0.6))
            self.check_file(printed)
            con = sqlite3.connect(self.lib)
            written = con.execute("SELECT count(*) FROM Arbre WHERE nom LIKE ?", (f"{pid}-%",)).fetchone()[0]
            con.close()
            self.assertEqual(written % BATCH, 0)
            self.assertGreaterEqual(written, len(printed))


if __name__ == "__main__":
    LIBTOOL = sys.argv.pop(1)
    unittest.main()
