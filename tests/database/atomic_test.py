#!/usr/bin/env python3
"""Library operations whole or not at all, with several processes on one file.

- The kill table: each write command of corv-libtool is killed at each of its
  file syncs in turn (strace injects SIGKILL at the N-th fdatasync); the file
  then passes integrity_check, holds exactly the state before or the state
  after the command, and has no orphans (rows without nodes, nodes without
  rows, includes naming no sub-patch, links or program rows naming no row).
- Refused creates leave the file byte for byte as it was.
- A writer and a reader in two processes both keep working; a lock held past
  the deadline gives "database is locked" with the command, file unchanged.
- A library of a newer version is read, never written.

usage: atomic_test.py CORV-LIBTOOL"""
import concurrent.futures
import glob
import hashlib
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

LIBTOOL = None
INSTRUMENT_ROOT = 2
LIBRARY_ROOT = 4


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def shell(lib, sql):
    return subprocess.run(["sqlite3", lib, sql], capture_output=True, check=True).stdout.decode()


def integrity(lib):
    con = sqlite3.connect(lib)
    result = con.execute("PRAGMA integrity_check").fetchall()
    con.close()
    return result


def killed_at(n, lib, *args):
    """Runs corv-libtool with SIGKILL at its n-th fdatasync."""
    return subprocess.run(["strace", "-f", "-o", "/dev/null", "-e", "trace=fdatasync",
                           "-e", f"inject=fdatasync:signal=SIGKILL:when={n}", LIBTOOL, lib, *args],
                          capture_output=True)


def run(lib, *args, ok=True):
    r = subprocess.run([LIBTOOL, lib, *args], capture_output=True)
    if ok and r.returncode != 0:
        raise AssertionError(f"{args}: exit {r.returncode}: {r.stderr.decode()}")
    return r


def key(lib, *args):
    """The key a create command printed (its first line: KEYCOLUMN<TAB>ID)."""
    return int(run(lib, *args).stdout.decode().split("\n")[0].split("\t")[1])


def node_of(lib, type_, item):
    return int(run(lib, "by-item", str(type_), str(item)).stdout.decode().split("\t")[0])


ITEM_TABLES = {7: ("Patch", "id_patch"), 10: ("Patch", "id_patch"), 9: ("Preset", "id_preset"),
               12: ("MidiLink", "id_midilink"), 16: ("Performance", "id_performance"),
               8: ("Module", "id_module")}


def orphans(lib):
    """Every broken reference of the file, as readable lines; [] when whole."""
    con = sqlite3.connect(lib)
    found = []
    for type_, (table, column) in ITEM_TABLES.items():
        found += [f"node {i} ({type_}) shows no {table} row" for (i,) in con.execute(
            f"SELECT id FROM Arbre WHERE type = ? AND item NOT IN (SELECT {column} FROM {table})", (type_,))]
    for table, column, types in (("Patch", "id_patch", (7, 10)), ("Preset", "id_preset", (9,)),
                                 ("MidiLink", "id_midilink", (12,)), ("Performance", "id_performance", (16,)),
                                 ("Module", "id_module", (8,))):
        found += [f"{table} {i} has no node" for (i,) in con.execute(
            f"SELECT {column} FROM {table} WHERE {column} NOT IN "
            f"(SELECT item FROM Arbre WHERE type IN ({','.join(map(str, types))}))")]
    found += [f"node {i} hangs under no node" for (i,) in con.execute(
        "SELECT id FROM Arbre WHERE parent <> 0 AND parent NOT IN (SELECT id FROM Arbre)")]
    found += [f"link {i} names no patch" for (i,) in con.execute(
        "SELECT id_patchlink FROM PatchLink WHERE id_patch NOT IN (SELECT id_patch FROM Patch) "
        "OR id_subpatch NOT IN (SELECT id_patch FROM Patch)")]
    found += [f"program {i} names no performance" for (i,) in con.execute(
        "SELECT id_programmemidi FROM ProgrammeMidi WHERE id_preset NOT IN (SELECT id_performance FROM Performance)")]
    subpatches = {n for (n,) in con.execute("SELECT nom_minuscule FROM Arbre WHERE type = 10")}
    for pid, source in con.execute("SELECT id_patch, source FROM Patch"):
        for line in (source or "").split("\n"):
            m = re.match(r'#include "([^"]*)"$', line)
            if m and m.group(1).replace("_", " ").lower() not in subpatches:
                found.append(f"patch {pid} includes a missing {m.group(1)}")
    con.close()
    return found


