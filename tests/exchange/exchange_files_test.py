#!/usr/bin/env python3
"""Exchange files end to end: corv-libtool exports selections of a fixture
library (built by exchange/build_library.sh), byte-compared with documents
written by hand; the gzip container checked with gzip, zcat and xmllint; the
reader's tree compared with Python's own XML parser; cycles of sub-patch
links; export failures that must leave the old file alone.

usage: exchange_files_test.py CORV-LIBTOOL
"""
import gzip
import hashlib
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, finish  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EXPECTED = os.path.join(HERE, "expected")
LIBTOOL = sys.argv[1]


def libtool(lib, *args, ok=True):
    r = subprocess.run([LIBTOOL, lib, *args], capture_output=True, text=True, timeout=60)
    if ok and r.returncode != 0:
        raise RuntimeError(f"corv-libtool {' '.join(args)}: {r.returncode}\n{r.stderr}")
    return r


def read(path):
    with open(path, "rb") as f:
        return f.read()


def sha(path):
    return hashlib.sha256(read(path)).hexdigest()


# One selection per edge case of the writer; tree ids of build_library.sh.
SELECTIONS = [
    ("empty", [], "empty.xml"),
    ("sound file alone", ["25"], "empty.xml"),
    ("folder with everything in it", ["24"], "keys.xml"),
    ("selected preset inside its instrument, no sub-items", ["--no-sub-items", "11", "15"], "bass_nosub.xml"),
    ("a sub-patch shared by two instruments", ["10", "11"], "two_instruments.xml"),
    ("performance whose items are not selected", ["18"], "gig.xml"),
    ("performance before its selected preset", ["19", "13"], "show_hard.xml"),
    ("sub-patch at the top", ["9"], "filter_top.xml"),
    ("module with presets and a folder", ["20"], "module.xml"),
    ("module, no sub-items, a selection in its folder", ["--no-sub-items", "20", "23"], "module_nosub.xml"),
]


def selections(work, lib):
    for name, args, expected in SELECTIONS:
        out = os.path.join(work, expected + ".raw")
        libtool(lib, "export", out, "--raw", *args)
        same = read(out) == read(os.path.join(EXPECTED, expected))
        if not same:
            subprocess.run(["diff", os.path.join(EXPECTED, expected), out])
        check(same, f"{name}: the document differs from {expected}")

    # The comparison sees a single blank: one taken out of an expected text
    # no longer matches the export.
    text = read(os.path.join(EXPECTED, "gig.xml"))
    perturbed = text.replace(b'"  is-selected', b'" is-selected', 1)
    check(perturbed != text and perturbed != read(os.path.join(work, "gig.xml.raw")),
          "a perturbed expected text still matches")


def container(work, lib):
    out = os.path.join(work, "two.cxf")
    libtool(lib, "export", out, "10", "11")
    check(subprocess.run(["gzip", "-t", out]).returncode == 0, "gzip -t refuses the .cxf")
    listing = subprocess.run(["gzip", "-l", out], capture_output=True, text=True).stdout.splitlines()
    check(len(listing) == 2, f"gzip -l lists more than one entry: {listing}")
    # One gzip member: the raw deflate stream ends where the file ends.
    data = read(out)
    d = __import__("zlib").decompressobj(31)
    body = d.decompress(data)
    check(d.unused_data == b"" and d.eof, "the .cxf holds more than one gzip member")
    check(body == read(os.path.join(EXPECTED, "two_instruments.xml")), "zcat of the .cxf differs from the document")
    zcat = subprocess.run(["zcat", out], capture_output=True)
    lint = subprocess.run(["xmllint", "--noout", "-"], input=zcat.stdout, capture_output=True)
    check(lint.returncode == 0, f"xmllint refuses the document: {lint.stderr[:300]}")
    check(os.stat(out).st_mode & 0o777 == 0o644, "the .cxf is not mode 0644")
    leftovers = [f for f in os.listdir(work) if ".partial-" in f]
    check(not leftovers, f"partial files left: {leftovers}")


