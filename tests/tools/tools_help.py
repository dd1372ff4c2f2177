#!/usr/bin/env python3
"""Every program in the build's bin/ folder that a user runs answers --help.

Walks BIN_DIR and runs each executable there with --help, except the test and
benchmark programs (those made by a CMakeLists.txt under tests/ or bench/ of
SOURCE_DIR, and any named *_tests, as an older build may have left) and the
shared libraries (*.so). Each must exit 0 within a few seconds and print its usage (a line
starting "usage:") on standard output, writing no files where it runs.

  tools_help.py SOURCE_DIR BIN_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

MADE = re.compile(r"\b(?:add_executable|corv_add_tests|corv_add_bench)\(\s*([A-Za-z0-9_.+-]+)")


def test_programs(source):
    names = set()
    for top in ("tests", "bench"):
        for folder, _, files in os.walk(os.path.join(source, top)):
            if "CMakeLists.txt" in files:
                with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                    names.update(MADE.findall(f.read()))
    return names


def main():
    source, bin_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    skip = test_programs(source)
    failures, checked = [], []
    for name in sorted(os.listdir(bin_dir)):
        path = os.path.join(bin_dir, name)
        if name in skip or name.endswith(("_tests", ".so")) or not os.path.isfile(path) or not os.access(path, os.X_OK):
            continue
        checked.append(name)
        with tempfile.TemporaryDirectory() as work:
            try:
                run = subprocess.run([path, "--help"], cwd=work, capture_output=True, text=True, timeout=20,
                                     env=dict(os.environ, DISPLAY=""))
            except subprocess.TimeoutExpired:
                failures.append(f"{name}: --help did not return within 20 s")
                continue
            left = os.listdir(work)
        if run.returncode != 0:
            failures.append(f"{name}: --help exits {run.returncode}: {(run.stderr or run.stdout).strip()[:200]}")
        elif not any(line.lower().startswith("usage:") for line in run.stdout.splitlines()):
            failures.append(f"{name}: --help prints no \"usage:\" line on standard output")
        if left:
            failures.append(f"{name}: --help wrote {left}")
    print("checked:", " ".join(checked))
    for f in failures:
        print(f, file=sys.stderr)
    if not checked:
        print("no program found in " + bin_dir, file=sys.stderr)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
