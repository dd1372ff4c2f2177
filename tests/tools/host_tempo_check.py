#!/usr/bin/env python3
"""A host's tempo through corv-render, as a new user would try it.

An instrument plays one short note into a sync_ping_pong_delay whose clock
inlet is a master_sync_input, with the delay's sync on and its dry level 0,
so what is heard first is the first echo. A second instrument plays the note
dry into a plain `delay` with sync_on_off 1, and a third sends the note
straight to the master chain, whose own delay is switched to sync through
--bus-state.

  --dry (no master chain, no transport): the synced ping-pong delay hears no
        clock, so without a tempo, at 60 and at 180 BPM the WAVs are byte for
        byte the same; the plain delay follows the host's sync port anyway.
  by default (the master chain): the transport follows --host-tempo, so the
        first echo comes a fixed number of beats after the note at every
        tempo, and the master delay likewise. The synced delays take
        sync_division_beats()[7] = 4 times the length of 60 clock periods, and
        the transport's clock has 240 periods a beat: one beat, 1 s at 60 BPM
        and 1/3 s at 180.

  host_tempo_check.py BIN_DIR

Exit 0 with a line per render, 1 with what differs.
"""
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100
NOTE_START = 0.5
DIVISION = 4.0                 # division 7 of the 25 sync divisions
PERIODS_MEASURED = 60          # clock periods a synced delay measures for one division unit
PERIODS_PER_BEAT = 240         # the transport's clock
BEATS = DIVISION * PERIODS_MEASURED / PERIODS_PER_BEAT

def instrument(name, modules, wires):
    """A keyboard playing a vco through a vca (amp), then the given modules and
    wires, into the stereo output `speaker`."""
    return ("module main(0 in, 0 out)(%s)\n{\n"
            "    keyboard          kb(1)(44100, 1, 1.0, 0);\n"
            "    vco               osc(1)(44100, 1024);\n"
            "    vca               amp(1)(44100, 1024);\n"
            "%s"
            "    stereo_audio_out  speaker(1)(44100, 1024);\n"
            "    wire(kb, 2, osc, 1);\n"
            "    wire(osc, 1, amp, 1);\n"
            "    wire(kb, 1, amp, 2);\n"
            "%s}\n") % (name, "".join("    %s\n" % m for m in modules), "".join("    %s\n" % w for w in wires))


ECHO = instrument("echo", ["master_sync_input  clock(1)(44100, 1024);",
                           "sync_ping_pong_delay  echo(1)(44100, 1024);"],
                  ["wire(clock, 1, echo, 1);", "wire(amp, 1, echo, 2);", "wire(amp, 1, echo, 3);",
                   "wire(echo, 1, speaker, 1);", "wire(echo, 2, speaker, 2);"])
ECHO_STATE = """patch root
{
  sync_ping_pong_delay echo
  {
    sync 1
    dry 0
  }
}
"""
PLAIN = instrument("plain", ["delay  d(1)(44100, 1024, 1, 0.3);"],
                   ["wire(amp, 1, d, 1);", "wire(d, 1, speaker, 1);", "wire(d, 1, speaker, 2);"])
PLAIN_STATE = """patch root
{
  delay d
  {
    on 1
    sync_on_off 1
  }
}
"""
DIRECT = instrument("direct", [], ["wire(amp, 1, speaker, 1);", "wire(amp, 1, speaker, 2);"])
NOTES = "%.1f 69 100 0.1\n" % NOTE_START


def samples(path):
    with wave.open(path, "rb") as w:
        data = w.readframes(w.getnframes())
    values = struct.unpack("<%dh" % (len(data) // 2), data)
    return [max(abs(values[i]), abs(values[i + 1])) / 32768.0 for i in range(0, len(values), 2)]


def onsets(path, threshold=0.05):
    """Start times (s) of the sounds in the file: a sample above threshold after
    at least 50 ms below it."""
    found, quiet = [], RATE
    for i, x in enumerate(samples(path)):
        if x > threshold:
            if quiet >= RATE // 20:
                found.append(i / RATE)
            quiet = 0
        else:
            quiet += 1
    return found


def main():
    bindir = os.path.abspath(sys.argv[1])
    render = os.path.join(bindir, "corv-render")
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        def write(name, text):
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write(text)
            return path

        notes = write("notes.txt", NOTES)

        def run(mom, name, *options):
            out = os.path.join(folder, name)
            args = [render, mom, "--notes", notes, "--seconds", "6"] + list(options) + ["--out", out]
            done = subprocess.run(args, capture_output=True, text=True)
            if done.returncode != 0:
                raise SystemExit("%s\nexit %d: %s" % (" ".join(args), done.returncode, done.stderr))
            with open(out, "rb") as f:
                return out, f.read()

        echo, echo_state = write("echo.mom", ECHO), write("echo-state.txt", ECHO_STATE)
        dry = [run(echo, "dry-%s.wav" % t, "--dry", "--state", echo_state, *(["--host-tempo", t] if t else []))[1]
               for t in ("", "60", "180")]
        print("--dry, synced ping-pong delay: %s" % ("one WAV for every tempo" if len(set(dry)) == 1 else "differs"))
        if len(set(dry)) != 1:
            failures.append("--dry renders of the synced ping-pong delay differ between tempos")

        plain, plain_state = write("plain.mom", PLAIN), write("plain-state.txt", PLAIN_STATE)
        slow = run(plain, "plain-60.wav", "--dry", "--state", plain_state, "--host-tempo", "60")[1]
        fast = run(plain, "plain-180.wav", "--dry", "--state", plain_state, "--host-tempo", "180")[1]
        print("--dry, plain delay with sync_on_off 1: %s" % ("follows the tempo" if slow != fast else "does not"))
        if slow == fast:
            failures.append("the plain delay does not follow the host tempo")

        # The master chain's own delay, switched to sync and made wet only.
        direct = write("direct.mom", DIRECT)
        run(direct, "state.wav", "--seconds", "0.1", "--write-bus-state", os.path.join(folder, "bus.txt"))
        with open(os.path.join(folder, "bus.txt")) as f:
            bus = f.read()
        block = bus.index("Delay version")
        synced = bus[:block] + bus[block:].replace("sync         0", "sync         1", 1).replace(
            "dry          1", "dry          0", 1)
        bus_state = write("bus-synced.txt", synced)

        renders = {}
        for tempo in (60, 180):
            beat = 60.0 / tempo
            expected = NOTE_START + BEATS * beat
            for label, mom, options in (("synced ping-pong delay", echo, ["--state", echo_state]),
                                        ("master delay", direct, ["--bus-state", bus_state])):
                out, data = run(mom, "%s-%d.wav" % (label.split()[0], tempo), "--host-tempo", str(tempo), *options)
                renders.setdefault(label, []).append(data)
                heard = onsets(out)
                first = heard[0] if heard else None
                print("master chain at %d BPM, %s: first sound at %s s (expected %.3f)" %
                      (tempo, label, "%.3f" % first if first is not None else "none", expected))
                if first is None or abs(first - expected) > 0.02:
                    failures.append("%s at %d BPM: first echo at %s s, expected %.3f" % (label, tempo, first, expected))
        for label, datas in renders.items():
            if datas[0] == datas[1]:
                failures.append("%s: the 60 and 180 BPM renders are the same" % label)
    if failures:
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