def reader_matches_python(work, lib):
    """The reader's tree against ElementTree's reading of the same file."""
    out = os.path.join(work, "show.cxf")
    libtool(lib, "export", out, "19", "13")
    tree = libtool(out, "exchange-read").stdout
    check(tree.endswith("parsed\n") and not tree.endswith("not parsed\n"), "the reader did not parse the export")
    root = ET.fromstring(gzip.decompress(read(out)))
    names = [e.get("name") for e in root.iter() if e.tag in ("patch", "preset", "midilink", "performance")]
    mine = [line.split("\t", 1)[1] for line in tree.splitlines() if line.startswith("name\t")]
    check(sorted(names) == sorted(mine), f"entity names differ: {names} / {mine}")
    lead = next(e for e in root.iter("patch") if e.get("id") == "Instrument 3")
    check(f"name\t{lead.get('name')}" in tree, "the escaped instrument name does not read back")
    check(lead.findtext("author") in tree, "the accented author does not read back")


def control_characters(work, lib):
    """A comment holding U+0001 and a CR LF source: the file stays readable
    (the character XML cannot hold becomes U+FFFD) and the CR LF comes back."""
    copy = os.path.join(work, "texts.cvl")
    shutil.copy(lib, copy)
    comment = os.path.join(work, "comment.txt")
    source = os.path.join(work, "source.txt")
    with open(comment, "wb") as f:
        f.write(b"one\x01two")
    with open(source, "wb") as f:
        f.write(b"line 1\r\nline 2\r\n")
    libtool(copy, "patch-set", "4", "comment", "@" + comment)
    libtool(copy, "patch-set", "4", "source", "@" + source)
    out = os.path.join(work, "texts.xml")
    libtool(copy, "export", out, "--raw", "11")
    bass = next(e for e in ET.parse(out).getroot().iter("patch") if e.get("id") == "Instrument 4")
    check(bass.findtext("comment") == "one\ufffdtwo", f"comment: {bass.findtext('comment')!r}")
    check(bass.findtext("source") == "line 1\r\nline 2\r\n", f"source: {bass.findtext('source')!r}")
    tree = libtool(out, "exchange-read").stdout
    check("source\tline 1\\r\\nline 2\\r\\n\n" in tree and tree.endswith("\nparsed\n"), "the reader's CR LF")


def too_large(work):
    """300 MB of text in a small gzip file: refused before the reader sees it."""
    path = os.path.join(work, "bomb.cxf")
    member = gzip.compress(bytes(1 << 20), 1)  # 1 MiB of zeros; gzip reads members one after another
    with open(path, "wb") as f:
        f.write(member * 300)
    r = libtool(path, "exchange-read", ok=False)
    check(r.returncode == 1 and "too large" in r.stderr, f"300 MB of text: {r.returncode} {r.stderr}")


def cycle(work, lib):
    """Osc includes Filter, which includes Osc: the export ends, each patch once."""
    copy = os.path.join(work, "cycle.cvl")
    shutil.copy(lib, copy)
    subprocess.run(["sqlite3", copy, "INSERT INTO PatchLink (id_patch, id_subpatch) VALUES (1, 2)"], check=True)
    out = os.path.join(work, "cycle.xml")
    libtool(copy, "export", out, "--raw", "10")
    root = ET.parse(out).getroot()
    ids = [e.get("id") for e in root.iter("patch")]
    check(sorted(ids) == ["Instrument 3", "Library 1", "Library 2"], f"cycle: patches written {ids}")


