#!/usr/bin/env python3
"""The library file's upgrade, the name check and renaming, through
corv-libtool, checked with the sqlite3 shell. Expected texts are written
here by hand from the rules: the four tables and their indexes, the default
bank row, the two roots; the alert texts letter for letter; the rewritten
sources line by line.

usage: libtool_upgrade_names_test.py CORV-LIBTOOL"""
import hashlib
import os
import subprocess
import sys
import tempfile
import time
import unittest

LIBTOOL = None

# The six tables of an older library, as another tool could have made them.
OLD_LAYOUT = """
CREATE TABLE Arbre (id INTEGER PRIMARY KEY, parent INTEGER, item INTEGER, type INTEGER, ouvert TEXT,
  nom TEXT, nom_minuscule TEXT, UNIQUE (parent, nom_minuscule));
CREATE TABLE Patch (id_patch INTEGER PRIMARY KEY, auteur TEXT, copyright TEXT, commentaire TEXT, source TEXT,
  date_creation TEXT, date_modification TEXT, subpatch TEXT, nombre_entrees INTEGER, nombre_sorties INTEGER,
  id_preset_defaut INTEGER, id_midi_link_defaut INTEGER);
CREATE TABLE PatchLink (id_patchlink INTEGER PRIMARY KEY, id_patch INTEGER, id_subpatch INTEGER);
CREATE TABLE Preset (id_preset INTEGER PRIMARY KEY, auteur TEXT, copyright TEXT, commentaire TEXT, source TEXT,
  date_creation TEXT, date_modification TEXT, id_patch INTEGER);
CREATE TABLE MidiLink (id_midilink INTEGER PRIMARY KEY, auteur TEXT, copyright TEXT, commentaire TEXT, source TEXT,
  date_creation TEXT, date_modification TEXT, id_patch INTEGER);
CREATE TABLE Module (id_module INTEGER PRIMARY KEY, nom_interne TEXT, categorie TEXT);
INSERT INTO Arbre VALUES (1, 0, 0, 1, 'T', 'Library', 'library');
INSERT INTO Arbre VALUES (2, 1, 0, 2, 'T', 'Instruments', 'instruments');
INSERT INTO Arbre VALUES (4, 1, 0, 4, NULL, 'Sub-patches', 'sub-patches');
INSERT INTO Arbre VALUES (9, 1, 0, 13, NULL, 'Performances', 'performances');
"""

MUST_BEGIN = ("A sub-patch name must begin with a letter or a space and can only contain non-accented letters, "
              "numbers and spaces.")


def run(*args, ok=True):
    r = subprocess.run([LIBTOOL, *args], capture_output=True)
    if ok and r.returncode != 0:
        raise AssertionError(f"{args[:3]}: exit {r.returncode}: {r.stderr.decode(errors='replace')}")
    return r


def out(*args):
    return run(*args).stdout.decode()


def shell(lib, sql):
    return subprocess.run(["sqlite3", lib, sql], capture_output=True, check=True).stdout.decode()


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def warning(number):
    return (f"alert\tWarning\tData error {number} was encountered. "
            "Please contact Kytmark Systems for assistance.\n")


