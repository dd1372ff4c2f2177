#!/usr/bin/env python3
"""The main window's menu bar end to end: corv-ui-demo's "main-window" fixture,
headless, in a throw-away home (the application makes its factory library
there and opens the default instrument in the player). The "menubar" verb
logs every menu after the status pass the strip runs before a menu shows;
the expected menus below are written by hand from the window's command
table, not taken from a run. "Restore Factory Library" chosen through the
menu is read back from the preferences with plistlib.

usage: main_window_e2e_test.py BIN-DIR
"""
import glob
import os
import plistlib
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, finish  # noqa: E402

BIN = os.path.abspath(sys.argv[1])
DEMO = os.path.join(BIN, "corv-ui-demo")


def home(work, name):
    """A fresh home for one run: the XDG folders inside it."""
    h = os.path.join(work, name)
    os.mkdir(h)
    return dict(os.environ, HOME=h, XDG_CONFIG_HOME=os.path.join(h, "config"), XDG_DATA_HOME=os.path.join(h, "data"),
                XDG_STATE_HOME=os.path.join(h, "state"), XDG_CACHE_HOME=os.path.join(h, "cache"),
                CORVANE_RESOURCES=os.path.join(BIN, "resources"), LC_ALL="C.UTF-8")


def run(work, name, lines):
    env = home(work, name)
    script = os.path.join(work, name + ".script")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    log = os.path.join(work, name + ".log")
    r = subprocess.run([DEMO, "--fixture", "main-window", "--script", script, "--log", log], cwd=env["HOME"],
                       env=env, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError(f"corv-ui-demo {name}: {r.returncode}\n{r.stderr}")
    with open(log) as f:
        return env, f.read().splitlines()


def preference(env, key):
    plists = glob.glob(os.path.join(env["XDG_CONFIG_HOME"], "*.plist"))
    if not plists:
        return None
    with open(plists[0], "rb") as f:
        return plistlib.load(f).get(key)


def menus(items):
    """The "menubar" lines of menus given as (title, [item, ...]); an item is
    "-" or (text, code, enabled)."""
    out = []
    for title, entries in items:
        line = f"menubar {title}:"
        for e in entries:
            if e == "-":
                line += " | -"
            else:
                text, code, enabled = e
                line += f" | {text} '{code}'" + ("" if enabled else " off")
        out.append(line)
    return out


def expected(player, documents, restore_pending=False):
    """The menus after the status pass, by the command table: the factory
    instrument (a real document, not the start placeholder) or a new empty
    one current; the browser shown, nothing selected in it, nothing on the
    clipboard; no selected control; the silent audio port, which offers no
    device choice; not a plug-in. The stand-in document interface enables
    only 'pref'; codes outside the table ('sall', 'mini') go to the base
    window, which has nothing to do with them."""
    on, off = True, False
    return menus([
        ("Corvane", [("About Corvane...", "abou", on), "-", ("Preferences...", "pref", on), "-",
                     ("Cancel Library Restore..." if restore_pending else "Restore Factory Library...", "ReFa", on),
                     "-", ("Quit Corvane", "quit", on)]),
        # 'Clos': a real document is current; the save codes: the interface's.
        ("File", [("New", "new ", on), ("Open", "open", off), ("Close", "Clos", on), "-",
                  ("Save Instrument", "save", off), ("Save Instrument As...", "svas", off),
                  ("Save Preset", "SvPr", off), ("Save Preset As...", "SvPA", off), ("Save MIDI Links", "SvML", off),
                  ("Save MIDI Links As...", "SMLA", off), ("Save Performance", "SPer", off),
                  ("Save Performance As...", "SPeA", off), "-", ("Import...", "Impo", on),
                  ("Export...", "Expo", off)]),
        ("Edit", [("Undo", "undo", off), ("Redo", "redo", off), "-", ("Cut", "cut ", off), ("Copy", "copy", off),
                  ("Paste", "past", off), ("Delete", "clea", off), ("Select All", "sall", off), "-",
                  ("New Folder", "NFol", off), ("Rename...", "Rena", off), ("Get Info...", "GInf", off),
                  ("Set as Default", "SDPe", off)]),
        # 'Swit': the interface's title; a new patch is empty, so no switch.
        # No selected control: learning is offered, adding and the rest not.
        ("Instrument", [("Show Builder" if player else "Show Player", "Swit", player), ("Compile", "Comp", off),
                        ("Locate in Library", "Loca", on), "-", ("Add MIDI Link...", "ANML", off),
                        ("Learn MIDI Link", "LeML", on), ("Forget MIDI Links", "FoML", off),
                        ("Set MIDI Link Minimum", "SMMn", off), ("Set MIDI Link Maximum", "SMMx", off),
                        ("Edit MIDI Links...", "EdML", off), "-", ("All Notes Off", "ANOf", on)]),
        ("MIDI", [("MIDI Program Changes...", "EdPC", on), ("Assign to MIDI Program", "SwMP", off),
                  ("Remove MIDI Program", "ReMP", off), "-", ("Audio Settings...", "PrAS", on),
                  ("MIDI Settings...", "PrMS", on), ("Audio Device Setup...", "PrAP", off)]),
        ("View", [("Hide Browser", "ShBr", on), "-", ("Next Document", "Next", documents > 1),
                  ("Previous Document", "Prev", documents > 1)]),
        ("Window", [("Minimize", "mini", off)]),
        ("Help", [("Corvane Manual", "Manu", on), ("Quick Reference", "QuRe", on), "-",
                  ("Kytmark Home Page", "Web ", on), ("User Forum", "WebF", on), ("Support", "WebS", on)]),
    ])


def menubars(log):
    """The "menubar" blocks after each status pass (the fixture's first
    block, logged before any pass, is left out)."""
    lines = [l for l in log if l.startswith("menubar ")]
    return [lines[i:i + 8] for i in range(8, len(lines), 8)]


def main():
    work = tempfile.mkdtemp(prefix="corvane-main-window-")

    # At start, then after 'new ' chosen: the second document, in the builder.
    _, log = run(work, "status", ["menubar", "menu new", "menubar"])
    blocks = menubars(log)
    check(len(blocks) == 2, f"{len(blocks)} status passes logged")
    for got, want, what in zip(blocks, [expected(True, 1), expected(False, 2)], ["at start", "after New"]):
        for g, w in zip(got, want):
            check(g == w, f"{what}:\n  shown    {g}\n  expected {w}")
    check("command 'new '" in log and "mode 0" in log, "New did not reach the window or switch to the builder")

    # 'ReFa' once, answered Yes: the restore is pending, the menu says so.
    env, log = run(work, "restore", ["menu ReFa", "key return", "key return", "menubar"])
    alerts = [l for l in log if l.startswith("alert ") and not l.startswith("alert answered")]
    check(len(alerts) == 2 and alerts[0].startswith("alert Restore Factory Library: This will restore")
          and alerts[1] == "alert Warning: The factory library will be restored the next time you launch Corvane.",
          f"the restore's alerts {alerts}")
    check(preference(env, "RestoreFactory") is True, f"RestoreFactory after Yes: {preference(env, 'RestoreFactory')}")
    blocks = menubars(log)
    check(blocks and blocks[-1][0] == expected(True, 1, True)[0], f"the pending restore's menu {blocks[-1][:1]}")

    # Twice in one run: the second choice cancels it and says so.
    env, log = run(work, "restore2", ["menu ReFa", "key return", "key return", "menu ReFa", "key return"])
    check("alert Warning: The factory library will not be restored." in log, "the second ReFa did not cancel")
    check(preference(env, "RestoreFactory") is False,
          f"RestoreFactory after the second ReFa: {preference(env, 'RestoreFactory')}")

    return finish(work)


if __name__ == "__main__":
    sys.exit(main())
