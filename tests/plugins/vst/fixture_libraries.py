"""Resource folders whose factory library holds one instrument, for our VST
builds in the hosts' tests (vst-test-host, the AAX builds, the bridge):

- "Sine": the factory's Simple Lead with a sine oscillator (note 69 plays
  440 Hz);
- "Through": tests/plugins/vst/fixtures/Through, the host's input at a fixed gain.

Each folder is named by CORVANE_RESOURCES; home_env makes a throw-away home.
peak_hz and tone_shares read what an instrument played.
"""
import os
import subprocess


def _library(work, name, instrument, files, libtool):
    factory = os.path.join(work, name, "factory")
    folder = os.path.join(factory, "instruments", instrument)
    os.makedirs(folder)
    for file_name, text in files.items():
        with open(os.path.join(folder, file_name), "w") as f:
            f.write(text)
    with open(os.path.join(factory, "instruments.txt"), "w") as f:
        f.write(instrument + "\n")
    resources = os.path.join(work, name, "resources")
    os.makedirs(resources)
    done = subprocess.run([libtool, os.path.join(resources, "OriginalDatabase.cvl"), "build-factory", factory],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"corv-libtool build-factory {factory}: {done.stderr}")
    return resources


def sine_library(work, source, libtool):
    lead = os.path.join(source, "resources", "factory", "instruments", "Simple Lead")
    # Its own texts only: not its further presets (a folder).
    files = {name: open(os.path.join(lead, name)).read() for name in os.listdir(lead)
             if os.path.isfile(os.path.join(lead, name))}
    if "wave_type        1" not in files["preset.state"]:
        raise RuntimeError("Simple Lead's oscillator is no longer a pulse")
    files["preset.state"] = files["preset.state"].replace("wave_type        1", "wave_type        0")
    return _library(work, "sine", "Sine", files, libtool)


def through_library(work, source, libtool):
    fixture = os.path.join(source, "tests", "plugins", "vst", "fixtures", "Through")
    files = {name: open(os.path.join(fixture, name)).read() for name in os.listdir(fixture)}
    return _library(work, "through", "Through", files, libtool)


def home_env(base, work, name, resources=None):
    home = os.path.join(work, name)
    os.makedirs(home, exist_ok=True)
    env = dict(base, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
               XDG_CACHE_HOME=home + "/cache", XDG_STATE_HOME=home + "/state")
    env.pop("XDG_RUNTIME_DIR", None)
    if resources:
        env["CORVANE_RESOURCES"] = resources
    return env


def peak_hz(samples, rate):
    """The strongest frequency of samples, refined between its neighbours."""
    import numpy as np
    spectrum = np.abs(np.fft.rfft(samples * np.hanning(len(samples))))
    k = int(np.argmax(spectrum[1:-1])) + 1
    a, b, c = np.log(spectrum[k - 1:k + 2])
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / len(samples)


def tone_shares(frames, rate, tones, width=6.0):
    """Per channel of frames (n x channels): the share of the energy within
    width Hz of the tones (a Hann window), and the RMS."""
    import numpy as np
    spectrum = np.abs(np.fft.rfft(frames * np.hanning(len(frames))[:, None], axis=0)) ** 2
    hz = np.fft.rfftfreq(len(frames), 1.0 / rate)
    near = np.zeros(len(hz), dtype=bool)
    for tone in tones:
        near |= np.abs(hz - tone) < width
    return [(float(spectrum[near, c].sum() / spectrum[:, c].sum()), float(np.sqrt(np.mean(frames[:, c] ** 2))))
            for c in range(frames.shape[1])]