class Base(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.lib = os.path.join(self.dir.name, "lib.cvl")

    def tearDown(self):
        self.dir.cleanup()


class Upgrade(Base):
    def test_old_layout_gains_tables_bank_and_roots(self):
        shell(self.lib, OLD_LAYOUT)
        self.assertEqual(out(self.lib, "upgrade"), "")
        objects = shell(self.lib, "SELECT type, name, tbl_name FROM sqlite_master WHERE tbl_name IN "
                                  "('BanqueMidi', 'ProgrammeMidi', 'Performance', 'UserConfig') ORDER BY tbl_name, type, name")
        self.assertEqual(objects.split(), [
            "index|BanqueMidi_NumBanque|BanqueMidi", "table|BanqueMidi|BanqueMidi",
            "index|Performance_IdMidiLink|Performance", "index|Performance_IdPatch|Performance",
            "index|Performance_IdPreset|Performance", "table|Performance|Performance",
            "index|ProgrammeMidi_IdBanque|ProgrammeMidi", "index|ProgrammeMidi_IdPreset|ProgrammeMidi",
            "table|ProgrammeMidi|ProgrammeMidi", "table|UserConfig|UserConfig"])
        self.assertEqual(shell(self.lib, "SELECT auteur, commentaire, date_creation, date_modification, num_banque "
                                         "FROM BanqueMidi"),
                         "Kytmark Systems|The default bank.|2003-05-07T02:00:00Z|2003-05-07T02:00:00Z|0\n")
        copyright_ = shell(self.lib, "SELECT copyright FROM BanqueMidi").strip()
        self.assertTrue(copyright_.isascii() and "'" not in copyright_ and "2003" in copyright_)
        # The folder named "Performances" became the root and kept its id.
        self.assertEqual(shell(self.lib, "SELECT id, parent, type, nom FROM Arbre WHERE type IN (15, 17) ORDER BY type"),
                         "9|1|15|Performances\n10|1|17|HiddenPresets\n")
        # Once up to date, an upgrade writes nothing.
        before = sha(self.lib)
        self.assertEqual(out(self.lib, "upgrade"), "")
        self.assertEqual(sha(self.lib), before)
        self.assertEqual(shell(self.lib, "PRAGMA integrity_check"), "ok\n")

    def test_foreign_index_fails_only_its_own_step(self):
        shell(self.lib, OLD_LAYOUT + "CREATE INDEX BanqueMidi_NumBanque ON Arbre (nom);")
        self.assertEqual(out(self.lib, "upgrade"), warning(1003))
        tables = shell(self.lib, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").split()
        self.assertNotIn("BanqueMidi", tables)
        for t in ("ProgrammeMidi", "Performance", "UserConfig"):
            self.assertIn(t, tables)
        # No transaction was left open: another process can write.
        r = subprocess.run(["sqlite3", self.lib, "INSERT INTO UserConfig VALUES (1, 0, 'x'); SELECT count(*) FROM UserConfig;"],
                           capture_output=True)
        self.assertEqual((r.returncode, r.stdout), (0, b"1\n"))

    def test_database_without_tree_is_refused_untouched(self):
        shell(self.lib, "CREATE TABLE Other (a INTEGER);")
        before = sha(self.lib)
        r = run(self.lib, "upgrade", ok=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn("is not a library", r.stderr.decode())
        self.assertEqual(sha(self.lib), before)


class Names(Base):
    def setUp(self):
        super().setUp()
        run(self.lib, "init")
        run(self.lib, "upgrade")
        self.hidden = shell(self.lib, "SELECT id FROM Arbre WHERE type = 17").strip()

    def check(self, folder, name, type_, answer="--no"):
        return out(self.lib, "check-name", str(folder), name, str(type_), answer)

    def test_sub_patch_and_instrument_names(self):
        run(self.lib, "module-create", "3", "VCO", "vco", "Sources")
        run(self.lib, "patch-create", "4", "Filter A", "--subpatch")
        cases = [
            (4, "My Filter 2", 10, "ok\n"),
            (4, "2 Filters", 10, f"alert\tWarning\t{MUST_BEGIN}\nrefused\n"),
            (4, "Filtre \u00e9", 10, f"alert\tWarning\t{MUST_BEGIN}\nrefused\n"),
            (4, "my_filter", 10, f"alert\tWarning\t{MUST_BEGIN}\nrefused\n"),
            (4, "", 10, f"alert\tWarning\t{MUST_BEGIN}\nrefused\n"),
            (4, "Print", 10, "alert\tWarning\tPrint is a reserved name. Please choose another name for your sub-patch.\nrefused\n"),
            (4, "Complex", 10, "alert\tWarning\tComplex is a reserved name. Please choose another name for your sub-patch.\nrefused\n"),
            (2, "vco", 7, "alert\tWarning\tvco is a reserved name. Please choose another name for your instrument.\nrefused\n"),
            (2, "filter a", 10, "alert\tWarning\tAnother sub-patch is called \"filter a\". Sub-patch names must be "
                                "unique.\\nPlease choose another name.\nrefused\n"),
            (2, "Filter A", 7, "ok\n"),  # an instrument may share a sub-patch's name
            (4, "FILTER A", 10, "alert\tWarning\tThere is already an item named \"FILTER A\" in \"Sub-patches\"."
                                "\\nPlease choose another name.\nrefused\n"),
        ]
        for folder, name, type_, expected in cases:
            self.assertEqual(self.check(folder, name, type_), expected, name)

    def test_replacing_a_preset(self):
        synth = out(self.lib, "patch-create", "2", "Synth").split("\n")[0].split("\t")[1]
        inst = shell(self.lib, f"SELECT id FROM Arbre WHERE type = 7 AND item = {synth}").strip()
        run(self.lib, "preset-create", inst, "Warm Pad", synth)
        run(self.lib, "midilink-create", inst, "%s%n %d", synth)
        question = ("alert\tConfirm replace\tThere is already a preset named \"WARM PAD\" in \"Synth\".\\n"
                    "Do you want to replace it?\n")
        self.assertEqual(self.check(inst, "WARM PAD", 9, "--no"), question + "refused\n")
        self.assertEqual(shell(self.lib, "SELECT count(*) FROM Preset; SELECT count(*) FROM Arbre WHERE type = 9"), "1\n1\n")
        self.assertEqual(self.check(inst, "WARM PAD", 9, "--yes"), question + "ok\n")
        self.assertEqual(shell(self.lib, "SELECT count(*) FROM Preset; SELECT count(*) FROM Arbre WHERE type = 9"), "0\n0\n")
        # Against a map: no question; a name's "%" means nothing.
        self.assertEqual(self.check(inst, "%s%n %d", 9),
                         "alert\tWarning\tThere is already an item named \"%s%n %d\" in \"Synth\".\\n"
                         "Please choose another name.\nrefused\n")
        self.assertEqual(self.check(inst, "%S%N %D", 12, "--no"),
                         "alert\tConfirm replace\tThere is already a midi link map named \"%S%N %D\" in \"Synth\".\\n"
                         "Do you want to replace it?\nrefused\n")
        run(self.lib, "preset-create", self.hidden, "Hall", "0")
        self.assertEqual(self.check(self.hidden, "hall", 9, "--no"),
                         "alert\tConfirm replace\tThere is already an effect stage preset named \"hall\".\\n"
                         "Do you want to replace it?\nrefused\n")


class Rename(Base):
    def test_sources_that_name_the_sub_patch_are_rewritten(self):
        run(self.lib, "init")
        long_line = "// " + "y" * 5000
        own = "module filter_a(1 in, 1 out)(f)\n{\n}\nmodule filter_ab(1 in, 1 out)(g)\n"
        includer = ("#include \"filter_a\"\n"
                    "#include \"filter_a\" // the filter\n"
                    "#include \"filter_ab\"\n"
                    "module main(0 in, 0 out)(x)\n{\n"
                    "  filter_a\tf1(1)(44100, 1024);\n"
                    "  filter_ab\tf2(1)(44100, 1024);\n"
                    "   filter_a\tf3(1)(44100, 1024);\n"
                    "}\n" + long_line + "\n/* layout\n"
                    "type=filter_ab\n"
                    " type=filter_a\n"
                    "type=filter_a")                       # no line end
        only_comment = "#include \"filter_a\" // kept\n"
        expected_own = "module filter_b(1 in, 1 out)(f)\n{\n}\nmodule filter_ab(1 in, 1 out)(g)\n"
        expected_includer = ("#include \"filter_b\"\n"
                             "#include \"filter_a\" // the filter\n"
                             "#include \"filter_ab\"\n"
                             "module main(0 in, 0 out)(x)\n{\n"
                             "  filter_b\tf1(1)(44100, 1024);\n"
                             "  filter_ab\tf2(1)(44100, 1024);\n"
                             "   filter_a\tf3(1)(44100, 1024);\n"
                             "}\n" + long_line + "\n/* layout\n"
                             "type=filter_ab\n"
                             " type=filter_a\n"
                             "type=filter_b\n")
        files = {}
        for name, text in (("own", own), ("includer", includer), ("comment", only_comment)):
            files[name] = os.path.join(self.dir.name, name + ".mom")
            with open(files[name], "w") as f:
                f.write(text)
        sub = out(self.lib, "patch-create", "4", "Filter A", "--subpatch", "--source=@" + files["own"]).split("\n")[0].split("\t")[1]
        run(self.lib, "patch-create", "4", "Filter AB", "--subpatch")
        a = out(self.lib, "patch-create", "2", "Uses", "--links", "--source=@" + files["includer"]).split("\n")[0].split("\t")[1]
        b = out(self.lib, "patch-create", "2", "Mentions", "--links", "--source=@" + files["comment"]).split("\n")[0].split("\t")[1]
        node = shell(self.lib, f"SELECT id FROM Arbre WHERE type = 10 AND item = {sub}").strip()
        before = time.time()
        run(self.lib, "rename", node, "Filter B")
        self.assertEqual(shell(self.lib, f"SELECT nom, nom_minuscule FROM Arbre WHERE id = {node}"), "Filter B|filter b\n")
        sources = {}
        for pid in (sub, a, b):
            r = subprocess.run(["sqlite3", self.lib, f"SELECT source, date_modification FROM Patch WHERE id_patch = {pid}"],
                               capture_output=True, check=True)
            text, date = r.stdout.decode().rsplit("|", 1)
            sources[pid] = text
            stamp = time.mktime(time.strptime(date.strip(), "%Y-%m-%dT%H:%M:%SZ")) - time.timezone
            self.assertLessEqual(abs(stamp - before), 5)     # every source visited was stored again
        self.assertEqual(sources[sub], expected_own)
        self.assertEqual(sources[a], expected_includer)
        self.assertEqual(sources[b], only_comment)


if __name__ == "__main__":
    LIBTOOL = sys.argv.pop(1)
    unittest.main()