def diamond(work):
    """25 levels, each sub-patch including both of the level below: the
    export visits each once (without memory it would walk 2^25 paths)."""
    lib = os.path.join(work, "diamond.cvl")
    libtool(lib, "init")
    db = sqlite3.connect(lib)
    levels = 25
    for level in range(levels):
        for side in range(2):
            db.execute("INSERT INTO Patch (source, subpatch) VALUES ('x', 'T')")
            pid = db.execute("SELECT last_insert_rowid()").fetchone()[0]
            name = f"L{level}{'ab'[side]}"
            db.execute("INSERT INTO Arbre (parent, item, type, nom, nom_minuscule) VALUES (4, ?, 10, ?, ?)",
                       (pid, name, name.lower()))
    db.execute("INSERT INTO Patch (source, subpatch) VALUES ('top', NULL)")
    top = db.execute("SELECT last_insert_rowid()").fetchone()[0]
    db.execute("INSERT INTO Arbre (parent, item, type, nom, nom_minuscule) VALUES (2, ?, 7, 'Top', 'top')", (top,))
    node = db.execute("SELECT last_insert_rowid()").fetchone()[0]
    for side in range(2):
        db.execute("INSERT INTO PatchLink (id_patch, id_subpatch) VALUES (?, ?)", (top, 1 + side))
    for level in range(levels - 1):
        for side in range(2):
            for below in range(2):
                db.execute("INSERT INTO PatchLink (id_patch, id_subpatch) VALUES (?, ?)",
                           (1 + 2 * level + side, 1 + 2 * (level + 1) + below))
    db.commit()
    db.close()
    out = os.path.join(work, "diamond.xml")
    libtool(lib, "export", out, "--raw", str(node))
    ids = [e.get("id") for e in ET.parse(out).getroot().iter("patch")]
    check(len(ids) == 2 * levels + 1 and len(set(ids)) == len(ids), f"diamond: {len(ids)} patches written")


def export_failure(work, lib):
    """A file system that fills up: the message, exit 1, the old file unchanged."""
    mount = os.path.join(work, "small")
    os.mkdir(mount)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mount],
                      capture_output=True).returncode != 0:
        print("skipped: cannot mount a small tmpfs here")
        return
    try:
        target = os.path.join(mount, "old.cxf")
        with open(target, "wb") as f:
            f.write(os.urandom(8000))
        before = sha(target)
        try:
            with open(os.path.join(mount, "filler"), "wb") as f:
                while True:
                    f.write(os.urandom(4096))
                    f.flush()
        except OSError:
            pass
        r = libtool(lib, "export", target, "10", "11", ok=False)
        check(r.returncode == 1, f"a full disk exits {r.returncode}")
        check(f"Error exporting to {target}" in r.stderr, f"a full disk: no message: {r.stderr}")
        check(sha(target) == before, "a full disk changed the old file")
        check(sorted(os.listdir(mount)) == ["filler", "old.cxf"], f"left behind: {os.listdir(mount)}")
    finally:
        subprocess.run(["umount", mount])


def sql(lib, query):
    return subprocess.run(["sqlite3", lib, query], capture_output=True, text=True, check=True).stdout


