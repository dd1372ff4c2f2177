#!/usr/bin/python3
"""The panels' labels as a person reads them at 1:1.

Renders, in corv-ui-demo (headless), the panel of every catalogue type with
the master stages ("panels" fixture) and the player view of every factory
instrument the library holds (resources/factory/instruments.txt, "player"
fixture, with its preset), each after the window's timer has run for two
seconds. For every label of a panel - the label words, the panel and stage
titles and the short texts of the layouts - it finds the label's ink in the
picture (the pixels of the label's own colour inside its box) and fails when
a label shows no ink (something covers it), when the ink boxes of two labels
overlap, or when the ink's contrast with what lies around it inside its box
is below 3:1 (relative luminance, as for text on screen). A player view must
also stand still with nothing played: a second picture 7 ticks later is
the same pixel for pixel (a read-out that keeps rolling is a fault). Last,
the toolbar's save icons (clean and modified) must stand out from the
toolbar by 3:1.

Usage: label_review.py BIN_DIR SOURCE_DIR [OUT_DIR]
OUT_DIR keeps the pictures (default: a temporary folder, removed).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

FIRST_WORD, LAST_WORD = 134, 361
# Label inks, as the skin draws them: the label words, the proportional
# alphabets 0 to 2 (titles), the 5-pixel alphabet 3 (layout texts).
WORD_INK = [(250, 250, 245)]
TEXT_INKS = {10: [(235, 235, 230), (40, 40, 40), (250, 200, 90)], 5: [(235, 235, 230)]}
INK_DISTANCE = 60
MIN_CONTRAST = 3.0

LINE = re.compile(r'^dump (\d+) (.+?) id (-?\d+) at (-?\d+),(-?\d+) size (\d+),(\d+) (sprite (\d+)|stretch \d+|\S+) '
                  r'max \S+ name "(.*)" shown ([01])$')


def luminance(rgb):
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb[:3]
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def distance(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2]))


def median(pixels):
    return tuple(sorted(p[k] for p in pixels)[len(pixels) // 2] for k in range(3))


def labels_of(dump_lines):
    """(what, panel path, box, inks) for every shown label, boxes in window pixels."""
    stack, out = [], []
    for line in dump_lines:
        m = LINE.match(line)
        if not m:
            continue
        depth, cls, _, x, y, w, h, _, sprite, name, shown = m.groups()
        depth, x, y, w, h = int(depth), int(x), int(y), int(w), int(h)
        del stack[depth:]
        px, py, visible, panel = (stack[-1] if stack else (0, 0, True, ""))
        ax, ay = px + x, py + y
        visible = visible and shown == "1"
        here = panel
        if cls in ("CorvModule", "CorvSyncPingPongDelayModule", "CorvSequencer", "CorvRow", "CorvEffectRow"):
            here = (panel + "/" if panel else "") + name
        stack.append((ax, ay, visible, here))
        if not visible:
            continue
        if cls == "KytInactiveRect" and sprite and FIRST_WORD <= int(sprite) <= LAST_WORD:
            out.append(("word %s" % sprite, here, (ax, ay, ax + w, ay + h), WORD_INK))
        elif cls == "KytText" and name and h in TEXT_INKS:
            out.append(("text \"%s\"" % name, here, (ax, ay, ax + w, ay + h), TEXT_INKS[h]))
    return out


def ink_box(image, box, inks):
    """The bounding box of the pixels near the label's ink, the ink and the rest of that box."""
    width, height = image.size
    x0, y0, x1, y1 = max(0, box[0]), max(0, box[1]), min(width, box[2]), min(height, box[3])
    best = None
    for ink in inks:
        hits = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if distance(image.getpixel((x, y)), ink) <= INK_DISTANCE]
        # Strokes cover well under the whole of a text's box: a colour that
        # fills most of it is the ground the text stands on, not its ink.
        if hits and len(hits) * 4 < 3 * (x1 - x0) * (y1 - y0) and (best is None or len(hits) > len(best[1])):
            best = (ink, hits)
    if not best:
        return None
    ink, hits = best
    bx0, by0 = min(p[0] for p in hits), min(p[1] for p in hits)
    bx1, by1 = max(p[0] for p in hits) + 1, max(p[1] for p in hits) + 1
    # What the label stands on: the ring of pixels just outside its ink (the
    # pixels between the strokes are mostly the strokes' soft edges).
    around = []
    for y in range(by0 - 2, by1 + 2):
        for x in range(bx0 - 2, bx1 + 2):
            if bx0 <= x < bx1 and by0 <= y < by1 or not (0 <= x < width and 0 <= y < height):
                continue
            pixel = image.getpixel((x, y))
            if distance(pixel, ink) > INK_DISTANCE:
                around.append(pixel)
    # The strokes' cores (the half of the ink pixels nearest the ink colour)
    # are what the eye reads against the ground; their soft edges are not.
    cores = sorted((image.getpixel(p) for p in hits), key=lambda c: distance(c, ink))[:max(1, len(hits) // 2)]
    return (bx0, by0, bx1, by1), median(cores), around


def word_masks(bin_dir):
    """Sprite number -> the ink of that label word: the cell's pixels the
    word's picture covers (alpha above 100), and the strokes' cores (200)."""
    tables = os.path.join(bin_dir, "..", "player_view", "generated", "corv_sprite_tables.inc")
    words = Image.open(os.path.join(bin_dir, "resources", "Bitmaps", "words.png")).getchannel("A")
    record = re.compile(r"^\s*\{(\d+), (\d+), (\d+), (\d+), (\d+), \d+, \d+, [-0-9.e]+\},  // (\d+)$")
    masks = {}
    for line in open(tables, encoding="ascii"):
        m = record.match(line)
        if not m or not FIRST_WORD <= int(m.group(6)) <= LAST_WORD:
            continue
        surface, x, y, w, h, number = map(int, m.groups())
        ink = [(i, j) for j in range(h) for i in range(w) if words.getpixel((x + i, y + j)) > 100]
        cores = [(i, j) for (i, j) in ink if words.getpixel((x + i, y + j)) > 200]
        masks[number] = (ink, cores or ink)
    return masks


def word_ink(image, box, mask):
    """A word's ink box, its colour (the strokes' cores), the ring around it,
    and how much of its ink the picture still shows in the ink's colour."""
    ink, cores = mask
    if not ink:
        return None
    width, height = image.size
    points = [(box[0] + i, box[1] + j) for (i, j) in ink]
    bx0, by0 = min(p[0] for p in points), min(p[1] for p in points)
    bx1, by1 = max(p[0] for p in points) + 1, max(p[1] for p in points) + 1
    colour = median([image.getpixel((box[0] + i, box[1] + j)) for (i, j) in cores])
    shown = sum(1 for (i, j) in cores if distance(image.getpixel((box[0] + i, box[1] + j)), WORD_INK[0]) <= INK_DISTANCE)
    around = []
    for y in range(by0 - 2, by1 + 2):
        for x in range(bx0 - 2, bx1 + 2):
            if bx0 <= x < bx1 and by0 <= y < by1 or not (0 <= x < width and 0 <= y < height):
                continue
            pixel = image.getpixel((x, y))
            if distance(pixel, WORD_INK[0]) > INK_DISTANCE:
                around.append(pixel)
    return (bx0, by0, bx1, by1), colour, around, shown * 2 >= len(cores)


def review(picture, dump_lines, where, masks):
    """The faults of one picture's labels, as lines."""
    image = Image.open(picture).convert("RGB")
    faults, boxes = [], []
    for what, panel, box, inks in labels_of(dump_lines):
        if box[2] > image.size[0] or box[3] > image.size[1]:
            continue  # beyond the window: the view scrolls there
        if what.startswith("word "):
            found = word_ink(image, box, masks.get(int(what.split()[1]), ([], [])))
            if found and not found[3]:
                found = None
        else:
            found = ink_box(image, box, inks)
        if not found:
            faults.append("%s: %s of %s at %d,%d shows no ink (covered)" % (where, what, panel, box[0], box[1]))
            continue
        ink_at, ink, around = found[:3]
        if around:
            ratio = contrast(ink, median(around))
            if ratio < MIN_CONTRAST:
                faults.append("%s: %s of %s at %d,%d: contrast %.2f:1 (below 3:1)"
                              % (where, what, panel, ink_at[0], ink_at[1], ratio))
        boxes.append((what, panel, ink_at))
    for i in range(len(boxes)):
        for j in range(i + 1, len(boxes)):
            a, b = boxes[i][2], boxes[j][2]
            if a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]:
                faults.append("%s: %s of %s and %s of %s overlap at %d,%d"
                              % (where, boxes[i][0], boxes[i][1], boxes[j][0], boxes[j][1], max(a[0], b[0]),
                                 max(a[1], b[1])))
    return faults, len(boxes)


def review_icons(picture, dump_lines, where):
    """The toolbar's save icons against the toolbar: their strokes' contrast."""
    image = Image.open(picture).convert("RGB")
    faults, count = [], 0
    for line in dump_lines:
        m = LINE.match(line)
        if not m or m.group(2) != "KytNotifyActiveRect" or not m.group(9):
            continue
        x, y, w, h = (int(v) for v in m.group(4, 5, 6, 7))
        ground = median([image.getpixel((x - 1, y + j)) for j in range(h)] +
                        [image.getpixel((x + w, y + j)) for j in range(h)])
        pixels = [image.getpixel((x + i, y + j)) for j in range(h) for i in range(w)]
        strokes = sorted((p for p in pixels if distance(p, ground) > 24), key=lambda p: -distance(p, ground))
        count += 1
        if not strokes:
            faults.append("%s: icon %s at %d,%d is invisible on the toolbar" % (where, m.group(9), x, y))
            continue
        ratio = contrast(median(strokes[:max(1, len(strokes) // 2)]), ground)
        if ratio < MIN_CONTRAST:
            faults.append("%s: icon %s at %d,%d: contrast %.2f:1 (below 3:1)" % (where, m.group(9), x, y, ratio))
    if count == 0:
        faults.append("%s: no save icon found" % where)
    return faults


def run_demo(bin_dir, out, name, arguments, still):
    picture = os.path.join(out, name + ".png")
    later = os.path.join(out, name + "-later.png")
    script = os.path.join(out, name + ".script")
    log = os.path.join(out, name + ".log")
    with open(script, "w") as f:
        f.write("tick 40\ndump\nshot %s\n" % picture)
        if still:
            f.write("tick 7\nshot %s\n" % later)  # 7 ticks: no whole turn of a rolling figure
    run = subprocess.run([os.path.join(bin_dir, "corv-ui-demo")] + arguments + ["--script", script, "--log", log],
                         capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        raise SystemExit("corv-ui-demo %s failed (%d): %s%s" % (name, run.returncode, run.stdout, run.stderr))
    with open(log, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f if l.startswith("dump ")]
    faults = []
    if still and Image.open(picture).tobytes() != Image.open(later).tobytes():
        faults.append("%s: the picture changes with nothing played" % name)
    return picture, lines, faults


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    bin_dir, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    out = os.path.abspath(sys.argv[3]) if len(sys.argv) == 4 else tempfile.mkdtemp(prefix="label-review-")
    os.makedirs(out, exist_ok=True)
    factory = os.path.join(source, "resources", "factory")
    names = [l.strip() for l in open(os.path.join(factory, "instruments.txt"), encoding="utf-8")
             if l.strip() and not l.startswith("#")]
    if not names:
        raise SystemExit("label_review: the factory library lists no instrument")
    runs = [("panels", ["--fixture", "panels"], False)]
    for n in names:
        folder = os.path.join(factory, "instruments", n)
        arguments = ["--fixture", "player", "--instrument", os.path.join(folder, "patch.mom")]
        if os.path.exists(os.path.join(folder, "preset.state")):
            arguments += ["--state", os.path.join(folder, "preset.state")]
        runs.append(("player-" + re.sub(r"[^A-Za-z0-9]+", "-", n).strip("-").lower(), arguments, True))
    faults, labels = [], 0
    masks = word_masks(bin_dir)
    for name, arguments, still in runs:
        picture, lines, moving = run_demo(bin_dir, out, name, arguments, still)
        found, count = review(picture, lines, name, masks)
        faults += moving + found
        labels += count
        if count == 0:
            faults.append("%s: no label found (the dump or the picture is not what this check reads)" % name)
    # The toolbar (a performance marked modified: its icon in the modified form).
    picture, lines, _ = run_demo(bin_dir, out, "toolbar", ["--fixture", "toolbar"], False)
    faults += review_icons(picture, lines, "toolbar")
    for f in faults:
        print(f)
    print("%d pictures, %d labels, %d faults" % (len(runs) + 1, labels, len(faults)))
    if len(sys.argv) == 3:
        shutil.rmtree(out, ignore_errors=True)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
