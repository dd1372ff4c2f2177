#!/usr/bin/env python3
"""The factory library built from resources/factory: its tables and rows as
the sqlite3 shell reads them, its instruments accepted by the compiler, its
presets and link maps equal to what the engine writes for them today, two
builds alike, and an upgrade that finds nothing to do.

usage: factory_test.py CORV-LIBTOOL MOMC CORV-RENDER FACTORY-DIR"""
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest

LIBTOOL = MOMC = RENDER = FACTORY = None


def shell(lib, *sql):
    return subprocess.run(["sqlite3", lib, *sql], capture_output=True, check=True).stdout.decode()


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def build(path):
    r = subprocess.run([LIBTOOL, path, "build-factory", FACTORY], capture_output=True)
    if r.returncode != 0:
        raise AssertionError(r.stderr.decode())


class Factory(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.lib = os.path.join(self.dir.name, "OriginalDatabase.cvl")
        build(self.lib)

    def tearDown(self):
        self.dir.cleanup()

    def instruments(self):
        with open(os.path.join(FACTORY, "instruments.txt")) as f:
            return [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]

    def test_tables_rows_and_ids(self):
        self.assertEqual(sorted(shell(self.lib, ".tables").split()),
                         sorted(["Arbre", "BanqueMidi", "MidiLink", "Module", "Patch", "PatchLink", "Performance",
                                 "Preset", "ProgrammeMidi", "UserConfig"]))
        self.assertEqual(shell(self.lib, "PRAGMA integrity_check"), "ok\n")
        self.assertEqual(shell(self.lib, "SELECT date_creation, num_banque, commentaire FROM BanqueMidi"),
                         "2003-05-07T02:00:00Z|0|The default bank.\n")
        self.assertEqual(shell(self.lib, "SELECT id, type, parent FROM Arbre WHERE parent IN (0, 1) ORDER BY id"),
                         "1|1|0\n2|2|1\n3|3|1\n4|4|1\n5|6|1\n6|15|1\n7|17|1\n")
        self.assertEqual(shell(self.lib, "SELECT count(*) FROM Arbre WHERE parent = 3"), "0\n")  # the program fills it
        default = self.instruments()[0]
        self.assertEqual(shell(self.lib, "SELECT a.nom, a.parent, p.id_patch = i.item FROM Arbre a, Performance p, "
                                         "Arbre i WHERE a.type = 16 AND a.item = 1153 AND p.id_performance = 1153 "
                                         "AND i.type = 7 AND i.nom = a.nom"),
                         f"{default}|6|1\n")
        # Each instrument has its default preset and map, of its own patch.
        self.assertEqual(shell(self.lib, "SELECT count(*) FROM Patch p JOIN Preset s ON s.id_preset = p.id_preset_defaut "
                                         "AND s.id_patch = p.id_patch JOIN MidiLink m ON m.id_midilink = "
                                         "p.id_midi_link_defaut AND m.id_patch = p.id_patch"),
                         f"{len(self.instruments())}\n")

    def test_sources_compile_and_texts_are_the_engines(self):
        rows = shell(self.lib, "SELECT id_patch FROM Patch ORDER BY id_patch").split()
        self.assertEqual(len(rows), len(self.instruments()))
        for pid in rows:
            mom = os.path.join(self.dir.name, f"{pid}.mom")
            subprocess.run(["sqlite3", self.lib, f"SELECT writefile('{mom}', source) FROM Patch WHERE id_patch = {pid}"],
                           capture_output=True, check=True)
            r = subprocess.run([MOMC, "--check", "--real", mom], capture_output=True)
            self.assertEqual(r.returncode, 0, r.stdout.decode() + r.stderr.decode())
        for name in self.instruments():
            folder = os.path.join(FACTORY, "instruments", name)
            # The default preset after state.txt, each further preset after its presets/NAME.txt.
            texts = [("state.txt", "preset.state", "midilink.links")]
            presets = os.path.join(folder, "presets")
            if os.path.isdir(presets):
                texts += [(os.path.join("presets", f), os.path.join("presets", f[:-4] + ".state"), None)
                          for f in sorted(os.listdir(presets)) if f.endswith(".txt")]
            for given, kept_state, kept_links in texts:
                state, links = os.path.join(self.dir.name, "s"), os.path.join(self.dir.name, "l")
                extra = ["--state", os.path.join(folder, given)] if os.path.exists(os.path.join(folder, given)) else []
                subprocess.run([RENDER, os.path.join(folder, "patch.mom"), *extra, "--seconds", "0.01", "--out",
                                os.path.join(self.dir.name, "o.wav"), "--write-state", state, "--write-links", links],
                               check=True, capture_output=True)
                for made, kept in ((state, kept_state), (links, kept_links)):
                    if kept is None:
                        continue
                    with open(made, "rb") as a, open(os.path.join(folder, kept), "rb") as b:
                        self.assertEqual(a.read(), b.read(), f"{name}/{kept}: run scripts/factory-texts.sh")

    def test_effects_take_audio_in_with_a_dry_effect_row(self):
        # The effect plug-in's default, 1154, takes a track's audio in; every
        # instrument that does stores a dry effect row in its performance, the
        # engine's text for the master chain with its delay and reverb bypassed
        # at unity gain.
        self.assertEqual(shell(self.lib, "SELECT p.source LIKE '%audio_in%' FROM Performance f JOIN Patch p "
                                         "ON p.id_patch = f.id_patch WHERE f.id_performance = 1154"), "1\n")
        rows = shell(self.lib, "SELECT count(*), sum(f.fx_preset_name = 'Dry') FROM Performance f JOIN Patch p ON "
                               "p.id_patch = f.id_patch WHERE p.source LIKE '%audio_in%'").strip().split("|")
        self.assertEqual(rows[0], rows[1])
        self.assertGreaterEqual(int(rows[0]), 6)
        for name in self.instruments():
            folder = os.path.join(FACTORY, "instruments", name)
            row = os.path.join(folder, "effect_row.state")
            if not os.path.exists(row):
                continue
            with open(row) as f:
                text = f.read()
            self.assertEqual(text.count("bypass           1") + text.count("bypass       1"), 2, name)
            again = os.path.join(self.dir.name, "bus")
            subprocess.run([RENDER, os.path.join(folder, "patch.mom"), "--seconds", "0.01", "--out",
                            os.path.join(self.dir.name, "o.wav"), "--bus-state", row, "--write-bus-state", again],
                           check=True, capture_output=True)
            with open(again) as f:
                self.assertEqual(f.read(), text, f"{name}/effect_row.state: run scripts/factory-texts.sh")

    def test_builds_are_alike_and_the_upgrade_has_nothing_to_do(self):
        again = os.path.join(self.dir.name, "again.cvl")
        build(again)
        self.assertEqual(shell(self.lib, ".dump"), shell(again, ".dump"))
        self.assertEqual(sha(self.lib), sha(again), "two builds of the factory file differ in their bytes")
        before = sha(self.lib)
        r = subprocess.run([LIBTOOL, self.lib, "upgrade"], capture_output=True)
        self.assertEqual((r.returncode, r.stdout), (0, b""))
        self.assertEqual(sha(self.lib), before)
        # An existing output is never written over.
        r = subprocess.run([LIBTOOL, self.lib, "build-factory", FACTORY], capture_output=True)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(sha(self.lib), before)


if __name__ == "__main__":
    LIBTOOL, MOMC, RENDER, FACTORY = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main()