def imports(work, lib):
    """The fixture's export imported twice into a new folder, compressed by
    gzip itself and uncompressed: instruments numbered, sub-patches reused."""
    text = os.path.join(work, "two.xml")
    libtool(lib, "export", text, "--raw", "10", "11")
    packed = os.path.join(work, "by-hand.cxf")
    with open(packed, "wb") as f:
        f.write(subprocess.run(["gzip", "-c", text], capture_output=True, check=True).stdout)
    copy = os.path.join(work, "import.cvl")
    shutil.copy(lib, copy)
    folder = libtool(copy, "add", "2", "13", "0", "Target").stdout.split("\t")[0]
    subs = sql(copy, "SELECT count(*) FROM Arbre WHERE type = 10")
    first = libtool(copy, "import", packed, folder).stdout
    second = libtool(copy, "import", text, folder).stdout
    names = sql(copy, f"SELECT nom FROM Arbre WHERE parent = {folder} ORDER BY id").splitlines()
    check(names == ["Lead & <Co> 'x' \"q\" é", "Bass", "Lead & <Co> 'x' \"q\" é 2", "Bass 2"],
          f"import twice: {names}")
    check(sql(copy, "SELECT count(*) FROM Arbre WHERE type = 10") == subs, "import created sub-patches")
    check("count\t8\n" in first and "count\t8\n" in second, f"counts: {first} / {second}")
    check("sub-patches not imported because they are already in your database :\\n\\n- Osc\\n- Filter" in second,
          f"second report: {second}")
    check(sql(copy, "SELECT nom FROM Arbre WHERE parent = 9 ORDER BY id").split() == ["Wide", "Wide", "2", "Wide", "3"],
          "the sub-patch's presets are not added again")
    # The imported instruments keep their default preset and map, and their links.
    lead = sql(copy, f"SELECT item FROM Arbre WHERE parent = {folder} AND nom LIKE 'Lead%' ORDER BY id LIMIT 1").strip()
    row = sql(copy, f"SELECT id_preset_defaut, id_midi_link_defaut FROM Patch WHERE id_patch = {lead}").strip()
    soft = sql(copy, f"SELECT p.id_preset FROM Preset p JOIN Arbre a ON a.item = p.id_preset AND a.type = 9 "
                     f"WHERE a.nom = 'Soft' AND p.id_patch = {lead}").strip()
    link = sql(copy, f"SELECT m.id_midilink FROM MidiLink m WHERE m.id_patch = {lead}").strip()
    check(row == f"{soft}|{link}", f"defaults of the imported instrument: {row}, want {soft}|{link}")
    check(sql(copy, f"SELECT id_subpatch FROM PatchLink WHERE id_patch = {lead} ORDER BY id_subpatch").split()
          == ["1", "2"], "the imported instrument's links")
    check(sql(copy, "PRAGMA integrity_check").strip() == "ok", "integrity after imports")


def bad_imports(work, lib):
    copy = os.path.join(work, "bad.cvl")
    shutil.copy(lib, copy)
    before = sql(copy, "SELECT count(*) FROM Arbre")
    missing = libtool(copy, "import", os.path.join(work, "none.cxf"), "2", ok=False)
    check(missing.returncode == 1 and "alert" not in missing.stdout, f"a missing file: {missing.stdout}")
    bomb = os.path.join(work, "bomb.cxf")
    member = gzip.compress(bytes(1 << 20), 1)
    with open(bomb, "wb") as f:
        f.write(member * 400)
    r = subprocess.run(["/usr/bin/time", "-f", "%M", LIBTOOL, copy, "import", bomb, "2"],
                       capture_output=True, text=True, timeout=120)
    check(r.returncode == 1 and "The file is too large." in r.stdout, f"a gzip bomb: {r.stdout}")
    rss = int(r.stderr.strip().splitlines()[-1])
    check(rss < 400 * 1024, f"the bomb took {rss} KiB")
    newer = os.path.join(work, "newer.cxf")
    with open(newer, "w") as f:
        f.write('<corvane-exchange-file appversionmaj="5" appversionmin="0" appversionrev="0">'
                '<patch name="N"/></corvane-exchange-file>')
    digest = sha(copy)
    r = libtool(copy, "import", newer, "2", ok=False)
    check(r.returncode == 1 and "created with version 5 of the software" in r.stdout, f"version 5: {r.stdout}")
    check(sha(copy) == digest, "a refused file changed the library")
    check(sql(copy, "SELECT count(*) FROM Arbre") == before, "bad files created items")
    check(sql(copy, "PRAGMA integrity_check").strip() == "ok", "integrity after bad files")


