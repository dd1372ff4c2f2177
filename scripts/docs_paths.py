#!/usr/bin/env python3
"""Every path the documentation names exists in the tree.

Reads README.md, docs/**/*.md and the README.md of every folder, takes each word that starts with one of the
tree's top-level folders ("synth/kyt_output_bus.h", "tests/fixtures/",
"modules/analog/*.cpp", "tools/corv-render") and checks it against the tree:
globs must match something, and "{a,b}" stands for both names. Prints each
missing path with its document and line and exits 1 when there is one.

  scripts/docs_paths.py [ROOT]
"""
import glob
import os
import re
import sys

SKIP = {"build", "third_party", ".git"}


def top_folders(root):
    return sorted(d for d in os.listdir(root)
                  if os.path.isdir(os.path.join(root, d)) and d not in SKIP and not d.startswith((".", "build")))


def braces(path):
    m = re.search(r"\{([^{}]*)\}", path)
    if not m:
        return [path]
    out = []
    for alt in m.group(1).split(","):
        out.extend(braces(path[:m.start()] + alt + path[m.end():]))
    return out


def documents(root):
    docs = [os.path.join(root, "README.md")]
    docs += sorted(glob.glob(os.path.join(root, "docs", "**", "*.md"), recursive=True))
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP and not d.startswith((".", "build")))
        if folder != root and "README.md" in files:
            docs.append(os.path.join(folder, "README.md"))
    return [d for d in docs if os.path.isfile(d)]


def main(argv):
    root = argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    word = re.compile(r"(?<![\w./$~@-])((?:%s)/[\w./*{},+-]*)" % "|".join(map(re.escape, top_folders(root))))
    missing = 0
    for doc in documents(root):
        name = os.path.relpath(doc, root)
        with open(doc, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                for m in word.finditer(line):
                    path = m.group(1).rstrip(".,:;")
                    if path.count("{") != path.count("}"):
                        path = path[:path.index("{")] if "{" in path else path
                    for p in braces(path):
                        if not glob.glob(os.path.join(root, p)):
                            print("%s:%d: %s does not exist" % (name, n, p))
                            missing += 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
