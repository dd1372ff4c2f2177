#!/usr/bin/env python3
"""The application object started as the standalone program starts it, in a
throw-away home, through plx-session: the first start (library file, tables,
module folder against corv-catalogue --tree, the preferences file, the
document sequence against a golden written by hand), the factory-library
restore, the three-key rebuild keeping the user's items under "vco", and each
start failure (exact alert, no thread left behind, the file untouched).

usage: plx_session_test.py PLX-SESSION CORV-LIBTOOL CORV-CATALOGUE RESOURCES
"""
import hashlib
import os
import plistlib
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION, LIBTOOL, CATALOGUE, RESOURCES = sys.argv[1:5]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


class Home:
    """HOME and the XDG folders under a fresh temporary folder."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="plx-session-")
        self.env = dict(os.environ)
        for name, sub in (("HOME", ""), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                          ("XDG_STATE_HOME", "state"), ("XDG_CACHE_HOME", "cache")):
            self.env[name] = os.path.join(self.root, sub)
        self.env["CORVANE_RESOURCES"] = RESOURCES
        self.env.pop("XDG_RUNTIME_DIR", None)
        self.folder = os.path.join(self.root, "data", "Kytmark Systems", "Corvane 4")
        self.library = os.path.join(self.folder, "Corvane Instruments.cvl")
        self.prefs = os.path.join(self.root, "config", "com.kytmark.corvane4.plist")
        self.log = os.path.join(self.root, "state", "Kytmark Systems", "Logs", "Corvane.txt")

    def run(self, *args, script="exit\n"):
        return subprocess.run([SESSION, *args, "-"], input=script, capture_output=True, text=True,
                              env=self.env, timeout=60)

    def done(self):
        shutil.rmtree(self.root, ignore_errors=True)


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def module_folder(db):
    """The module folder printed as corv-catalogue --tree prints the catalogue."""
    out = []

    def walk(parent, depth):
        rows = db.execute("SELECT id, item, type, nom FROM Arbre WHERE parent = ? ORDER BY id", (parent,)).fetchall()
        indent = "  " * depth
        for _, item, kind, name in rows:
            if kind == 8:
                internal = db.execute("SELECT nom_interne FROM Module WHERE id_module = ?", (item,)).fetchone()[0]
                out.append(f"{indent}{internal}\t{name}\n")
        for node, _, kind, name in rows:
            if kind == 13:
                out.append(f"{indent}{name}\n")
                walk(node, depth + 1)

    walk(3, 0)
    return "".join(out)


ORPHANS = [
    "SELECT COUNT(*) FROM Arbre a WHERE a.parent <> 0 AND NOT EXISTS (SELECT 1 FROM Arbre p WHERE p.id = a.parent)",
    "SELECT COUNT(*) FROM Preset r WHERE NOT EXISTS (SELECT 1 FROM Arbre n WHERE n.type = 9 AND n.item = r.id_preset)",
    "SELECT COUNT(*) FROM MidiLink r WHERE NOT EXISTS "
    "(SELECT 1 FROM Arbre n WHERE n.type = 12 AND n.item = r.id_midilink)",
    "SELECT COUNT(*) FROM Module r WHERE NOT EXISTS (SELECT 1 FROM Arbre n WHERE n.type = 8 AND n.item = r.id_module)",
]


def first_start():
    home = Home()
    with open(os.path.join(HERE, "session", "documents.txt")) as f:
        script = f.read()
    r = home.run(script=script)
    check(r.returncode == 0, f"first start exits 0 ({r.returncode}: {r.stderr})")
    with open(os.path.join(HERE, "session", "documents.golden")) as f:
        golden = f.read()
    check(r.stdout == golden, "the document sequence equals the golden:\n" + r.stdout)
    check(os.path.isfile(home.library), "the library is in the user's data folder")
    db = sqlite3.connect(home.library)
    check(db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "integrity_check ok")
    tables = db.execute("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")
    check(tables.fetchone()[0] == 10, "10 tables")
    tree = subprocess.run([CATALOGUE, "--tree"], capture_output=True, text=True, check=True).stdout
    check(module_folder(db) == tree, "the module folder equals corv-catalogue --tree")
    check(all(db.execute(q).fetchone()[0] == 0 for q in ORPHANS), "nothing orphaned")
    db.close()
    with open(home.prefs, "rb") as f:
        prefs = plistlib.load(f)
    check(prefs.get("Default_Instrument") == 1153, f"Default_Instrument 1153 ({prefs})")
    check(prefs.get("Midi_Channel") == 1 and prefs.get("Omni_Mode") is True, "channel and omni stored at exit")
    home.done()


def restore_factory():
    home = Home()
    home.run()
    with open(home.prefs, "rb") as f:
        prefs = plistlib.load(f)
    prefs["RestoreFactory"] = True
    with open(home.prefs, "wb") as f:
        plistlib.dump(prefs, f)
    old = sha(home.library)
    r = home.run()
    check(r.returncode == 0, "a restoring start succeeds")
    backups = [n for n in os.listdir(home.folder) if n.startswith("Corvane Instruments.cvl - ")]
    check(len(backups) == 1 and re.fullmatch(
        r"Corvane Instruments\.cvl - \w{3} \w{3} [ \d]\d \d\dh\d\dm\d\d \d{4}", backups[0]) is not None,
        f"one backup named by its time ({backups})")
    if backups:
        backup = os.path.join(home.folder, backups[0])
        check(sha(backup) == old, "the backup is the old library")
        message = ("The factory library was restored.\\n\\nA backup of your old library was saved in " + backup +
                   ".\\n\\nRefer to the manual if you want to use this backup.")
        check("alert Warning: " + message + "\n" in r.stdout, "the warning, word for word")
        with open(home.log) as f:
            check(message.replace("\\n", "\n") in f.read(), "the warning in the log")
    with open(home.prefs, "rb") as f:
        check(plistlib.load(f).get("RestoreFactory") is False, "RestoreFactory reads false")
    check(os.path.isfile(home.library), "a fresh library in place")
    home.done()


def three_keys():
    home = Home()
    home.run()
    db = sqlite3.connect(home.library)
    vco = db.execute("SELECT a.id FROM Arbre a JOIN Module m ON a.type = 8 AND a.item = m.id_module "
                     "WHERE m.nom_interne = 'vco'").fetchone()[0]
    db.close()
    subprocess.run([LIBTOOL, home.library, "preset-create", str(vco), "Bright", "-1", "--source=state"], check=True,
                   capture_output=True)
    subprocess.run([LIBTOOL, home.library, "midilink-create", str(vco), "Knobs", "-1", "--source=links"],
                   check=True, capture_output=True)

    def dump():
        return subprocess.run(["sqlite3", home.library, ".dump"], capture_output=True, text=True, check=True).stdout

    before = dump()
    r = home.run("--skip-default")
    check(r.returncode == 0 and dump() == before, "without the keys the library is unchanged")
    r = home.run("--skip-default", "--keys")
    check(r.returncode == 0, "a three-key start succeeds")
    db = sqlite3.connect(home.library)
    new_vco = db.execute("SELECT a.id FROM Arbre a JOIN Module m ON a.type = 8 AND a.item = m.id_module "
                         "WHERE m.nom_interne = 'vco'").fetchone()[0]
    check(new_vco != vco, "the module folder was rebuilt")
    kept = sorted(db.execute("SELECT nom, type FROM Arbre WHERE parent = ?", (new_vco,)).fetchall())
    check(kept == [("Bright", 9), ("Knobs", 12)], f"the preset and the map are under the new vco ({kept})")
    check(all(db.execute(q).fetchone()[0] == 0 for q in ORPHANS), "nothing orphaned after the rebuild")
    check(db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "integrity_check ok after the rebuild")
    db.close()
    home.done()


def failures_table():
    sqlite2 = b"** This file contains an SQLite 2.1 database **" + bytes(80)
    cases = [
        ("empty path", None, [], "Can't open database:  runtime error"),
        ("unwritable data folder", None, [], "unwritable"),
        ("text", b"just some text\n", [], None),
        ("noise", bytes(range(256)) * 4, [], None),
        ("SQLite 2 header", sqlite2, [], None),
        ("BEGIN EXCLUSIVE held", "factory", ["--busy-ms=100"], None),
        ("factory fails", None, ["--fail-factory"], "Object initialization error."),
        ("no device", None, ["--ports=nothing"], "Object initialization error."),
    ]
    for name, content, args, message in cases:
        home = Home()
        os.makedirs(home.folder)
        if name == "empty path":
            open(os.path.join(home.root, "a-file"), "w").close()
            home.env["XDG_DATA_HOME"] = os.path.join(home.root, "a-file", "data")
        elif name == "unwritable data folder":
            if os.geteuid() == 0:
                # Permissions do not stop root: a folder on a read-only file system does.
                os.rmdir(home.folder)
                os.symlink("/sys/kernel", home.folder)
            else:
                os.chmod(home.folder, 0o555)
        elif content == "factory":
            shutil.copy(os.path.join(RESOURCES, "OriginalDatabase.cvl"), home.library)
        elif content is not None:
            with open(home.library, "wb") as f:
                f.write(content)
        exists = os.path.isfile(home.library)
        old = sha(home.library) if exists else None
        if message == "unwritable":
            # The file that could not be made and the system's reason.
            made = os.path.join(os.path.realpath(home.folder), os.path.basename(home.library))
            message = f"Can't open database:  cannot create database: cannot create the library {made}: Permission denied"
        if message is None:
            message = f"Can't open database:  {home.library} " + (
                "is not a library of this version: it is an older library format or not a library at all. "
                "The file was left unchanged." if content != "factory" else "")
        holder = None
        if name == "BEGIN EXCLUSIVE held":
            holder = sqlite3.connect(home.library, isolation_level=None)
            holder.execute("BEGIN EXCLUSIVE")
            message = f"Can't open database:  {home.library}: database is locked"
        r = home.run(*args)
        if holder:
            holder.close()
        lines = r.stdout.splitlines()
        check(r.returncode == 1, f"{name}: exit 1 ({r.returncode})")
        check(lines == ["alert Error: " + message, "init false", "tasks-left 0"], f"{name}: {lines}")
        check((sha(home.library) if exists else None) == old, f"{name}: the library file unchanged")
        if not exists and name != "empty path":
            check(not os.path.lexists(home.library), f"{name}: no library left behind")
        if name == "unwritable data folder" and os.geteuid() != 0:
            os.chmod(home.folder, 0o755)
        if os.path.islink(home.folder):
            os.unlink(home.folder)
        home.done()


def bad_scripts():
    home = Home()
    for script, error in [("open-instrument Instruments/Nothing\n", "-:1: no library item at \"Instruments/Nothing\""),
                          ("\n# note\nfly\n", "-:3: unknown command \"fly\""),
                          ("new now\n", "-:1: new takes no argument")]:
        r = home.run("--skip-default", script=script)
        check(r.returncode == 1 and r.stderr == f"plx-session: {error}\n", f"bad script {script!r}: {r.stderr}")
    home.done()


first_start()
restore_factory()
three_keys()
failures_table()
bad_scripts()
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all checks passed")
