#!/usr/bin/env python3
"""Sub-patch links, port help lines and the default preset, driven step by
step through corv-libtool, with the sqlite3 shell checking the file after
each step. Expected values are written here from the rules of the library:
include lines name sub-patches in their identifier form, help lines are
"in_help_N=" and "out_help_N=", copies keep dates, unset dates are NULL, the
default-preset fallback orders names by leading number.

usage: libtool_patches_test.py CORV-LIBTOOL"""
import os
import subprocess
import sys
import tempfile
import unittest

LIBTOOL = None


def run(*args):
    r = subprocess.run([LIBTOOL, *args], capture_output=True)
    if r.returncode != 0:
        raise AssertionError(f"{args[:3]}: exit {r.returncode}: {r.stderr.decode(errors='replace')}")
    return r.stdout.decode()


def fields(out):
    """key<TAB>value lines of a printed row."""
    return dict(line.split("\t", 1) for line in out.split("\n") if "\t" in line)


def shell(lib, sql):
    return subprocess.run(["sqlite3", lib, sql], capture_output=True, check=True).stdout.decode()


class PatchScenario(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.lib = os.path.join(self.dir.name, "patches.cvl")
        run(self.lib, "init")

    def tearDown(self):
        self.dir.cleanup()

    def node_of(self, type_, item):
        return int(shell(self.lib, f"SELECT id FROM Arbre WHERE type = {type_} AND item = {item}"))

    def test_links_help_copies_and_default_preset(self):
        lib = self.lib
        filt = int(fields(run(lib, "patch-create", "4", "Filter A", "--subpatch", "--inputs=1", "--outputs=1"))["id_patch"])
        echo = int(fields(run(lib, "patch-create", "4", "Echo", "--subpatch"))["id_patch"])
        long_line = "// " + "x" * 5000
        source = ("#include \"filter_a\"\n" + long_line + "\n"
                  "in_help_0=Entr\u00e9e \u00e9t\u00e9\n"
                  "out_help_1=Right\n"
                  "  #include \"echo\"\n"          # not at column 0: no link
                  "#include \"no_such_patch\"\n"
                  "#include \"echo\"")              # last line without a line end
        src_file = os.path.join(self.dir.name, "synth.mom")
        with open(src_file, "w", encoding="utf-8") as f:
            f.write(source)
        synth = int(fields(run(lib, "patch-create", "2", "Synth", "--inputs=1", "--outputs=2",
                               "--source=@" + src_file, "--created=2003-05-07T02:00:00Z"))["id_patch"])

        # The source is stored byte for byte as UTF-8; unset dates are NULL.
        row = shell(lib, f"SELECT hex(source), length(source), date_creation, quote(date_modification) "
                         f"FROM Patch WHERE id_patch = {synth}").strip().split("|")
        self.assertEqual(row, [source.encode().hex().upper(), str(len(source)), "2003-05-07T02:00:00Z", "NULL"])

        # Links: Filter A and the last line's Echo; the missing name is reported.
        self.assertEqual(run(lib, "links", str(synth)), "missing\tno such patch\nnot all found\n")
        self.assertEqual(shell(lib, f"SELECT id_subpatch FROM PatchLink WHERE id_patch = {synth} ORDER BY id_subpatch"),
                         f"{filt}\n{echo}\n")
        # Rebuilding replaces, never adds.
        run(lib, "links", str(synth))
        self.assertEqual(shell(lib, "SELECT count(*) FROM PatchLink"), "2\n")
        self.assertEqual(run(lib, "included-by", str(echo)).split("\t")[1:], [str(synth), f"{echo}\n"])

        # Help texts sized to the port counts; a port without a line is empty.
        self.assertEqual(run(lib, "help", str(synth)), "in\t0\tEntr\u00e9e \u00e9t\u00e9\nout\t0\t\nout\t1\tRight\n")

        # A copy keeps the texts and dates as stored and rebuilds its links.
        copy = int(fields(run(lib, "patch-copy", "2", str(synth), "Synth copy"))["id_patch"])
        self.assertEqual(shell(lib, f"SELECT a.source = b.source, a.date_creation, quote(a.date_modification) "
                                    f"FROM Patch a, Patch b WHERE a.id_patch = {copy} AND b.id_patch = {synth}"),
                         "1|2003-05-07T02:00:00Z|NULL\n")
        self.assertEqual(shell(lib, f"SELECT count(*) FROM PatchLink WHERE id_patch = {copy}"), "2\n")

        # Deleting a sub-patch takes the links that name it.
        run(lib, "patch-delete", str(echo))
        self.assertEqual(shell(lib, f"SELECT count(*) FROM PatchLink WHERE id_subpatch = {echo}"), "0\n")

        # Default preset: none stored, so the first descendant preset by
        # leading number ("9 Soft" before "10 Bright", both before "Pad").
        inst = self.node_of(7, synth)
        sub = run(lib, "add", str(inst), "13", "0", "Banks").split("\t")[0]
        for parent, name in ((inst, "Pad"), (inst, "10 Bright"), (sub, "9 Soft")):
            run(lib, "preset-create", str(parent), name, str(synth), "--source=state")
        self.assertEqual(fields(run(lib, "default-preset", str(synth)))["name"], "9 Soft")
        self.assertEqual(run(lib, "default-preset", str(synth), "--no-fallback"), "none\n")
        pad = shell(lib, "SELECT item FROM Arbre WHERE nom = 'Pad'").strip()
        run(lib, "patch-set", str(synth), "default-preset", pad)
        self.assertEqual(shell(lib, f"SELECT id_preset_defaut FROM Patch WHERE id_patch = {synth}"), pad + "\n")
        self.assertEqual(fields(run(lib, "default-preset", str(synth)))["name"], "Pad")
        self.assertEqual(shell(lib, "PRAGMA integrity_check"), "ok\n")


if __name__ == "__main__":
    LIBTOOL = sys.argv.pop(1)
    unittest.main()