def import_new(work, lib):
    """import-new: each file into a folder of its own under the import root,
    a single folder named as the file collapsed into it; the first file that
    imports nothing stops the rest and leaves no folder."""
    copy = os.path.join(work, "import-new.cvl")
    shutil.copy(lib, copy)
    keys = os.path.join(work, "Keys.cxf")
    libtool(copy, "export", keys, "24")
    # Sound files are not exchanged.
    inside = sql(copy, "SELECT nom FROM Arbre WHERE parent = 24 AND type != 11 ORDER BY id").splitlines()
    root = sql(copy, "SELECT id FROM Arbre WHERE type = 6").strip()

    def folders():
        return sql(copy, f"SELECT nom FROM Arbre WHERE parent = {root} ORDER BY id").splitlines()

    def holds(name):
        return sql(copy, f"SELECT c.nom FROM Arbre c JOIN Arbre f ON c.parent = f.id "
                         f"WHERE f.parent = {root} AND f.nom = '{name}' ORDER BY c.id").splitlines()

    before = folders()
    for file, folder, want in [("Keys.cxf", "Keys", inside), ("Keys.cxf", "Keys 2", inside),
                               ("Beats.cxf", "Beats", ["Keys"]), ("Pads.backup.cxf", "Pads.backup", ["Keys"])]:
        path = os.path.join(work, file)
        if path != keys:
            shutil.copy(keys, path)
        out = libtool(copy, "import-new", path).stdout
        check(out.endswith(f"\t{folder}\n"), f"import-new {file}: {out}")
        check(folders() == before + [folder], f"import-new {file}: folders {folders()}")
        check(holds(folder) == want, f"import-new {file}: {folder} holds {holds(folder)}, want {want}")
        before = folders()

    newer = os.path.join(work, "Newer.cxf")
    with open(newer, "w") as f:
        f.write(read(os.path.join(EXPECTED, "keys.xml")).decode().replace('appversionmaj="4"', 'appversionmaj="5"'))
    empty = os.path.join(work, "Empty.cxf")
    open(empty, "wb").close()
    words = os.path.join(work, "Words.cxf")
    with open(words, "w") as f:
        f.write("no markup here\n")
    for second, alert in [(newer, "version 5 of the software"), (empty, None), (words, None)]:
        first = os.path.join(work, "First.cxf")
        third = os.path.join(work, "Third.cxf")
        shutil.copy(keys, first)
        shutil.copy(keys, third)
        before = folders()
        r = libtool(copy, "import-new", first, second, third, ok=False)
        check(r.returncode == 1 and f"nothing was imported from {second}" in r.stderr,
              f"import-new stops at {second}: {r.returncode} {r.stderr}")
        check(folders() == before + ["First"], f"after {second}: {folders()}")
        check((alert in r.stdout) if alert else "alert\t" not in r.stdout, f"alerts for {second}: {r.stdout}")
        made = sql(copy, f"SELECT id FROM Arbre WHERE parent = {root} AND nom = 'First'").strip()
        libtool(copy, "delete-descendants", made)
        libtool(copy, "delete", made)
    check(sql(copy, "PRAGMA integrity_check").strip() == "ok", "integrity after import-new")


def names_under(lib, parent):
    return sql(lib, f"SELECT nom FROM Arbre WHERE parent = {parent} ORDER BY id").splitlines()


