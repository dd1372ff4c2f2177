#!/usr/bin/env python3
"""corv-libtool keeps tree-node ids and row ids apart: a command that would
make an item point at a row that does not exist exits 1 with the argument,
the id and the table named, and the library is left as it was (checked with
the sqlite3 shell); `--labels` names a node line's columns; `path` prints
the names as text; `--help` lists the commands by area with the node types.

usage: libtool_ids_test.py CORV-LIBTOOL"""
import os
import subprocess
import sys
import tempfile
import unittest

LIBTOOL = None


def run(*args):
    return subprocess.run([LIBTOOL, *args], capture_output=True, text=True)


def ok(*args):
    r = run(*args)
    if r.returncode != 0:
        raise AssertionError(f"{args}: exit {r.returncode}: {r.stderr}")
    return r.stdout


def sql(lib, query):
    return subprocess.run(["sqlite3", lib, query], capture_output=True, text=True, check=True).stdout


def key(lines):
    """The key line's value of a printed row ("id<TAB>N" first)."""
    return lines.splitlines()[0].split("\t")[1]


class LibtoolIds(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.lib = os.path.join(self.dir.name, "lib.cvl")
        ok(self.lib, "init")
        ok(self.lib, "upgrade")
        self.performances = ok(self.lib, "root", "15").split("\t")[0]
        self.patch = key(ok(self.lib, "patch-create", "2", "Lead", "--source=module main(0 in, 0 out)(x)\n{\n}\n"))
        self.node = ok(self.lib, "by-item", "7", self.patch).split("\t")[0]

    def tearDown(self):
        self.dir.cleanup()

    def test_dangling_ids_are_refused_and_nothing_is_written(self):
        dump = sql(self.lib, ".dump")
        missing = str(int(self.patch) + 1000)
        cases = [
            (("preset-create", self.node, "Warm", missing), ["PATCH " + missing, "names no row in Patch"]),
            (("midilink-create", self.node, "Knobs", missing), ["PATCH " + missing, "names no row in Patch"]),
            (("performance-create", self.performances, "Live", self.patch, missing, "-1"), ["PRESET " + missing]),
            (("add", self.node, "9", missing, "Loose"), ["ITEM " + missing, "names no preset row"]),
            (("set-item", self.node, missing), ["ITEM " + missing, "names no patch row"]),
            (("patch-set", self.patch, "default-preset", missing), ["VALUE " + missing]),
            # A tree-node id where a row id goes: the message says which kind it wanted.
            (("patch-get", missing), ["There is no row %s in Patch (a row id, not a tree-node id)" % missing]),
        ]
        for args, words in cases:
            r = run(self.lib, *args)
            self.assertEqual(r.returncode, 1, f"{args}: {r.stdout} {r.stderr}")
            for w in words:
                self.assertIn(w, r.stderr, args)
            self.assertEqual(r.stdout, "", args)
        self.assertEqual(sql(self.lib, ".dump"), dump)
        # The same commands with rows that exist, or none (0, -1), pass.
        preset = key(ok(self.lib, "preset-create", self.node, "Warm", self.patch))
        ok(self.lib, "performance-create", self.performances, "Live", self.patch, preset, "-1")
        ok(self.lib, "patch-set", self.patch, "default-preset", preset)
        ok(self.lib, "add", "2", "13", "0", "Folder")

    def test_labels_and_text_paths(self):
        lines = ok(self.lib, "children", "2", "--labels").splitlines()
        self.assertEqual(lines[0], "node\tparent\titem\ttype\topen\tname")
        self.assertEqual(lines[1].split("\t"), [self.node, "2", self.patch, "7", "0", "Lead"])
        self.assertEqual(ok(self.lib, "children", "2").splitlines()[0].split("\t")[0], self.node)
        self.assertEqual(ok(self.lib, "path", self.node), "Instruments/Lead\n")
        self.assertEqual(ok(self.lib, "path", self.node, "--xml"), "Instruments<separator/>Lead<separator/>\n")
        r = run(self.lib, "path", "9999")
        self.assertEqual(r.returncode, 1)
        self.assertIn("There is no tree node 9999", r.stderr)

    def test_help_lists_the_commands_by_area(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        for words in ("The folder tree (NODE", "Items (ROW", "Exchange files", "7 instrument", "9 preset",
                      "node id, parent node id, item row id", "  patch-get ROW", "  get NODE"):
            self.assertIn(words, r.stdout)


if __name__ == "__main__":
    LIBTOOL = sys.argv.pop(1)
    unittest.main()
