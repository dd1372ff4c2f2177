#!/usr/bin/env python3
"""Hostile names through corv-libtool: each is stored as one literal, with
the bytes Python's UTF-8 encoding gives and the lower-case key Python's
lower() gives; every table survives; a node written by Python's sqlite3 is
found by the library's lookup.

usage: libtool_names_test.py CORV-LIBTOOL"""
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

LIBTOOL = None

# The library lowers A-Z and the accented capitals of its table; for these
# names that is exactly what Python's lower() does.
NAMES = [
    "'",
    "''",
    "%s%n",
    "'; DROP TABLE Arbre; --",
    "007",
    "\u00c9t\u00e9 \u00c0 \u00c7A",  # Été À ÇA
    "Euro \u20ac \u2713",  # € ✓: other sequences keep their bytes
    "\u65e5\u672c",
    "x" * 10240,
]


def run(*args, check=True):
    r = subprocess.run([LIBTOOL, *args], capture_output=True)
    if check and r.returncode != 0:
        raise AssertionError(f"{args}: exit {r.returncode}: {r.stderr.decode(errors='replace')}")
    return r


def shell(lib, sql):
    r = subprocess.run(["sqlite3", lib, sql], capture_output=True, check=True)
    return r.stdout.decode()


class HostileNames(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.lib = os.path.join(self.dir.name, "names.cvl")
        run(self.lib, "init")

    def tearDown(self):
        self.dir.cleanup()

    def test_names_are_stored_letter_for_letter(self):
        for name in NAMES:
            out = run(self.lib, "add", "2", "13", "0", name).stdout.decode()
            self.assertEqual(out.rstrip("\n").split("\t")[5], name)
        rows = shell(self.lib, "SELECT nom, hex(nom), typeof(nom), nom_minuscule FROM Arbre WHERE parent = 2 ORDER BY id")
        got = [line.split("|") for line in rows.split("\n") if line]
        # A name may hold "|": compare the whole rows instead of splitting blindly.
        expected = [[n, n.encode().hex().upper(), "text", n.lower()] for n in NAMES]
        self.assertEqual(len(got), len(expected))
        for g, e in zip(got, expected):
            self.assertEqual(g, e)
        tables = shell(self.lib, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)")
        self.assertEqual(tables.split(), ["Arbre", "MidiLink", "Module", "Patch", "PatchLink", "Preset", "sqlite_sequence"])
        self.assertEqual(shell(self.lib, "PRAGMA integrity_check"), "ok\n")
        # The lookups find every name in another case.
        for name in NAMES:
            out = run(self.lib, "child", "2", name.upper()).stdout.decode()
            self.assertEqual(out.rstrip("\n").split("\t")[5], name, name[:20])

    def test_node_written_by_python_is_found(self):
        con = sqlite3.connect(self.lib)
        name = "Gr\u00fcn's \u00c9t\u00e9"
        con.execute("INSERT INTO Arbre (parent, item, type, nom, nom_minuscule) VALUES (2, 0, 13, ?, ?)",
                    (name, name.lower()))
        con.commit()
        con.close()
        out = run(self.lib, "child", "2", "GR\u00fcN'S \u00c9T\u00c9").stdout.decode()
        fields = out.rstrip("\n").split("\t")
        self.assertEqual(fields[5], name)
        self.assertEqual(run(self.lib, "add", "2", "13", "0", name.upper()).stdout.decode(), out)  # taken over

    def test_errors_name_the_file_and_exit_non_zero(self):
        r = run(self.lib, "get", "12abc", check=False)
        self.assertEqual(r.returncode, 2)
        missing = os.path.join(self.dir.name, "missing.cvl")
        r = run(missing, "children", "1", check=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn(missing, r.stderr.decode())
        self.assertFalse(os.path.exists(missing))
        r = run(self.lib, "init", check=False)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(shell(self.lib, "PRAGMA integrity_check"), "ok\n")


if __name__ == "__main__":
    LIBTOOL = sys.argv.pop(1)
    unittest.main()
