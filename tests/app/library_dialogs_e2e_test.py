#!/usr/bin/env python3
"""The library dialogs and the browser's commands end to end: corv-ui-demo's
"library-dialogs" fixture, headless, over the browser tests' library
(browser/build_library.sh). What the dialogs wrote is read back with the
sqlite3 module, sha256, plistlib, gzip, xmllint and corv-libtool's own
export; a fake xdg-open first on PATH records the about box's home page.

usage: library_dialogs_e2e_test.py BIN-DIR
"""
import calendar
import gzip
import locale
import os
import subprocess
import sys
import tempfile
import time

# The browser test's helpers and paths (it reads the same BIN-DIR argument).
from browser_e2e_test import BIN, DEMO, HERE, LIBTOOL, check, default_instrument, node, query, sha
from script_checks import finish  # noqa: E402  (on the path browser_e2e_test set)


def run(work, name, lines, lib):
    script = os.path.join(work, name + ".script")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    log = os.path.join(work, name + ".log")
    r = subprocess.run([DEMO, "--fixture", "library-dialogs", "--library", lib, "--script", script, "--log", log],
                       cwd=work, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError(f"corv-ui-demo {name}: {r.returncode}\n{r.stderr}")
    with open(log) as f:
        return f.read().splitlines()


def main():
    work = tempfile.mkdtemp(prefix="corvane-library-dialogs-")
    fake = os.path.join(work, "fakebin")
    opened = os.path.join(work, "opened.txt")
    os.mkdir(fake)
    with open(os.path.join(fake, "xdg-open"), "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{opened}'\n")
    os.chmod(os.path.join(fake, "xdg-open"), 0o755)
    os.environ.update(CORVANE_RESOURCES=os.path.join(BIN, "resources"), LC_ALL="C.UTF-8", HOME=work,
                      XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_CACHE_HOME=os.path.join(work, "cache"),
                      XDG_DATA_HOME=os.path.join(work, "data"), XDG_STATE_HOME=os.path.join(work, "state"),
                      XDG_RUNTIME_DIR=os.path.join(work, "runtime"), PATH=fake + ":" + os.environ["PATH"])
    os.mkdir(os.path.join(work, "runtime"), 0o700)
    lib = os.path.join(work, "library.cvl")
    subprocess.run(["sh", os.path.join(HERE, "browser", "build_library.sh"), LIBTOOL, lib], check=True)

    # Save As: a clash keeps it open (the folder's warning), Cancel keeps the
    # name; OK answers the exact text.
    before = sha(lib)
    log = run(work, "saveas", ["do saveas Instruments;Bass", "key return", "key return", "key escape",
                               "do saveas Instruments;Bass", "type %s%n", "key return"], lib)
    check(any(l.startswith('alert Warning: There is already an item named "Bass"') for l in log), "no clash warning")
    check([l for l in log if l.startswith("saveas")] == ['saveas false "Bass"', 'saveas true "%s%n"'],
          f"save-as answers {[l for l in log if l.startswith('saveas')]}")
    check(sha(lib) == before, "Save As changed the library")

    # Rename: OK with the name unchanged and Cancel change nothing; OK renames.
    log = run(work, "rename", ["do select Instruments/Bass", "do command Rena", "key return",
                               "do command Rena", "type Fat Bass", "key escape"], lib)
    check(sha(lib) == before, "an unchanged rename or a cancelled one changed the library")
    run(work, "rename2", ["do select Instruments/Bass", "do command Rena", "type Fat Bass", "key return"], lib)
    check(node(lib, "Instruments", "Fat Bass") is not None, "Rena did not rename Bass")
    run(work, "rename3", ["do select Instruments/Fat Bass", "do command Rena", "type Bass", "key return"], lib)

    # Edit Info: OK unchanged writes nothing; a comment stamps the date; a
    # ticked preset becomes its instrument's default; a preset outside any
    # instrument cannot be ticked.
    before = sha(lib)
    run(work, "info", ["do info Instruments/Bass/Soft", "wclick 380 304"], lib)
    check(sha(lib) == before, "Edit Info's unchanged OK changed the library")
    run(work, "info2", ["do info Instruments/Bass/Soft", "wclick 270 180", "type warm", "wclick 380 304"], lib)
    row = query(lib, "SELECT commentaire, date_modification FROM Preset WHERE id_preset = 3")[0]
    check(row[0] == "warm" and row[1] is not None, f"the comment and its stamp: {row}")
    run(work, "info3", ["do info Instruments/Bass/Soft", "wclick 138 263", "wclick 380 304"], lib)
    check(query(lib, "SELECT id_preset_defaut FROM Patch WHERE id_patch = 3")[0][0] == 3,
          "the ticked preset is not Bass's default")
    before = sha(lib)
    run(work, "info4", ["do info Instruments/X/Y/Z/Far", "wclick 138 263", "wclick 380 304"], lib)
    check(sha(lib) == before, "a preset outside any instrument changed a default")

    # The dates as stored (UTC texts) shown in the user's zone: Python's own
    # local rendering of each text under the same TZ, in the words of the
    # C locale and, where it is installed, of German (LC_TIME) with its "März".
    stamps = ("2024-03-15T15:30:45Z", "2003-12-31T20:00:00Z")
    subprocess.run(["sqlite3", lib, f"UPDATE Preset SET date_creation = '{stamps[0]}', "
                                    f"date_modification = '{stamps[1]}' WHERE id_preset = 3"], check=True)
    cases = [("Asia/Tokyo", "C.UTF-8"), ("America/New_York", "C.UTF-8")]
    try:
        locale.setlocale(locale.LC_TIME, "de_DE.UTF-8")
        cases.append(("Asia/Tokyo", "de_DE.UTF-8"))
    except locale.Error:
        print("no de_DE.UTF-8 locale: the German dates are not checked")
    for zone, words in cases:
        os.environ.update(TZ=zone, LC_ALL=words)
        time.tzset()
        locale.setlocale(locale.LC_TIME, words)
        expected = [time.strftime("%-d %B %Y %X", time.localtime(calendar.timegm(time.strptime(t, "%Y-%m-%dT%H:%M:%SZ"))))
                    for t in stamps]
        log = run(work, "dates", ["do info Instruments/Bass/Soft", "do fields 9012;9013", "wclick 290 304"], lib)
        shown = [l.split(" ", 2)[2] if l.count(" ") >= 2 else "" for l in log if l.startswith("field ")]
        check(shown == expected, f"{zone}, {words}: the dates shown {shown}, by Python {expected}")
    del os.environ["TZ"]
    os.environ["LC_ALL"] = "C.UTF-8"
    time.tzset()
    locale.setlocale(locale.LC_TIME, "C.UTF-8")

    # About: the home page twice, the box open in between.
    log = run(work, "about", ["do about", "wclick 80 248", "wclick 80 248", "shot about.png front", "key return"],
              lib)
    check("about true" in log, "the about box did not answer true")
    pages = open(opened).read().splitlines() if os.path.exists(opened) else []
    check(len(pages) == 2 and pages[0] == pages[1] and pages[0].startswith("http"), f"home pages opened: {pages}")

    # Message box: Return is the default button (0), Escape Cancel (2).
    log = run(work, "message", ["do message 0;1;Saved;All is well.", "key return",
                                "do message 3;2;Replace it?;It exists.;Replace;Keep Both", "key escape"], lib)
    check([l for l in log if l.startswith("message")] == ["message 0 check 0", "message 2 check 0"],
          f"message answers {[l for l in log if l.startswith('message')]}")

    # Browser commands: status, context menu, New Folder, Export, SDPe.
    log = run(work, "status", ["do select", "do status Impo", "do status Expo", "do select Instruments/Bass",
                               "do status open", "do status GInf", "do context", "do reveal Performances/Gig",
                               "do select Performances/Gig", "do status SDPe", "do context"], lib)
    statuses = [l for l in log if l.startswith(("status", "context"))]
    check(statuses == ['status Impo enabled "-" -', 'status Expo disabled "-" -',
                       'status open enabled "Open Inst&rument" -', 'status GInf enabled "Instrument &Info..." -',
                       "context 'NFol' 'open' 0 'Impo' 'Expo' 0 'undo' 'redo' 'copy' 'past' 'clea' 0 'Rena' 0 'GInf'",
                       'status SDPe enabled "Set Performance as Default" unmarked',
                       "context 'NFol' 'open' 0 'Impo' 'Expo' 0 'undo' 'redo' 'copy' 'past' 'clea' 0 'Rena' 0 'SDPe'"],
          f"statuses {statuses}")
    for name in ["%s%n", "'; DROP TABLE Arbre; --"]:
        run(work, "newfolder", ["do select Instruments/Bass", "do command NFol", f"type {name}", "key return"], lib)
        bass = node(lib, "Instruments", "Bass")
        stored = query(lib, f"SELECT hex(nom) FROM Arbre WHERE parent = {bass} AND type = 13 AND nom = "
                            f"'{name.replace(chr(39), chr(39) * 2)}'")
        check(stored == [(name.encode().hex().upper(),)], f"the folder {name!r} is stored as {stored}")
    log = run(work, "newfolder2", ["do select Instruments/Lead", "do command NFol", "key return",
                                   "do command NFol", "type untitled FOLDER", "key return", "key return",
                                   "shot offered.png front", "key return"], lib)
    check("alert Warning: An item with that name already exists." in log, "no warning for a taken name")
    lead = node(lib, "Instruments", "Lead")
    names = [r[0] for r in query(lib, f"SELECT nom FROM Arbre WHERE parent = {lead} AND type = 13 ORDER BY id")]
    check(names == ["Untitled Folder", "untitled FOLDER 2"], f"Lead's new folders {names}")

    run(work, "export", ["do select Instruments/Bass", "do command Expo", "key return"], lib)
    exported = os.path.join(work, "Bass.cxf")
    check(subprocess.run(["gzip", "-t", exported]).returncode == 0, "the export is not a gzip stream")
    text = gzip.open(exported).read() if os.path.exists(exported) else b""
    check(subprocess.run(["xmllint", "--noout", "-"], input=text).returncode == 0, "the export is not XML")
    raw = os.path.join(work, "raw.xml")
    subprocess.run([LIBTOOL, lib, "export", raw, "--raw", str(node(lib, "Instruments", "Bass"))], check=True,
                   capture_output=True)
    check(text == open(raw, "rb").read(), "the export differs from corv-libtool's")

    run(work, "default", ["do reveal Performances/Gig", "do select Performances/Gig", "do command SDPe"], lib)
    check(default_instrument(work) == 1, f"Default_Instrument after SDPe: {default_instrument(work)}")
    log = run(work, "default2", ["do reveal Performances/Gig", "do select Performances/Gig", "do status SDPe",
                                 "do command SDPe"], lib)
    check('status SDPe enabled "Set Performance as Default" marked' in log, "no mark on the default performance")
    check(default_instrument(work) == 0, f"Default_Instrument after the second SDPe: {default_instrument(work)}")

    # Program changes: a drop on row 5 (program 4) saved by OK, dropped by
    # Cancel; a preset refused; Assign with nothing loaded warns; Clear all
    # and OK leaves no row; the record going with its window open.
    programs = "SELECT id_banque, id_preset, num_programme FROM ProgrammeMidi ORDER BY num_programme"
    stored = query(lib, programs)
    log = run(work, "programs", ["do programs", "do programs-drop 5;Performances/Gig", "wclick 250 392"], lib)
    check(query(lib, programs) == stored, "Cancel saved the program changes")
    log = run(work, "programs2", ["do programs", "do programs-drop 5;Performances/Gig",
                                  "do programs-drop 3;Instruments/Bass/Soft", "do programs-list",
                                  "shot programs.png front", "wclick 340 392"], lib)
    check("programs-drop taken" in log and "programs-drop refused" in log, "drop answers")
    check("program 4 Gig" in log and "program 5 Gig+65" in log, "the rows after a drop")
    check(query(lib, programs) == [(1, 1, 4)] + stored, f"programs after OK: {query(lib, programs)}")
    log = run(work, "programs3", ["do programs", "do programs-select 8", "wclick 310 348", "key return",
                                  "wclick 70 348", "wclick 340 392"], lib)
    check("alert Warning: There is no performance currently loaded." in log, "Assign did not warn")
    check(query(lib, programs) == [], f"programs after Clear all: {query(lib, programs)}")
    log = run(work, "programs4", ["do programs", "do programs-forget", "do rows"], lib)
    check("programs forgotten" in log, "the record did not go")

    return finish(work)


if __name__ == "__main__":
    sys.exit(main())