def paste_duplicate_move(work, lib):
    """Copies inside one library through corv-libtool, checked with sqlite3."""
    copy = os.path.join(work, "paste.cvl")
    shutil.copy(lib, copy)
    libtool(copy, "preset-create", "9", "Narrow", "2", "--source=s8")  # Filter now holds two presets
    lead = "Lead & <Co> 'x' \"q\" é"
    first = libtool(copy, "paste", "2", "10").stdout
    libtool(copy, "paste", "2", "10")
    libtool(copy, "paste", "24", "10")
    check(names_under(copy, 2)[-2:] == [f"Copy of {lead}", f"Copy of {lead} 2"], f"paste twice: {names_under(copy, 2)}")
    check(lead in names_under(copy, 24), "paste into another folder renamed the instrument")
    check("alert" not in first and "count\t4\n" in first, f"paste of an instrument: {first}")
    node = sql(copy, f"SELECT id, item FROM Arbre WHERE parent = 2 AND nom = 'Copy of {lead.replace(chr(39), chr(39) * 2)}'")
    node_id, patch = node.strip().split("|")
    check(names_under(copy, node_id) == ["Soft", "Hard", "Map"], f"the copy's items: {names_under(copy, node_id)}")
    check(sql(copy, f"SELECT id_subpatch FROM PatchLink WHERE id_patch = {patch} ORDER BY 1").split() == ["1", "2"],
          "the copy's links")
    check(names_under(copy, 9) == ["Wide", "Narrow"], f"pasting instruments copied sub-patch presets: {names_under(copy, 9)}")

    pasted = libtool(copy, "paste", "4", "9").stdout
    check("sub-patches not copied because they are already in your database :\\n\\n- Filter" in pasted,
          f"paste of a sub-patch: {pasted}")
    check(sql(copy, "SELECT count(*) FROM Arbre WHERE type = 10").strip() == "2", "a sub-patch was created")
    check(names_under(copy, 9) == ["Wide", "Narrow", "Copy of Wide", "Copy of Narrow"], f"{names_under(copy, 9)}")

    one = libtool(copy, "duplicate", "12").stdout
    folder = one.split("folder\t")[1].split()[0]
    group = sql(copy, f"SELECT id FROM Arbre WHERE parent = {folder}").strip()
    path = libtool(copy, "path", sql(copy, f"SELECT id FROM Arbre WHERE parent = {group}").strip(), "--xml").stdout
    check(path == "Imports<separator/>Copy of Soft<separator/>Lead &amp; &lt;Co&gt; &apos;x&apos; &quot;q&quot; é "
                  "presets<separator/>Soft<separator/>\n", f"duplicate of a preset: {path}")
    three = libtool(copy, "duplicate", "12", "13", "15").stdout
    check(names_under(copy, 5)[-1] == "Copy of Items" and "count\t5\n" in three, f"three items: {three}")
    module = libtool(copy, "duplicate", "20").stdout
    check(names_under(copy, 20)[-2:] == ["Copy of Saw", "Copy of Extra"], f"module duplicate: {names_under(copy, 20)}")
    folder = module.split("folder\t")[1].split()[0]
    check(folder != "none" and names_under(copy, folder) == [], "the module's duplicate folder")

    clash = libtool(copy, "move", "2", "10").stdout
    check("This container already contains an item named '" + lead + "'." in clash and "count\t-1" in clash,
          f"move onto its own folder: {clash}")
    libtool(copy, "add", "24", "13", "0", "Inner")
    inner = sql(copy, "SELECT id FROM Arbre WHERE nom = 'Inner'").strip()
    before = hashlib.sha256(sql(copy, ".dump Arbre").encode()).hexdigest()
    cycle = libtool(copy, "move", inner, "24").stdout
    check("Cannot move an item into itself or into one of its own folders." in cycle and "count\t-1" in cycle,
          f"move into its own sub-folder: {cycle}")
    check(hashlib.sha256(sql(copy, ".dump Arbre").encode()).hexdigest() == before, "a refused move changed the tree")
    # can-paste answers the same rules without changing anything.
    for args, answer in [(("2", "copy", "10"), "yes\n"), ((inner, "move", "24"), "no\n"),
                         ((inner, "copy", "24"), "no\n")]:
        said = libtool(copy, "can-paste", *args).stdout
        check(said == answer, f"can-paste {' '.join(args)}: {said!r}")
    check(hashlib.sha256(sql(copy, ".dump Arbre").encode()).hexdigest() == before, "can-paste changed the tree")
    check(sql(copy, "PRAGMA integrity_check").strip() == "ok", "integrity after copies")


def main():
    work = tempfile.mkdtemp(prefix="exchange-")
    try:
        lib = os.path.join(work, "fixture.cvl")
        subprocess.run(["sh", os.path.join(HERE, "build_library.sh"), LIBTOOL, lib], check=True)
        selections(work, lib)
        container(work, lib)
        reader_matches_python(work, lib)
        control_characters(work, lib)
        too_large(work)
        cycle(work, lib)
        diamond(work)
        export_failure(work, lib)
        imports(work, lib)
        bad_imports(work, lib)
        import_new(work, lib)
        paste_duplicate_move(work, lib)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
