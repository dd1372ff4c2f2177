#!/usr/bin/env python3
"""The library browser end to end: corv-ui-demo's "browser" fixture, headless,
over the library of browser/build_library.sh (corv-libtool). The visible rows
are compared with golden logs; what the browser wrote is read back with the
sqlite3 module, sha256 and plistlib; the drag's exchange text is compared
with corv-libtool's export of the same selection and checked by xmllint.

usage: browser_e2e_test.py BIN-DIR
"""
import hashlib
import os
import plistlib
import shutil
import sqlite3
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "browser")
BIN = os.path.abspath(sys.argv[1])
DEMO = os.path.join(BIN, "corv-ui-demo")
LIBTOOL = os.path.join(BIN, "corv-libtool")
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from script_checks import check, failures  # noqa: E402


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def query(lib, sql):
    with sqlite3.connect(lib) as con:
        return con.execute(sql).fetchall()


def one(lib, sql):
    return query(lib, sql)[0][0]


def run(work, name, lines, lib):
    """Runs the demo on a script (a fixture file name or a list of lines); the log's lines."""
    script = os.path.join(FIXTURE, name) if lines is None else os.path.join(work, name)
    if lines is not None:
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
    log = os.path.join(work, os.path.splitext(name)[0] + ".log")
    r = subprocess.run([DEMO, "--fixture", "browser", "--library", lib, "--script", script, "--log", log],
                       cwd=work, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError(f"corv-ui-demo {name}: {r.returncode}\n{r.stderr}")
    with open(log) as f:
        return f.read().splitlines()


def default_instrument(work):
    with open(os.path.join(work, "config", "com.kytmark.corvane4.demo.plist"), "rb") as f:
        return plistlib.load(f).get("Default_Instrument")


ORPHANS = {
    "patches without a node": "SELECT COUNT(*) FROM Patch WHERE id_patch NOT IN "
                              "(SELECT item FROM Arbre WHERE type IN (7, 10))",
    "presets without a node": "SELECT COUNT(*) FROM Preset WHERE id_preset NOT IN (SELECT item FROM Arbre WHERE type = 9)",
    "maps without a node": "SELECT COUNT(*) FROM MidiLink WHERE id_midilink NOT IN "
                           "(SELECT item FROM Arbre WHERE type = 12)",
    "performances without a node": "SELECT COUNT(*) FROM Performance WHERE id_performance NOT IN "
                                   "(SELECT item FROM Arbre WHERE type = 16)",
    "links pointing nowhere": "SELECT COUNT(*) FROM PatchLink WHERE id_patch NOT IN (SELECT id_patch FROM Patch) "
                              "OR id_subpatch NOT IN (SELECT id_patch FROM Patch)",
    "programs pointing nowhere": "SELECT COUNT(*) FROM ProgrammeMidi WHERE id_preset NOT IN "
                                 "(SELECT id_performance FROM Performance)",
    "nodes without a parent": "SELECT COUNT(*) FROM Arbre WHERE type <> 1 AND parent NOT IN (SELECT id FROM Arbre)",
}


def node(lib, *path):
    """The tree id of a path of names below the top root."""
    current = 1
    for name in path:
        rows = query(lib, f"SELECT id FROM Arbre WHERE parent = {current} AND nom = '{name}'")
        if not rows:
            return None
        current = rows[0][0]
    return current


def main():
    work = tempfile.mkdtemp(prefix="corvane-browser-e2e-")
    os.environ.update(CORVANE_RESOURCES=os.path.join(BIN, "resources"), LC_ALL="C.UTF-8",
                      XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_CACHE_HOME=os.path.join(work, "cache"),
                      XDG_DATA_HOME=os.path.join(work, "data"), XDG_STATE_HOME=os.path.join(work, "state"),
                      XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
    os.mkdir(os.path.join(work, "runtime"), 0o700)  # the user's private temporary folder is in it
    lib = os.path.join(work, "browser.cvl")
    subprocess.run(["sh", os.path.join(FIXTURE, "build_library.sh"), LIBTOOL, lib], check=True)

    # Listing, filter, added nodes, reveal, flags, messages, a double click.
    expected = open(os.path.join(FIXTURE, "start.log")).read().splitlines()
    check(run(work, "start.script", None, lib) == expected, "start.script's log differs from browser/start.log")
    check(one(lib, "SELECT COUNT(*) FROM Arbre WHERE nom = 'A' AND ouvert IS NULL") == 1,
          "the user's close of A is not stored as NULL")
    expected = open(os.path.join(FIXTURE, "restart.log")).read().splitlines()
    check(run(work, "restart.script", None, lib) == expected, "restart.script's log differs from browser/restart.log")

    # Renaming.
    lead_source = "SELECT source FROM Patch WHERE id_patch = 4"
    log = run(work, "rename.script", [
        "do rename Instruments/Bass;bass", "do rename Instruments/X;users", "key return",
        "do rename Instruments/bass;", "do rename Instruments/bass;bass", "do rename Sub-patches/Sub;Sub Two"], lib)
    renames = [line for line in log if line.startswith("rename ")]
    check(renames == ["rename true", "rename false", "rename true", "rename true", "rename true"],
          f"rename answers {renames}")
    check(any(line.startswith("alert Warning: There is already an item named \"users\"") for line in log),
          "no refusal of a name the folder holds")
    check(node(lib, "Instruments", "bass") and node(lib, "Instruments", "X"), "the renames were not stored as asked")
    check(one(lib, lead_source) == '#include "sub_two"\n', f"Lead's include: {one(lib, lead_source)!r}")

    # Copy and paste: nothing selected, one target, a refused target answered No.
    soft, hard = node(lib, "Instruments", "bass", "Soft"), node(lib, "Instruments", "bass", "Hard")
    run(work, "paste.script", [
        "do select Instruments/bass/Soft;Instruments/bass/Hard", "do copy", "do select", "do paste",
        "do select Instruments/Lead", "do paste", "do reveal Performances/Gig"], lib)
    copied = node(lib, "Imports", "Copy of Items", "bass presets")  # loose presets grouped by their owner
    check(copied and one(lib, f"SELECT COUNT(*) FROM Arbre WHERE parent = {copied}") == 2,
          "no \"Copy of Items\" folder with the two presets")
    check(one(lib, f"SELECT COUNT(*) FROM Arbre WHERE parent = {node(lib, 'Instruments', 'Lead')} "
                   "AND nom IN ('Soft', 'Hard')") == 2, "the presets were not pasted into Lead")
    before = sha(lib)
    log = run(work, "paste_no.script", [
        "do select Instruments/bass/Soft", "do copy", "do select Performances/Gig", "do paste", "key escape"], lib)
    check("alert Paste: Can not paste under selected item. Do you want to paste under Imports folder ?" in log,
          "no paste question")
    check(sha(lib) == before, "No to the paste question changed the library")

    # A drag of Soft to the drop box: both formats, the text as corv-libtool exports it.
    log = run(work, "where.script", ["do where Instruments/bass/Soft"], lib)
    x, y = [line.split()[-2:] for line in log if line.startswith("where ")][0]
    run(work, "drag.script", ["do select Instruments/bass/Soft", f"drag {x} {y} 470 120 6"], lib)
    drops = [line for line in open(os.path.join(work, "drag.log")) if line.startswith("dropped")]
    check(drops == [f"dropped items 1 list \"{soft} \" xml {os.path.getsize(os.path.join(work, 'drop.xml'))} bytes\n"],
          f"the drop: {drops}")
    export = os.path.join(work, "soft.xml")
    subprocess.run([LIBTOOL, lib, "export", export, "--raw", str(soft)], check=True, capture_output=True)
    check(open(os.path.join(work, "drop.xml"), "rb").read() == open(export, "rb").read(),
          "the drag's exchange text differs from corv-libtool export --raw")
    check(subprocess.run(["xmllint", "--noout", os.path.join(work, "drop.xml")]).returncode == 0,
          "xmllint refuses the drag's text")
    temp = os.path.join(work, "runtime", "corvane")
    check(os.path.isdir(temp), "the drag made no temporary file")
    check(os.path.isdir(temp) and not os.listdir(temp), f"temporary files remain in {temp}")

    # Deletion: refused for a sub-patch still used; No; a folder with an item inside it.
    before = sha(lib)
    log = run(work, "delete_used.script", ["do select Sub-patches/Sub Two", "do delete", "key return", "key return"],
              lib)
    warnings = [line for line in log if line.startswith("alert Warning: Sub-patch")]
    check(len(warnings) == 1 and warnings[0].startswith(
        "alert Warning: Sub-patch Sub Two cannot be deleted because it is used in the following instruments:\\n - ")
        and warnings[0].count("\\n - ") == 5, f"the in-use warning: {warnings}")
    check(sha(lib) == before, "the refused deletion changed the library")
    log = run(work, "delete_no.script", ["do select Instruments/bass", "do delete", "key escape"], lib)
    check("alert Corvane: Are you sure you want to delete these item(s) ?" in log, "no deletion question")
    cursors = [line for line in log if line.startswith("cursor ")]
    check(cursors[-2:] == ["cursor 7", "cursor 0"], f"the cursors of a refused deletion: {cursors}")
    check(sha(lib) == before, "No to the deletion changed the library")

    # "Default_Instrument" names performance 1; A holds instrument 1 and
    # preset 1, which share that id.
    run(work, "default.script", ["do default 1"], lib)
    nodes = one(lib, "SELECT COUNT(*) FROM Arbre")
    run(work, "delete_folder.script", ["do reveal Instruments/A/B", "do select Instruments/A;Instruments/A/B",
                                       "do delete", "key return"], lib)
    check(one(lib, "SELECT COUNT(*) FROM Arbre") == nodes - 6, "A, B, C, New, Deep and Deep tone not deleted once")
    for what, sql in ORPHANS.items():
        check(one(lib, sql) == 0, f"{what}: {one(lib, sql)}")

    # Program rows and "Default_Instrument" name performances here.
    check(one(lib, "SELECT COUNT(*) FROM ProgrammeMidi WHERE id_preset = 1") == 1,
          "deleting preset 1 dropped the program row of performance 1")
    check(default_instrument(work) == 1, "deleting instrument 1 reset the default performance")
    run(work, "delete_performance.script", ["do reveal Performances/Gig", "do select Performances/Gig",
                                            "do delete", "key return"], lib)
    check(one(lib, "SELECT COUNT(*) FROM ProgrammeMidi WHERE id_preset = 1") == 0,
          "the performance's program row stayed")
    check(default_instrument(work) == 0, f"Default_Instrument after deleting it: {default_instrument(work)}")
    for what, sql in ORPHANS.items():
        check(one(lib, sql) == 0, f"{what}: {one(lib, sql)}")

    if failures:
        print(f"{len(failures)} failures; files in {work}")
        return 1
    shutil.rmtree(work)
    print("browser end to end: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
