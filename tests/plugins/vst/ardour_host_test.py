#!/usr/bin/env python3
"""Our Synth in a real host: Debian's Ardour 7, headless, on its dummy backend.

The Synth's shared object alone in a folder S, its resources (a library whose
default instrument is a sine) beside it; Ardour's scanner indexes it; then an
ardour7-lua session: a MIDI track with our plug-in feeding an armed audio
track "Rec", rolling, note 69 on for a second (immediate events: Ardour 7's
Lua makes no MIDI region), stopped, saved. Checks:
- the take's WAV: RMS above 0.01 (sox) and 440 +- 2 Hz (numpy);
- the session's <lxvst><chunk> is base64 of "KYTZ", a zlib stream of state
  XML and its NUL (xmllint takes it);
- a new process loads the session and saves it again: the same state.

usage: ardour_host_test.py BIN-DIR SOURCE-DIR
"""
import base64
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

import numpy as np

BIN, SOURCE = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_libraries import home_env, peak_hz, sine_library  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from script_checks import check, finish  # noqa: E402

SYNTH = "Corvane 4 VST Synth.so"

RECORD = """
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session("SESSION", "sess", 48000)
assert(s, "no session")
local midi, audio = ARDOUR.DataType("midi"), ARDOUR.DataType("audio")
local t = s:new_midi_track(ARDOUR.ChanCount(midi, 1), ARDOUR.ChanCount(audio, 2), false, ARDOUR.PluginInfo(),
                           nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
                           true, false):front()
local p = ARDOUR.LuaAPI.new_plugin(s, "Corvane 4.1 Synth", ARDOUR.PluginType.LXVST, "")
assert(not p:isnil(), "Ardour did not make our plug-in")
assert(t:add_processor_by_index(p, 0, nil, true), "the plug-in was not added")
local rec = s:new_audio_track(2, 2, nil, 1, "Rec", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
                              true, false):front()
-- Ardour 7's own threads race on a port's connection set (the engine applies a
-- queued change while the auto-connect thread walks it for latency): each
-- change is let settle before the next.
local function settle() ARDOUR.LuaAPI.usleep(200000) end
settle()
t:output():disconnect_all(nil)
rec:input():disconnect_all(nil)
settle()
for i = 0, 1 do
  assert(t:output():connect(t:output():audio(i), rec:input():audio(i):name(), nil) == 0, "connect")
  settle()
end
rec:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
s:maybe_enable_record(false)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
local mt = t:to_track():to_midi_track()
local function send(bytes)
  local parser = ARDOUR.RawMidiParser()
  for _, b in ipairs(bytes) do
    if parser:process_byte(b) then
      return mt:write_immediate_event(Evoral.EventType.MIDI_EVENT, parser:buffer_size(), parser:midi_buffer())
    end
  end
  return false
end
assert(send({0x90, 69, 100}), "note on")
ARDOUR.LuaAPI.usleep(1000000)
assert(send({0x80, 69, 0}), "note off")
ARDOUR.LuaAPI.usleep(500000)
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
s:save_state("", false, false, false, false, false)
close_session()
print("recorded")
"""

RELOAD = """
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session("SESSION", "sess")
assert(s, "the session did not load")
s:save_state("", false, false, false, false, false)
close_session()
print("reloaded")
"""


def lua(work, env, script, session):
    path = os.path.join(work, "script.lua")
    with open(path, "w") as f:
        f.write(script.replace("SESSION", session))
    return subprocess.run(["ardour7-lua", path], env=env, capture_output=True, text=True, timeout=180)


def state(session_file):
    """The unpacked state text of our plug-in's chunk in a session file."""
    text = open(session_file).read()
    found = re.search(r"<lxvst\b.*?<chunk[^>]*>([^<]*)</chunk>", text, re.S)
    if not check(found is not None, f"no <lxvst><chunk> in {session_file}"):
        return b""
    raw = base64.b64decode(found.group(1).strip())
    check(raw[:5] == b"KYTZ " and raw[5:16].rstrip(b" ").isdigit(), f"chunk header {raw[:16]!r}")
    return zlib.decompress(raw[16:])


def main():
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "S")
        os.makedirs(folder)
        plugin = os.path.join(folder, SYNTH)
        shutil.copy(os.path.join(BIN, SYNTH), plugin)
        shutil.copytree(sine_library(os.path.join(work, "lib"), SOURCE, os.path.join(BIN, "corv-libtool")),
                        os.path.join(folder, "resources"))
        env = home_env(os.environ, work, "home")
        env.pop("DISPLAY", None)
        # Ardour trusts a scan only when it is newer than the file.
        stamp = os.stat(plugin)
        os.utime(plugin, (stamp.st_atime, stamp.st_mtime - 60))
        scan = subprocess.run(["/usr/lib/ardour7/ardour-vst-scanner", "-f", plugin],
                              env=dict(env, LD_LIBRARY_PATH="/usr/lib/ardour7"), capture_output=True, text=True,
                              timeout=60)
        check(scan.returncode == 0, f"the scanner: {scan.returncode}: {scan.stderr}")
        env["LXVST_PATH"] = folder
        session = os.path.join(work, "sess")
        done = lua(work, env, RECORD, session)
        if check(done.returncode == 0 and "recorded" in done.stdout, f"recording: {done.stdout}{done.stderr}"):
            takes = sorted(glob.glob(os.path.join(session, "interchange", "*", "audiofiles", "*.wav")))
            check(len(takes) == 2, f"takes {takes}")
            for take in takes[:1]:
                raw = subprocess.run(["sox", take, "-t", "f32", "-"], capture_output=True, check=True).stdout
                samples = np.frombuffer(raw, dtype="<f4").astype(np.float64)
                rms = float(np.sqrt(np.mean(samples ** 2)))
                check(rms > 0.01, f"{take}: RMS {rms}")
                sounding = np.nonzero(np.abs(samples) > 1e-3)[0]
                if check(len(sounding) > 9600, f"{take}: {len(sounding)} sounding samples"):
                    peak = peak_hz(samples[sounding[0] + 2400:sounding[-1] - 2400], 48000)
                    check(abs(peak - 440.0) <= 2.0, f"{take}: note 69 at {peak:.2f} Hz")
            first = state(os.path.join(session, "sess.ardour"))
            check(first.endswith(b"\0") and b"<plx-state" in first, "the chunk's text")
            xml = os.path.join(work, "state.xml")
            with open(xml, "wb") as f:
                f.write(first[:-1])
            lint = subprocess.run(["xmllint", "--noout", xml], capture_output=True, text=True)
            check(lint.returncode == 0, f"xmllint: {lint.stderr}")
            done = lua(work, env, RELOAD, session)
            check(done.returncode == 0 and "reloaded" in done.stdout, f"reloading: {done.stdout}{done.stderr}")
            check(state(os.path.join(session, "sess.ardour")) == first, "the state saved again differs")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
