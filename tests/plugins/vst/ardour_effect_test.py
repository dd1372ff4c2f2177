#!/usr/bin/env python3
"""Our Effect in a real host: Debian's Ardour 7, headless, its dummy backend
playing sines into the capture ports. The Effect's shared object alone in a
folder S, the factory library built from resources/factory beside it, so the
Effect opens the factory's default effect as a user's first insertion does.
An ardour7-lua session: an audio track "Fx" with our plug-in, monitoring its
input, feeding an armed track "Rec"; an armed track "In" records the same two
capture ports as they come. Checks, per channel: the track through our Effect
keeps the input's RMS within 3 dB and its pitch within 1 % (numpy).

usage: ardour_effect_test.py BIN-DIR
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

BIN = sys.argv[1]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_libraries import home_env, peak_hz  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from script_checks import check, finish  # noqa: E402

EFFECT = "Corvane 4 VST Effect.so"

RECORD = """
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend:set_device_name("Sine Wave") == 0, "the dummy backend's sine input")
local s = create_session("SESSION", "sess", 48000)
assert(s, "no session")
local function track(name)
  return s:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
                           true, false):front()
end
-- Ardour 7's own threads race on a port's connection set: the engine applies a
-- queued connection change while the auto-connect thread walks the same set to
-- recompute latency (a crash about one run in five here). Each change is let
-- settle before the next is asked for.
local function settle() ARDOUR.LuaAPI.usleep(200000) end
local fx, input, rec = track("Fx"), track("In"), track("Rec")
settle()
local p = ARDOUR.LuaAPI.new_plugin(s, "Corvane 4.1 Effect", ARDOUR.PluginType.LXVST, "")
assert(not p:isnil(), "Ardour did not make our plug-in")
assert(fx:add_processor_by_index(p, 0, nil, true), "the plug-in was not added")
fx:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
settle()
for _, t in ipairs({fx, input}) do
  t:input():disconnect_all(nil)
  settle()
  for i = 0, 1 do
    assert(t:input():connect(t:input():audio(i), "system:capture_" .. (i + 1), nil) == 0, "capture")
    settle()
  end
end
fx:output():disconnect_all(nil)
rec:input():disconnect_all(nil)
settle()
for i = 0, 1 do
  assert(fx:output():connect(fx:output():audio(i), rec:input():audio(i):name(), nil) == 0, "connect")
  settle()
end
for _, t in ipairs({input, rec}) do t:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup) end
s:maybe_enable_record(false)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(2500000)
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
s:save_state("", false, false, false, false, false)
close_session()
print("recorded")
"""


def take(path):
    """The take's samples from 0.1 s after the first sound to 0.05 s before the last."""
    raw = subprocess.run(["sox", path, "-t", "f32", "-"], capture_output=True, check=True).stdout
    samples = np.frombuffer(raw, dtype="<f4").astype(np.float64)
    sounding = np.nonzero(np.abs(samples) > 1e-3)[0]
    if len(sounding) < 48000:
        return None
    return samples[sounding[0] + 4800:sounding[-1] - 2400]


def main():
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "S")
        os.makedirs(os.path.join(folder, "resources"))
        plugin = os.path.join(folder, EFFECT)
        shutil.copy(os.path.join(BIN, EFFECT), plugin)
        shutil.copy(os.path.join(BIN, "resources", "OriginalDatabase.cvl"), os.path.join(folder, "resources"))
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
        script = os.path.join(work, "record.lua")
        with open(script, "w") as f:
            f.write(RECORD.replace("SESSION", session))
        done = subprocess.run(["ardour7-lua", script], env=env, capture_output=True, text=True, timeout=180)
        if check(done.returncode == 0 and "recorded" in done.stdout, f"recording: {done.stdout}{done.stderr}"):
            files = os.path.join(session, "interchange", "*", "audiofiles")
            for side in ("L", "R"):
                found = {name: glob.glob(os.path.join(files, f"*_{name}-*%{side}.wav")) for name in ("In", "Rec")}
                if not check(all(len(f) == 1 for f in found.values()), f"takes {found}"):
                    continue
                given, passed = take(found["In"][0]), take(found["Rec"][0])
                if not check(given is not None and passed is not None, f"{side}: a take is silent"):
                    continue
                rms_in, rms_out = np.sqrt(np.mean(given ** 2)), np.sqrt(np.mean(passed ** 2))
                check(abs(20 * np.log10(rms_out / rms_in)) <= 3.0,
                      f"{side}: the input's RMS {rms_in:.4f} came out at {rms_out:.4f}")
                hz_in, hz_out = peak_hz(given, 48000), peak_hz(passed, 48000)
                check(abs(hz_out / hz_in - 1) <= 0.01, f"{side}: the input's {hz_in:.2f} Hz came out at {hz_out:.2f} Hz")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
