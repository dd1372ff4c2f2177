"""What the Python test scripts share: a failure list that a check fills and
the exit code it makes, and our hosts' 32-bit float WAV output read back.

A script puts this folder on its path and imports what it needs:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "<up>/support"))
    from script_checks import check, finish, read_float_wav

    check(level > 0.01, f"level {level}")
    ...
    sys.exit(finish())
"""
import shutil
import struct

failures = []


def check(condition, what):
    """Records and prints what failed; returns the condition, so a caller can
    go on only when it held."""
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


def finish(work=None):
    """The script's exit code: 1 after printing the count of failures, or 0
    after printing "ok". With a work folder: kept and named on failure,
    removed otherwise."""
    if failures:
        print(f"{len(failures)} failure(s)" + (f"; work folder {work}" if work else ""))
        return 1
    if work:
        shutil.rmtree(work)
    print("ok")
    return 0


def read_float_wav(path):
    """The sample rate and the stereo frames (an n x 2 float32 array) of a
    32-bit float WAV file; an assertion error for any other file."""
    import numpy as np

    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    at, fmt, frames = 12, None, None
    while at + 8 <= len(data):
        ident, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if ident == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif ident == b"data":
            frames = np.frombuffer(body, dtype="<f4")
        at += 8 + size + (size & 1)
    assert fmt and fmt[0] == 3 and fmt[1] == 2 and fmt[5] == 32, (path, fmt)
    assert frames is not None, (path, "no data chunk")
    return fmt[2], frames.reshape(-1, 2)