def state(lib):
    """Every row of every table, modification stamps (the time of the run) left out."""
    con = sqlite3.connect(lib)
    tables = [t for (t,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
    out = {}
    for t in tables:
        cur = con.execute(f"SELECT * FROM {t}")
        names = [d[0] for d in cur.description]
        out[t] = sorted(tuple(v for n, v in zip(names, row) if n != "date_modification") for row in cur)
    out["user_version"] = con.execute("PRAGMA user_version").fetchone()[0]
    con.close()
    return out


# The six tables of an older library, without the tables and roots the upgrade adds.
from libtool_upgrade_names_test import OLD_LAYOUT  # noqa: E402


def scratch_dir():
    """In memory where the machine has it: the syncs are what the kills count, not what they cost."""
    return tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None)


class Fixture:
    """One whole library: two instruments, a sub-patch both include, presets, a map,
    two performances each played by a program, a module type. Made once."""

    def __init__(self):
        self.dir = scratch_dir()
        lib = self.fixture = os.path.join(self.dir.name, "fixture.cvl")
        run(lib, "init")
        run(lib, "upgrade")
        self.sub = key(lib, "patch-create", str(LIBRARY_ROOT), "Filter A", "--subpatch",
                      "--source=module filter_a(in, out)\n")
        self.sub_node = node_of(lib, 10, self.sub)
        self.inst = key(lib, "patch-create", str(INSTRUMENT_ROOT), "Bass", "--links",
                       "--source=#include \"filter_a\"\n  filter_a\tf1\n")
        self.inst_node = node_of(lib, 7, self.inst)
        self.other = key(lib, "patch-create", str(INSTRUMENT_ROOT), "Lead", "--links", "--source=#include \"filter_a\"\n")
        self.other_node = node_of(lib, 7, self.other)
        self.folder = int(run(lib, "add", str(self.inst_node), "13", "0", "Soft").stdout.decode().split("\t")[0])
        self.preset = key(lib, "preset-create", str(self.inst_node), "Warm", str(self.inst), "--source=a=1")
        key(lib, "preset-create", str(self.folder), "Quiet", str(self.inst))
        self.map = key(lib, "midilink-create", str(self.inst_node), "Knobs", str(self.inst))
        self.perf_root = int(run(lib, "root", "15").stdout.decode().split("\t")[0])
        self.perf = key(lib, "performance-create", str(self.perf_root), "Live", str(self.inst), str(self.preset), "-1")
        self.perf2 = key(lib, "performance-create", str(self.perf_root), "Stage", str(self.other), "-1", "-1")
        self.bank = key(lib, "bank", "0")
        run(lib, "program-add", str(self.bank), str(self.perf), "3")
        run(lib, "program-add", str(self.bank), str(self.perf2), "4")
        key(lib, "module-create", "3", "Osc", "vco", "Sources")
        assert orphans(lib) == [], orphans(lib)


FIXTURE = None


class Base(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global FIXTURE
        if FIXTURE is None:
            FIXTURE = Fixture()
        for name, value in vars(FIXTURE).items():
            setattr(cls, name, value)

    def setUp(self):
        self.lib = os.path.join(self.dir.name, f"{self.id().split('.')[-1]}.cvl")
        shutil.copyfile(self.fixture, self.lib)

    def tearDown(self):
        for path in glob.glob(self.lib + "*"):
            os.remove(path)


class KillTable(Base):
    def commands(self):
        c = self.__class__
        return [
            ("patch-create", str(INSTRUMENT_ROOT), "Pad", "--links", "--source=#include \"filter_a\"\n"),
            ("patch-copy", str(INSTRUMENT_ROOT), str(c.inst), "Bass Copy"),
            ("preset-create", str(c.inst_node), "Bright", str(c.inst)),
            ("midilink-copy", str(c.inst_node), str(c.map), "Knobs Copy", str(c.inst)),
            ("performance-create", str(c.perf_root), "Encore", str(c.inst), str(c.preset), "-1"),
            ("module-create", "3", "Filter", "vcf", "Filters"),
            ("rename", str(c.sub_node), "Filter B"),
            ("set-parent", str(c.folder), str(c.other_node)),
            ("item-delete", str(c.inst_node)),
            ("item-delete", str(c.perf_root)),
            ("links", str(c.inst)),
            ("check-name", str(c.inst_node), "warm", "9", "--yes"),
            ("preset-set", str(c.preset), "source", "b=2"),
            ("program-add", str(c.bank), str(c.perf2), "5"),
        ]

    def kill_runs(self, source, args):
        """Kills the command at each of its syncs in turn, each run on its own copy
        of source, three at a time; yields (n, copy) for each killed run, in order."""
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            for first in range(1, 60, 6):
                copies = []
                for n in range(first, first + 6):
                    copy = f"{self.lib}.{n}"
                    shutil.copyfile(source, copy)
                    copies.append((n, copy))
                results = list(pool.map(lambda c: killed_at(c[0], c[1], *args), copies))
                for (n, copy), r in zip(copies, results):
                    if r.returncode == 0:
                        return  # the command ran past its last sync
                    self.assertIn(r.returncode, (-9, 137), r.stderr.decode())
                    yield n, copy
        self.fail(f"{args}: still killed after 60 syncs")

    def test_every_write_is_whole_or_absent_at_every_sync(self):
        before = state(self.fixture)
        for args in self.commands():
            with self.subTest(command=" ".join(args)):
                shutil.copyfile(self.fixture, self.lib)
                run(self.lib, *args)
                after = state(self.lib)
                self.assertNotEqual(after, before)
                self.assertEqual(orphans(self.lib), [])
                syncs = 0
                for n, copy in self.kill_runs(self.fixture, args):
                    syncs += 1
                    self.assertEqual(integrity(copy), [("ok",)], f"killed at sync {n}")
                    self.assertEqual(orphans(copy), [], f"killed at sync {n}")
                    now = state(copy)
                    self.assertTrue(now == before or now == after, f"killed at sync {n}: a half operation")
                # One transaction: one commit's syncs, whatever the command.
                self.assertGreater(syncs, 0)
                self.assertLessEqual(syncs, 5)

    def test_upgrade_is_whole_at_every_sync(self):
        old = os.path.join(self.dir.name, "old.cvl")
        shell(old, OLD_LAYOUT)
        done = os.path.join(self.dir.name, "done.cvl")
        shutil.copyfile(old, done)
        run(done, "upgrade")
        finished = state(done)
        for n, copy in self.kill_runs(old, ("upgrade",)):
            self.assertEqual(integrity(copy), [("ok",)])
            # Whatever step was cut, the next upgrade finishes the file.
            run(copy, "upgrade")
            self.assertEqual(state(copy), finished, f"killed at sync {n}")

    def test_a_deep_subtree_goes_in_one_transaction(self):
        top = int(run(self.lib, "add", "1", "13", "0", "Deep").stdout.decode().split("\t")[0])
        shell(self.lib, f"""WITH RECURSIVE chain(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM chain WHERE n < 2000)
            INSERT INTO Arbre (id, parent, item, type, ouvert, nom, nom_minuscule)
            SELECT 100000 + n, CASE n WHEN 1 THEN {top} ELSE 99999 + n END, 0, 13, NULL, 'f', 'f' FROM chain;""")
        r = subprocess.run(["strace", "-f", "-e", "trace=fdatasync", LIBTOOL, self.lib, "delete-descendants", str(top)],
                           capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertLessEqual(r.stderr.decode().count("fdatasync("), 5)
        self.assertEqual(shell(self.lib, f"SELECT count(*) FROM Arbre WHERE id > 100000 OR parent = {top}"), "0\n")


class Refusals(Base):
    def refused(self, *args, says):
        before = sha(self.lib)
        r = run(self.lib, *args, ok=False)
        self.assertEqual(r.returncode, 1, r.stderr.decode())
        err = r.stderr.decode()
        self.assertIn(says, err)
        self.assertEqual(err.count(self.lib), 1, err)  # the file named once
        self.assertEqual(sha(self.lib), before)
        return err

    def test_refused_creates_leave_the_file_as_it_was(self):
        c = self.__class__
        nul = os.path.join(self.dir.name, "nul.txt")
        with open(nul, "wb") as f:
            f.write(b"a\0b")
        cases = [
            (("preset-create", str(c.inst_node), "bad\udcffname", str(c.inst)), "valid text"),
            (("patch-create", str(INSTRUMENT_ROOT), "bad\udcfe", "--subpatch"), "valid text"),
            (("midilink-create", str(c.inst_node), "Map", str(c.inst), f"--source=@{nul}"), "NUL"),
            (("performance-create", "9999", "Nowhere", str(c.inst), "-1", "-1"), "no folder 9999"),
            (("module-create", "0", "Loose", "lfo", "Sources"), "no folder 0"),
            # Another kind holds the name: its node is not taken over.
            (("midilink-create", str(c.inst_node), "WARM", str(c.inst)), "There is already an item named \"WARM\""),
            (("patch-create", str(c.inst_node), "soft"), "There is already an item named"),
        ]
        for args, says in cases:
            with self.subTest(command=args[0], says=says):
                self.refused(*args, says=says)
        self.assertEqual(orphans(self.lib), [])

    def test_name_clashes_give_the_library_message(self):
        c = self.__class__
        err = self.refused("rename", str(c.other_node), "BASS", says="There is already an item named \"BASS\" in "
                                                                     "\"Instruments\".\\nPlease choose another name."
                           .replace("\\n", "\n"))
        self.assertNotIn("UNIQUE", err)
        lead_copy = self.refused("copy-item", str(INSTRUMENT_ROOT), str(c.inst_node), "lead",
                                 says="There is already an item named \"lead\"")
        self.assertNotIn("UNIQUE", lead_copy)

    def test_newer_library_is_read_never_written(self):
        shell(self.lib, "PRAGMA user_version = 99; CREATE TABLE Later (a INTEGER);")
        before = sha(self.lib)
        self.assertIn("Warm", run(self.lib, "children", str(self.inst_node)).stdout.decode())
        run(self.lib, "preset-get", str(self.preset))
        c = self.__class__
        for args in (("preset-create", str(c.inst_node), "New", str(c.inst)), ("rename", str(c.inst_node), "X"),
                     ("set-open", str(c.inst_node), "1"), ("item-delete", str(c.inst_node)), ("upgrade",),
                     ("config-add", "3", "1", "x")):
            with self.subTest(command=args[0]):
                self.refused(*args, says="was made by a newer version")
        self.assertEqual(sha(self.lib), before)

    def test_opening_never_writes(self):
        # A WAL file that is no library stays byte for byte, header included.
        other = os.path.join(self.dir.name, "other.db")
        shell(other, "PRAGMA journal_mode=WAL; CREATE TABLE Other (a INTEGER);")
        before = sha(other)
        r = run(other, "children", "1", ok=False)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(sha(other), before)
        # A malformed folder tree is refused, by the upgrade too, untouched.
        bad = os.path.join(self.dir.name, "bad.cvl")
        shell(bad, "CREATE TABLE Arbre (id INTEGER PRIMARY KEY, foo TEXT);")
        before = sha(bad)
        r = run(bad, "upgrade", ok=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn("has no column parent", r.stderr.decode())
        self.assertEqual(sha(bad), before)
        # A library in WAL mode: reading leaves it in WAL mode, a write turns it
        # to the rollback journal.
        shell(self.lib, "PRAGMA journal_mode=WAL;")
        run(self.lib, "children", "1")
        self.assertEqual(shell(self.lib, "PRAGMA journal_mode"), "wal\n")
        run(self.lib, "set-open", str(self.inst_node), "1")
        self.assertEqual(shell(self.lib, "PRAGMA journal_mode"), "delete\n")


class Kinds(Base):
    def test_a_top_item_named_like_a_root_stays_what_it_is(self):
        old = os.path.join(self.dir.name, "roots.cvl")
        shell(old, OLD_LAYOUT + "INSERT INTO Patch (id_patch, source) VALUES (1, '');"
                                "INSERT INTO Arbre VALUES (6, 1, 1, 7, NULL, 'hiddenpresets', 'hiddenpresets');")
        out = run(old, "upgrade").stdout.decode()
        self.assertIn("HiddenPresets 2", out)
        self.assertEqual(shell(old, "SELECT id, type, item FROM Arbre WHERE id = 6"), "6|7|1\n")
        self.assertEqual(shell(old, "SELECT nom FROM Arbre WHERE type = 17"), "HiddenPresets 2\n")
        self.assertEqual(orphans(old), [])

    def test_performance_ids_are_never_given_twice(self):
        c = self.__class__
        last = shell(self.lib, "SELECT max(id_performance) FROM Performance").strip()
        run(self.lib, "item-delete", str(node_of(self.lib, 16, int(last))))
        self.assertEqual(shell(self.lib, f"SELECT count(*) FROM ProgrammeMidi WHERE id_preset = {last}"), "0\n")
        new = key(self.lib, "performance-create", str(c.perf_root), "Later", str(c.inst), "-1", "-1")
        self.assertGreater(new, int(last))
        self.assertEqual(orphans(self.lib), [])


class TwoProcesses(Base):
    def test_reads_go_on_while_another_process_writes(self):
        # A writer committing without pause holds the lock most of the time;
        # each read waits for a gap between its commits (tens of ms), so a
        # few dozen reads keep this short.
        writer = subprocess.Popen([LIBTOOL, self.lib, "write-loop"], stdout=subprocess.PIPE)
        try:
            writer.stdout.readline()  # the writer is under way
            r = run(self.lib, "read-loop", "40")
            self.assertEqual(r.stdout.decode(), "40 reads\n")
        finally:
            writer.kill()
            writer.communicate()
        self.assertEqual(shell(self.lib, "PRAGMA integrity_check"), "ok\n")

    def test_a_lock_held_past_the_deadline_is_a_clear_error(self):
        before = sha(self.lib)
        holder = subprocess.Popen(["sqlite3", self.lib], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            holder.stdin.write(b"BEGIN EXCLUSIVE;\nSELECT 'held';\n")
            holder.stdin.flush()
            self.assertEqual(holder.stdout.readline(), b"held\n")
            r = run(self.lib, "preset-create", str(self.inst_node), "Late", str(self.inst), "--busy-ms=100", ok=False)
            self.assertEqual(r.returncode, 1)
            err = r.stderr.decode()
            self.assertIn("preset-create: ", err)
            self.assertIn("database is locked", err)
            self.assertEqual(err.count(self.lib), 1, err)
        finally:
            holder.stdin.write(b"ROLLBACK;\n.quit\n")
            holder.communicate()
        self.assertEqual(sha(self.lib), before)


if __name__ == "__main__":
    LIBTOOL = sys.argv.pop(1)
    unittest.main()
