#!/usr/bin/env python3
"""Hostile inputs to momc and corv-render, as a user could hand them over.

Each case runs one tool on files in a fresh folder and expects its clear
error (or, where the input is only odd, a clean result) within bounded time
and memory. Every file of the folder is hashed before and after: none may
change but the case's named output, and that only when the run succeeds.
Large inputs are generated here. Under the sanitizer build the tools stop
at any address or undefined-behaviour finding, which fails the case.

Cases that ask for unbounded work (bounded.py in the fixture folder writes
their instruments and state texts) must end within BOUNDED_SECONDS and
BOUNDED_MB as well, but for the time under the sanitizers.

usage: hostile_inputs.py BIN_DIR FIXTURE_DIR [--sanitized]
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

BIN, FIXTURES = sys.argv[1], sys.argv[2]
SANITIZED = "--sanitized" in sys.argv[3:]
SECONDS = 60           # per run, generous for the sanitizer build
MEMORY_MB = 2048       # largest resident size of one run
# Per run of the unbounded-work cases, not timed under the sanitizers. They
# take under 2 s on an idle machine; the bound leaves room for a loaded one
# and still stops what used to take 20 s and more.
BOUNDED_SECONDS = 15
BOUNDED_MB = 1536

sys.path.insert(0, FIXTURES)
import bounded  # noqa: E402  (the generators live beside the fixtures)

RENDER = os.path.join(BIN, "corv-render")
MOMC = os.path.join(BIN, "momc")
TONE = "module main(0 in, 0 out)(tone)\n{\n    vco osc(1)(44100, 1024);\n}\n"


def long_identifier(folder):
    """A MOM text whose one identifier is 50 MB long."""
    path = os.path.join(folder, "long.mom")
    with open(path, "w") as f:
        f.write("module main(0 in, 0 out)(x)\n{\n    ")
        f.write("a" * (50 * 1024 * 1024))
        f.write(" = 1;\n}\n")
    return path


def same_time_notes(folder, notes=600000):
    """A format-0 MIDI file: `notes` note-ons at tick 0, then their note-offs."""
    events = bytearray()
    for k in range(notes):
        events += bytes([0, 0x90, k % 128, 100])
    for k in range(notes):
        events += bytes([0, 0x80, k % 128, 0])
    events += bytes([0, 0xFF, 0x2F, 0])
    path = os.path.join(folder, "many.mid")
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96))
        f.write(b"MTrk" + struct.pack(">I", len(events)) + events)
    return path


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "wb" if isinstance(text, bytes) else "w") as f:
        f.write(text)
    return path


def fixture(folder, name):
    return shutil.copy(os.path.join(FIXTURES, name), os.path.join(folder, name))


def hashes(folder):
    out = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                out[path] = hashlib.sha256(f.read()).hexdigest()
    return out


def run(argv):
    """Exit status, stdout, stderr, seconds and the largest resident MB of one run."""
    start = time.monotonic()
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(argv, stdout=out, stderr=err)
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() - start > SECONDS:
                proc.kill()
                _, status, usage = os.wait4(proc.pid, 0)
                break
            time.sleep(0.02)
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return proc.returncode, out.read(), err.read(), time.monotonic() - start, usage.ru_maxrss // 1024


# name, setup(folder) -> (argv, output or None), exit status, texts the
# output (stdout + stderr) must hold, and texts it must not.
def cases():
    def render(*args):
        return [RENDER] + list(args)

    def tone(d):
        return write(d, "tone.mom", TONE)

    def notes(d):
        return write(d, "notes.txt", "0 60 100 0.5\n")

    # The engine reads the value and keeps its mode; corv-render names the
    # line ("is not a value it takes"), and --lenient renders on.
    yield ("adar mode INT_MIN through --state", lambda d: (render(fixture(d, "adar.mom"), "--state",
           fixture(d, "adar_mode.state"), "--lenient", "--seconds", "0.1", "--out", os.path.join(d, "out.wav")),
           os.path.join(d, "out.wav")), 0, ['"mode" -2147483648 is not a value it takes'], ["runtime error"])
    yield ("a sub-patch holding itself: momc", lambda d: ([MOMC, "--dump", fixture(d, "deep.mom")], None),
           1, ["modules nested deeper than 64 containers (line 4)"], ["runtime error"])
    yield ("a sub-patch holding itself: corv-render", lambda d: (render(fixture(d, "deep.mom"),
           "--out", os.path.join(d, "out.wav")), None),
           1, ["modules nested deeper than 64 containers (line 4)"], ["runtime error"])
    yield ("eight million modules asked for", lambda d: (render(fixture(d, "wide.mom"),
           "--out", os.path.join(d, "out.wav")), None),
           1, ["more than 4095 modules: lower the polyphony (line 5)"], ["runtime error"])
    yield ("a 50 MB identifier: momc", lambda d: ([MOMC, "--check", long_identifier(d)], None),
           1, ["long.mom:3: ", "aaaa\u2026'"], ["runtime error"])
    yield ("a 50 MB identifier: corv-render", lambda d: (render(long_identifier(d), "--out",
           os.path.join(d, "out.wav")), None), 1, ["long.mom:3: ", "aaaa\u2026'"], ["runtime error"])
    yield ("600000 notes at one time", lambda d: (render(tone(d), "--midi", same_time_notes(d),
           "--out", os.path.join(d, "out.wav")), None),
           1, ["holds more than 1000000 events"], ["runtime error"])
    for role, flag, make in (("instrument", None, tone), ("note list", "--notes", notes),
                             ("state file", "--state", lambda d: fixture(d, "adar_mode.state")),
                             ("MIDI file", "--midi", lambda d: same_time_notes(d, 2))):
        def setup(d, flag=flag, make=make):
            instrument = tone(d)
            given = instrument if flag is None else make(d)
            # A second name of the same file: the check is by file, not by name.
            out = os.path.join(d, "alias.wav")
            os.link(given, out)
            return (render(instrument, *([flag, given] if flag else []), "--out", out), None)
        yield ("--out is the " + role, setup, 2, ["is the " + role, "an input is never overwritten"], [])
    yield ("--write-state is the instrument", lambda d: (render(tone(d), "--write-state",
           os.path.join(d, "tone.mom"), "--out", os.path.join(d, "out.wav")), None),
           2, ["--write-state", "is the instrument", "an input is never overwritten"], [])
    yield ("--out is a player's sound file", lambda d: (render(tone(d), "--player-file", "p=" +
           write(d, "s.wav", b"RIFF"), "--out", os.path.join(d, "s.wav")), None),
           2, ["is the sound file", "an input is never overwritten"], [])
    for role, flag in (("instrument", None), ("note list", "--notes"), ("state file", "--state"),
                       ("MIDI file", "--midi"), ("sound file", "--player-file")):
        def setup(d, flag=flag):
            folder = os.path.join(d, "folder")
            os.mkdir(folder)
            given = [] if flag is None else [flag, ("p=" if flag == "--player-file" else "") + folder]
            instrument = folder if flag is None else tone(d)
            return (render(instrument, *given, "--out", os.path.join(d, "out.wav")), None)
        yield ("a folder as " + role, setup, 1, ["it is a folder, not a file"], [])
    yield ("--seconds shorter than a frame", lambda d: (render(tone(d), "--seconds", "0.00001",
           "--out", os.path.join(d, "out.wav")), None),
           2, ["--seconds must be at least one frame (1/44100 s)"], [])
    yield ("a junk state file", lambda d: (render(tone(d), "--state", fixture(d, "junk.state"),
           "--out", os.path.join(d, "out.wav")), None),
           1, ["junk.state: line 1: cannot read \"this is no state"], [])
    yield from bounded_cases()
    yield ("a failed render keeps the old output", lambda d: (render(write(d, "bad.mom", "module main(\n"),
           "--out", write(d, "out.wav", "an earlier render")), None), 1, ["cannot be built"], [])


def bounded_cases():
    """Instruments and state texts that ask for unbounded work. Each case is
    marked with its bounds by a sixth element."""
    limits = (BOUNDED_SECONDS, BOUNDED_MB)

    def render_text(name, text, *args):
        def setup(d):
            out = os.path.join(d, "out.wav")
            return [RENDER, write(d, name, text), *args, "--seconds", "0.05", "--out", out], out
        return setup

    def refused(title, name, text, wanted, *args):
        return (title, render_text(name, text, *args), 1, wanted, ["ax.value.module", "runtime error"], limits)

    # Sixteen plates take seconds to build unoptimised under the sanitizers,
    # where the modal builders' own tests cover them.
    if not SANITIZED:
        yield refused("200 plates of 256 modes", "plates.mom", bounded.plates(200),
                      ["plates.mom:19: p16 plate: ", "creation-cost budget", "with this one of 256 modes"])
    yield refused("1000 ping-pong delays", "echoes.mom", bounded.ping_pongs(1000),
                  ["echoes.mom:66: d63 sync_ping_pong_delay: the instrument's modules need more than its memory "
                   "budget of 1024 MiB (1025 MiB with this one)"])
    # Reverberators and tubes fill their memory as they are made; a page
    # costs tens of microseconds on the build machines, so these two stop at
    # a lowered budget (the ping-pongs' lines show the default one).
    yield refused("1000 reverberators", "rooms.mom", bounded.reverberators(1000),
                  ["rooms.mom:54: r51 reverberator: the instrument's modules need more than its memory budget "
                   "of 64 MiB"], "--memory-budget", "64")
    yield refused("300 tubes of 1000 m", "pipes.mom", bounded.tubes(300),
                  [" tube: the instrument's modules need more than its memory budget of 64 MiB"],
                  "--memory-budget", "64")
    # The 64th ping-pong above passes the default budget: 63 build and play.
    yield ("63 ping-pong delays within the default budget", render_text("echoes.mom", bounded.ping_pongs(63)),
           0, [], ["error"], limits)
    yield refused("ping-pong delays past a raised budget", "echoes.mom", bounded.ping_pongs(70),
                  ["memory budget of 1100 MiB"], "--memory-budget", "1100")
    yield ("ping-pong delays within a raised budget", render_text("echoes.mom", bounded.ping_pongs(70),
           "--memory-budget", "1200"), 0, [], ["error"], limits)
    for modes in (257, 2147483647, -1, 0):
        yield refused("a beam of %d modes" % modes, "one.mom", bounded.beam(modes),
                      ["one.mom:3: b beam: %d modes: at %s" % (modes, "most 256" if modes > 0 else "least 1")])
    yield refused("a membrane of a million modes", "one.mom", bounded.membrane(1000000),
                  ["one.mom:3: m membrane: 1000000 modes: at most 256"])
    for radius, length, reason in ((0.01, 0.0, "length 0 m: must be above 0 and below"),
                                   (0.01, -1.0, "length -1 m: must be above 0 and below"),
                                   (0.01, 1e5, "length 100000 m: must be above 0 and below"),
                                   (0.0, 1.0, "radius 0 m: must be between 1e-12 and 1e+12 m")):
        yield refused("a tube of radius %r m and length %r m" % (radius, length), "one.mom",
                      bounded.tube(radius, length), ["one.mom:3: t tube: " + reason])

    def state_case(title, instrument, make_state, status, wanted):
        def setup(d):
            out = os.path.join(d, "out.wav")
            state = make_state(d)
            return [RENDER, write(d, "one.mom", instrument), "--state", state, "--seconds", "0.05",
                    "--out", out], out
        return (title, setup, status, wanted, ["runtime error"], limits)

    yield state_case("a state text past 16 MiB", bounded.SEQUENCER,
                     lambda d: bounded.oversized_state(os.path.join(d, "big.state")), 1,
                     ["big.state: a state text of 178258", " bytes: at most 16777216 bytes are read"])
    yield state_case("songs and entries beyond the tables", bounded.SEQUENCER,
                     lambda d: write(d, "songs.state", bounded.sequencer_state(2000, 1200)), 0,
                     ["songs.state: s sequencer_cv_s: 1992 songs beyond the 8 this type holds were ignored",
                      "songs.state: s sequencer_cv_s: 1600 song entries beyond the 1000 this type holds were ignored"])
    # A song of a million entries (10 MB of text): read in memory near the
    # text's size (a list of its words took 380 MB), in bounded time.
    song = state_case("a song of a million entries", bounded.SEQUENCER,
                      lambda d: write(d, "song.state", bounded.sequencer_state(1, 1000000)), 0,
                      ["song.state: s sequencer_cv_s: 999000 song entries beyond the 1000 this type holds were ignored"])
    yield song[:5] + ((BOUNDED_SECONDS, MEMORY_MB if SANITIZED else 120),)
    yield state_case("an organ voicing of 260 KiB", bounded.ORGAN,
                     lambda d: write(d, "organ.state", bounded.organ_state(260)), 0, [])


def main():
    failures = 0
    count = 0
    for case in cases():
        name, setup, status, wanted, unwanted = case[:5]
        seconds_limit, mb_limit = case[5] if len(case) > 5 else (SECONDS, MEMORY_MB)
        if SANITIZED:
            seconds_limit = SECONDS
        count += 1
        with tempfile.TemporaryDirectory() as d:
            argv, output = setup(d)
            before = hashes(d)
            code, out, err, seconds, rss_mb = run(argv)
            after = hashes(d)
            text = (out + err).decode("utf-8", "replace")
            problems = []
            if code != status:
                problems.append("exit status %s, expected %d" % (code, status))
            problems += ["missing %r" % w for w in wanted if w not in text]
            problems += ["unexpected %r" % u for u in unwanted if u in text]
            if seconds >= seconds_limit:
                problems.append("took %.1f s" % seconds)
            if rss_mb > mb_limit:
                problems.append("used %d MB" % rss_mb)
            longest = max((len(line) for line in text.splitlines()), default=0)
            if longest > 1024:
                problems.append("a message line of %d characters" % longest)
            changed = sorted(p for p in set(before) | set(after)
                             if before.get(p) != after.get(p) and not (code == 0 and p == output))
            if changed:
                problems.append("changed " + ", ".join(os.path.basename(p) for p in changed))
            if problems:
                failures += 1
                print("FAIL %s: %s\n%s" % (name, "; ".join(problems), text[-3000:]))
            else:
                print("ok   %s (%.1f s)" % (name, seconds))
    print("%d passed, %d failed" % (count - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
