#!/usr/bin/env python3
"""corvbridge end to end, through a client of the bridge protocol written here
apart from the server (Python's socket and struct only), on loopback TCP.

The server's audio loop runs on the real-time thread of the default output
device: a JACK server of our own on the dummy driver provides it.

- a whole session with amsynth: greeting, prepare, an empty block, 2 s of
  512-frame blocks with a note and a transport (every reply header checked,
  the audio kept as a WAV and measured with sox and numpy), the chunk got,
  set and got again, quit on both connections and the final quit header;
- MVerb processing an input block: finite and changed;
- the fixture plug-in's log: the host callback, the time record, events;
- the negative cases: argument counts, missing plug-in, ports, unknown codes,
  dropped transport, quit or close of one connection, a client that goes
  away mid-reply, a block over the server's limit.

With --editor (run under a virtual X server) the editor window instead: one
effEditOpen for two shows, the window found by xdotool, its close box, hide.

With --preload, steady equal blocks are shown to allocate nothing on the
server's audio loop, counted inside the server by an LD_PRELOAD library.

With --ours, our own VST builds instead (tests/plugins/vst/fixture_libraries.py):
the Synth over a sine library plays note 69 at 440 Hz, the Effect over a
pass-through library gives finite output that follows its input.

usage: bridge_client.py CORVBRIDGE FIXTURE.so [--preload COUNTER.so]
       bridge_client.py CORVBRIDGE FIXTURE.so --editor X11-HELPER SCREENSHOT-DIR
       bridge_client.py CORVBRIDGE FIXTURE.so --ours BIN-DIR SOURCE-DIR
"""
import array
import math
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import wave
import zlib

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from script_checks import check, failures, finish  # noqa: E402
from window_manager import start_openbox  # noqa: E402

BRIDGE = sys.argv[1]
FIXTURE = sys.argv[2]
EDITOR = "--editor" in sys.argv[3:]
PRELOAD = sys.argv[sys.argv.index("--preload") + 1] if "--preload" in sys.argv[3:] else None
OURS = sys.argv[sys.argv.index("--ours") + 1:sys.argv.index("--ours") + 3] if "--ours" in sys.argv[3:] else None
AMSYNTH = "/usr/lib/vst/amsynth_vst.so"
MVERB = "/usr/lib/vst/MVerb-vst.so"
RATE = 48000
BLOCK = 512
QUIT = -2 ** 31
GREETING = b"KYT Bridge v1" + b" " * 7


def header(command, p1=0, p2=0, size=0):
    return struct.pack("<iIII", command, p1, p2, size)


def recv_exactly(sock, count):
    data = bytearray()
    while len(data) < count:
        piece = sock.recv(count - len(data))
        if not piece:
            raise EOFError(f"connection closed after {len(data)} of {count} bytes")
        data += piece
    return bytes(data)


def read_header(sock):
    return struct.unpack("<iIII", recv_exactly(sock, 16))


def nothing_arrives(sock, seconds):
    sock.settimeout(seconds)
    try:
        return sock.recv(1) == b""   # closed counts as nothing
    except socket.timeout:
        return True
    finally:
        sock.settimeout(20)


class Session:
    """A listening client, the server it started, and its two connections."""

    def __init__(self, work, env, plugin, port_text=None, port=0):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(4)
        self.listener.settimeout(20)
        self.port = self.listener.getsockname()[1]
        self.log = open(os.path.join(work, "corvbridge.log"), "ab")
        self.process = subprocess.Popen([BRIDGE, plugin, port_text or str(self.port)], env=env,
                                        stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL)
        self.control, _ = self.listener.accept()
        self.audio, _ = self.listener.accept()
        for sock in (self.control, self.audio):
            sock.settimeout(20)
        self.greeting = recv_exactly(self.control, 20)

    def prepare(self, rate=RATE):
        self.audio.sendall(header(1, rate))
        return recv_exactly(self.audio, 16)

    def process_block(self, frames, events=(), transport=None, inputs=None, command=None, raw_transport=None):
        command = command or (4 if inputs is not None else 3)
        body = b"".join(struct.pack("<I3B5x", *e) for e in events)
        tbytes = raw_transport if raw_transport is not None else (
            struct.pack("<ddd", *transport) if transport else b"")
        body += tbytes
        if inputs is not None:
            body += np.asarray(inputs, dtype="<f4").tobytes()
        self.audio.sendall(header(command, frames, len(events), len(tbytes)) + body)
        reply = read_header(self.audio)
        check(reply == (command, frames, 0, 0), f"process reply header {reply}")
        samples = np.frombuffer(recv_exactly(self.audio, 8 * frames), dtype="<f4")
        return samples[:frames], samples[frames:]

    def get_chunk(self):
        self.control.sendall(header(1001))
        reply = read_header(self.control)
        check(reply[:3] == (1001, 0, 0), f"get chunk reply {reply}")
        return recv_exactly(self.control, reply[3])

    def set_chunk(self, data):
        self.control.sendall(header(1000, 0, 0, len(data)) + data)

    def finish(self):
        """Quit on audio, then on control: the last header, then exit 0."""
        self.audio.sendall(header(QUIT))
        self.control.sendall(header(QUIT))
        last = recv_exactly(self.control, 16)
        check(last == header(QUIT), f"the server's last message: {last!r}")
        check(self.control.recv(1) == b"", "the control connection stays open after the quit header")
        return self.wait()

    def wait(self, seconds=20):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return "killed"
        finally:
            self.close()

    def close(self):
        for sock in (self.control, self.audio, self.listener):
            sock.close()
        self.log.close()


def write_wav(path, left, right):
    frames = np.empty(len(left) * 2, dtype="<i2")
    frames[0::2] = np.clip(np.round(left * 32767), -32768, 32767)
    frames[1::2] = np.clip(np.round(right * 32767), -32768, 32767)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames.tobytes())


def sox_rms(path):
    done = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True)
    for line in done.stderr.splitlines():
        if line.startswith("RMS     amplitude:"):
            return float(line.split(":")[1])
    return 0.0


def amsynth_session(work, env):
    s = Session(work, env, AMSYNTH)
    check(s.greeting == GREETING, f"greeting {s.greeting!r}")
    check(s.prepare() == bytes(16), "prepare is answered with 16 zero bytes")
    s.audio.sendall(header(3))
    check(read_header(s.audio) == (3, 0, 0, 0), "an empty block is answered with its header alone")

    blocks = 2 * RATE // BLOCK
    off_block = blocks * 3 // 4
    left, right = [], []
    for n in range(blocks):
        events = [(0, 0x90, 69, 100)] if n == 0 else [(10, 0x80, 69, 0)] if n == off_block else []
        l, r = s.process_block(BLOCK, events, (1.0, 8.0 + n * BLOCK / RATE * 1.5, 90.0))
        left.append(l)
        right.append(r)
    left, right = np.concatenate(left), np.concatenate(right)
    out = os.path.join(work, "amsynth.wav")
    write_wav(out, left, right)
    rms = sox_rms(out)
    check(rms > 0.01, f"amsynth through the bridge: RMS {rms}")
    sounding = left[4800:off_block * BLOCK].astype(np.float64)
    spectrum = np.abs(np.fft.rfft(sounding * np.hanning(len(sounding))))
    peak = np.argmax(spectrum) * RATE / len(sounding)
    harmonic = round(peak / 440.0)
    check(harmonic >= 1 and abs(peak - 440.0 * harmonic) < 2.0 * harmonic,
          f"amsynth note 69 through the bridge: strongest partial at {peak:.1f} Hz")

    chunk = s.get_chunk()
    check(chunk.startswith(b"amSynth"), f"amsynth's chunk: {chunk[:20]!r}")
    changed = chunk.replace(b"<name> ", b"<name> Bridged").replace(b"osc1_waveform 2", b"osc1_waveform 1")
    s.set_chunk(changed)
    check(s.get_chunk() == changed, "amsynth's chunk set through the bridge comes back as set")
    check(s.finish() == 0, "the server's exit status after quit")


def mverb_with_input(work, env):
    s = Session(work, env, MVERB)
    s.prepare()
    t = np.arange(BLOCK * 40) / RATE
    source = (0.5 * np.sin(2 * np.pi * 440.0 * t)).astype(np.float32)
    wet = []
    for n in range(40):
        block = source[n * BLOCK:(n + 1) * BLOCK]
        l, r = s.process_block(BLOCK, inputs=np.concatenate([block, block]))
        wet.append(l)
    wet = np.concatenate(wet)
    check(np.all(np.isfinite(wet)), "MVerb through the bridge: non-finite samples")
    check(np.max(np.abs(wet - source)) > 0.01 and np.sqrt(np.mean(wet ** 2)) > 0.01,
          "MVerb through the bridge left its input unchanged or silent")
    check(s.finish() == 0, "MVerb session's exit status")


def our_sessions(work, env):
    bin_dir, source = OURS
    sys.path.insert(0, os.path.join(source, "tests", "plugins", "vst"))
    from fixture_libraries import home_env, peak_hz, sine_library, through_library
    libtool = os.path.join(bin_dir, "corv-libtool")

    synth_env = home_env(env, work, "sine-home", sine_library(os.path.join(work, "ours"), source, libtool))
    s = Session(work, synth_env, os.path.join(bin_dir, "Corvane 4 VST Synth.so"))
    check(s.prepare() == bytes(16), "our Synth: prepare")
    blocks = 2 * RATE // BLOCK
    off_block = blocks * 3 // 4
    left = []
    for n in range(blocks):
        events = [(0, 0x90, 69, 100)] if n == 0 else [(10, 0x80, 69, 0)] if n == off_block else []
        l, _ = s.process_block(BLOCK, events, (1.0, 8.0 + n * BLOCK / RATE * 1.5, 90.0))
        left.append(l)
    left = np.concatenate(left).astype(np.float64)
    sounding = left[4800:off_block * BLOCK]
    check(np.sqrt(np.mean(sounding ** 2)) > 0.01, "our Synth through the bridge is silent")
    peak = peak_hz(sounding, RATE)
    check(abs(peak - 440.0) <= 2.0, f"our Synth through the bridge: note 69 at {peak:.2f} Hz")
    # The state: our blob ("KYTZ", its size in 11 digits, then zlib), set
    # back through the bridge and got again: the same unpacked state text.
    chunk = s.get_chunk()
    check(chunk[:5] == b"KYTZ " and chunk[5:16].strip().isdigit(), f"our Synth's chunk: {chunk[:16]!r}")
    text = zlib.decompress(chunk[16:])
    check(len(text) == int(chunk[5:16]) and text.endswith(b"\0") and b"<plx-state" in text,
          "our Synth's chunk: its size, final NUL or state text")
    s.set_chunk(chunk)
    again = s.get_chunk()
    check(again[:4] == b"KYTZ" and zlib.decompress(again[16:]) == text,
          "our Synth's chunk set through the bridge comes back with another state")
    # A hostile chunk: a 16 MiB comment packs into some 16 KB. Set, then the
    # next answer (the chunk got) comes within the bound of its read.
    hostile = b"<plx-state version=\"2\"><!--" + b"x" * (16 << 20) + b"--></plx-state>\0"
    packed = zlib.compress(hostile)
    started = time.monotonic()
    s.set_chunk(b"KYTZ " + str(len(hostile)).encode().ljust(11) + packed)
    s.get_chunk()
    took = time.monotonic() - started
    check(took < 1.0, f"a hostile chunk of {len(packed)} bytes held the bridge {took:.2f} s")
    s.set_chunk(chunk)
    check(s.finish() == 0, "our Synth session's exit status")

    effect_env = home_env(env, work, "through-home", through_library(os.path.join(work, "ours"), source, libtool))
    s = Session(work, effect_env, os.path.join(bin_dir, "Corvane 4 VST Effect.so"))
    s.prepare()
    t = np.arange(BLOCK * 40) / RATE
    source_wave = (0.5 * np.sin(2 * np.pi * 440.0 * t)).astype(np.float32)
    wet = []
    for n in range(40):
        block = source_wave[n * BLOCK:(n + 1) * BLOCK]
        l, _ = s.process_block(BLOCK, inputs=np.concatenate([block, block]))
        wet.append(l)
    wet = np.concatenate(wet).astype(np.float64)
    check(np.all(np.isfinite(wet)), "our Effect through the bridge: non-finite samples")
    later = wet[BLOCK * 8:]
    check(np.max(np.abs(wet - source_wave)) > 0.01 and np.sqrt(np.mean(later ** 2)) > 0.02,
          "our Effect through the bridge left its input unchanged or silent")
    check(abs(peak_hz(later, RATE) - 440.0) <= 2.0, "our Effect through the bridge: the input's tone is gone")
    check(s.finish() == 0, "our Effect session's exit status")


def fixture_session(work, env):
    """The fixture plug-in's log of one session through a port given modulo
    65536: host callback, time records, events, input block; code 5 and a
    16-byte transport skipped on audio; growth; quit on audio alone, after
    which control still answers; code 5 on control ends the server."""
    log = os.path.join(work, "fixture.log")
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    free = probe.getsockname()[1]
    probe.close()
    s = Session(work, dict(env, CORV_FIXTURE_LOG=log), FIXTURE, port_text=str(free + 65536), port=free)
    check(s.greeting == GREETING, f"port {free + 65536} reached {free}: greeting {s.greeting!r}")
    s.prepare(44100)
    s.process_block(64, [(5, 0x90, 60, 80), (64, 0x80, 60, 0)], (1.0, 8.0, 90.0))
    s.process_block(64)
    s.audio.sendall(header(5, 1, 2, 3))
    s.process_block(16, raw_transport=b"\x01" * 16)
    l, r = s.process_block(32, inputs=np.arange(64, dtype=np.float32) / 64)
    check(list(l) == list(np.arange(32) / 64) and list(r) == list(np.arange(32, 64) / 64),
          "the input block's halves reach the plug-in as left and right")
    s.process_block(512, [(i % 512, 0x90, 60, 1) for i in range(2000)])
    l, r = s.process_block(4096, inputs=np.full(8192, 0.5, dtype=np.float32))
    check(np.all(l == 0.5) and np.all(r == 0.5), "a 4096-frame block after 512")
    l, r = s.process_block(512)
    check(np.all(l == 0) and np.all(r == 0), "a 512-frame block after 4096")

    s.audio.sendall(header(QUIT))
    check(nothing_arrives(s.audio, 0.2), "no answer after the audio quit")
    check(s.get_chunk() == b"fixture", "get chunk after the audio service ended")
    s.control.sendall(header(2000))   # show editor: no display, nothing happens
    check(s.get_chunk() == b"fixture", "control after show editor")
    s.control.sendall(header(5))
    check(recv_exactly(s.control, 16) == header(QUIT), "quit header after code 5 on control")
    check(s.wait() == 0, "exit after code 5 on control")

    with open(log) as f:
        lines = f.read().splitlines()
    check(lines[0] == "main version 2400 product 1 KYT Corvane Bridge|x time-before-open 0",
          f"host callback answers at entry: {lines[0]!r}")
    times = [line.split() for line in lines if line.startswith("time ")]
    check(len(times) == 7 and len({t[1] for t in times}) == 1, f"one time record for every call: {times}")
    check([t[2:] for t in times[:4]] == [["1538", "8", "90", "64"], ["1536", "8", "90", "64"],
                                         ["1536", "8", "90", "16"], ["1536", "8", "90", "32"]],
          f"time records: {times}")
    events = [line for line in lines if line.startswith("event ")]
    check(events[:2] == ["event 5 144 60 80 type 1 size 32 offvel 64 flags 0", "event 63 128 60 0 type 1 size 32 offvel 64 flags 0"]
          and len(events) == 2002, f"events: {events[:3]}, {len(events)}")
    ops = [line for line in lines if line.startswith("op ")]
    check(ops[:4] == ["op 0 0 0 0", "op 10 0 0 44100", "op 12 0 1 0", "op 25 0 0 0"] and
          ops[-2:] == ["op 12 0 0 0", "op 1 0 0 0"] and not any(op.startswith("op 14 ") for op in ops),
          f"opcodes: {ops}")


def exits_without_connecting(work, env, args, what):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(2)
    done = subprocess.run([BRIDGE] + [a.replace("PORT", str(listener.getsockname()[1])) for a in args], env=env,
                          capture_output=True, timeout=20)
    listener.settimeout(0.1)
    try:
        listener.accept()
        connected = True
    except socket.timeout:
        connected = False
    listener.close()
    check(done.returncode == 1 and not connected,
          f"{what}: exit {done.returncode}, connected {connected}, {done.stderr.decode().strip()[-200:]}")


def negative_cases(work, env):
    exits_without_connecting(work, env, [FIXTURE], "one argument")
    exits_without_connecting(work, env, [FIXTURE, "PORT", "extra"], "three arguments")
    exits_without_connecting(work, env, [os.path.join(work, "missing.so"), "PORT"], "a missing plug-in")
    exits_without_connecting(work, env, ["/usr/lib/x86_64-linux-gnu/libz.so.1", "PORT"], "no VST entry")
    done = subprocess.run([BRIDGE, FIXTURE, "abc"], env=env, capture_output=True, timeout=20)
    check(done.returncode == 1, f"port abc: exit {done.returncode}")

    # A block over the limit ends the audio service; control still answers.
    # Then a client gone in the middle of a chunk reply: no death by SIGPIPE.
    s = Session(work, env, FIXTURE)
    s.audio.sendall(header(3, 65537) + bytes(64))
    check(nothing_arrives(s.audio, 0.2), "a block over the limit is not answered")
    check(s.get_chunk() == b"fixture", "control after a block over the limit")
    big = os.urandom(4 << 20)
    s.set_chunk(big)
    s.control.sendall(header(1001))
    s.control.close()
    check(s.wait() == 0, "exit status after the control client vanished mid-reply (not SIGPIPE)")

    # Closing control ends the server once the audio service ends; a client
    # gone in the middle of a process reply is no death by SIGPIPE either.
    s = Session(work, env, FIXTURE)
    s.prepare()
    s.control.close()
    s.process_block(16)   # audio still served
    s.audio.sendall(header(3, 65536))
    s.audio.close()
    check(s.wait() == 0, "exit status after control closed and the audio client vanished mid-reply")

    # No output device to be had: the plug-in is closed and the exit status is 1.
    log = os.path.join(work, "no-device.log")
    no_device = dict(env, JACK_DEFAULT_SERVER="corv_no_such_server", PULSE_SERVER="unix:/nonexistent",
                     CORV_FIXTURE_LOG=log)
    s = Session(work, no_device, FIXTURE)
    check(s.greeting == GREETING, "greeting before the output device is opened")
    check(s.control.recv(16) == b"", "no quit header after the output device failed")
    check(s.wait() == 1, "exit status without an output device")
    with open(log) as f:
        ops = [line for line in f.read().splitlines() if line.startswith("op ")]
    check(ops == ["op 0 0 0 0", "op 1 0 0 0"], f"the plug-in opened and closed without a device: {ops}")

    try:
        s = Session(work, env, FIXTURE, port_text="70000", port=4464)
    except OSError as error:
        print(f"SKIP: 70000 -> 4464: port 4464 is taken here ({error})")
    else:
        check(s.greeting == GREETING, "70000 reached 4464")
        check(s.finish() == 0, "exit after 70000")


def thread_counts(path, process, taken):
    """Asks the server for a snapshot of its per-thread counts (SIGUSR1) and
    returns {tid: (allocations, frees, recvs)} once the file has it."""
    process.send_signal(signal.SIGUSR1)
    deadline = time.time() + 10
    while time.time() < deadline:
        if os.path.exists(path):
            with open(path) as f:
                parts = f.read().split("--\n")
            if len(parts) > taken + 1:
                return {int(f[0]): tuple(map(int, f[1:])) for f in (line.split() for line in
                                                                    parts[taken].splitlines())}
        time.sleep(0.02)
    return {}


def steady_blocks_allocate_nothing(work, env):
    counts = os.path.join(work, "counts.txt")
    s = Session(work, dict(env, LD_PRELOAD=PRELOAD, CORV_ALLOC_COUNT_FILE=counts), FIXTURE)
    s.prepare()
    events = [(0, 0x90, 60, 90), (100, 0x80, 60, 0)]
    block = np.full(2 * BLOCK, 0.25, dtype=np.float32)
    for _ in range(20):
        s.process_block(BLOCK, events, (1.0, 4.0, 120.0), inputs=block)
    before = thread_counts(counts, s.process, 0)
    blocks = 200
    for _ in range(blocks):
        s.process_block(BLOCK, events, (1.0, 4.0, 120.0), inputs=block)
    after = thread_counts(counts, s.process, 1)
    check(s.finish() == 0, "exit status with the counter loaded")
    deltas = {tid: tuple(a - b for a, b in zip(after[tid], before.get(tid, (0, 0, 0)))) for tid in after}
    if not check(deltas, "no counts came from the server"):
        return
    loop = max(deltas, key=lambda tid: deltas[tid][2])
    allocations, frees, recvs = deltas[loop]
    # Four reads a block (header, events, transport, input); a snapshot may
    # come while the loop waits in one.
    check(recvs >= 4 * blocks - 4 and loop != s.process.pid,
          f"the audio loop's thread: {recvs} recv calls for {blocks} blocks")
    # The counter does see that thread: its first buffers were allocated there.
    check(before.get(loop, (0,))[0] > 0, f"no allocation seen on the audio loop's thread at all: {before}")
    check(allocations == 0 and frees == 0,
          f"steady equal blocks allocated {allocations} and freed {frees} times on the audio loop")


def jack_server(work):
    """A JACK server of our own on the dummy driver; its name, or None."""
    name = f"corv_bridge_{os.getpid()}"
    env = dict(os.environ, JACK_DEFAULT_SERVER=name, JACK_NO_AUDIO_RESERVATION="1")
    log = open(os.path.join(work, "jackd.log"), "wb")
    jackd = subprocess.Popen(["jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", str(RATE), "-p", "256"],
                             env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    for _ in range(10):
        if jackd.poll() is not None:
            break
        if subprocess.run(["jack_wait", "-w", "-t", "2"], env=env, capture_output=True).returncode == 0:
            return jackd, env
    jackd.kill()
    jackd.wait()
    return None, env


def main():
    work = tempfile.mkdtemp(prefix="bridge-")
    jackd = None
    try:
        jackd, env = jack_server(work)
        if not check(jackd is not None, "a JACK server on the dummy driver could not be started"):
            return 1
        env = dict(env, HOME=work, XDG_DATA_HOME=os.path.join(work, "data"), XDG_CONFIG_HOME=os.path.join(work, "cfg"))
        if EDITOR:
            editor_cases(work, env)
        elif OURS:
            env.pop("DISPLAY", None)
            our_sessions(work, env)
        else:
            env.pop("DISPLAY", None)
            amsynth_session(work, env)
            mverb_with_input(work, env)
            fixture_session(work, env)
            negative_cases(work, env)
            if PRELOAD:
                steady_blocks_allocate_nothing(work, env)
    finally:
        if jackd:
            jackd.terminate()
            try:
                jackd.wait(10)
            except subprocess.TimeoutExpired:
                jackd.kill()
        # A session that broke off (a reset or a timeout raised here) shows
        # the bridge's own account as a failed check does.
        if failures or sys.exc_info()[0] is not None:
            log = os.path.join(work, "corvbridge.log")
            if os.path.exists(log):
                print(open(log, errors="replace").read()[-3000:])
        shutil.rmtree(work, ignore_errors=True)
    return finish()


def visible_window(title, seconds=10):
    """The id of the visible window titled exactly title, or None."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                              capture_output=True, text=True)
        ids = done.stdout.split()
        if ids:
            return int(ids[0])
        time.sleep(0.05)
    return None


def map_state(window):
    done = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True)
    fields = dict(line.strip().split(": ", 1) for line in done.stdout.splitlines() if ": " in line)
    return fields


def until(condition, seconds=5):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def editor_cases(work, env):
    """Under a virtual X server with a window manager: one effEditOpen for two
    shows into our window, found by xdotool; the close box only hides it;
    hide closes the editor; hide before any show sends nothing. Then the
    editors of our Synth, Nekobi and MVerb shown in it, each screenshot kept."""
    helper, shots = sys.argv[sys.argv.index("--editor") + 1], sys.argv[sys.argv.index("--editor") + 2]
    os.makedirs(shots, exist_ok=True)
    wm = start_openbox()
    try:
        log = os.path.join(work, "fixture.log")
        s = Session(work, dict(env, CORV_FIXTURE_LOG=log), FIXTURE)
        s.control.sendall(header(2001))   # hide before any show
        check(s.get_chunk() == b"fixture", "control after an early hide")
        s.control.sendall(header(2000) + header(2000))
        window = visible_window("Corvane Bridge")
        if check(window is not None, "the editor window was not found"):
            check(s.get_chunk() == b"fixture", "control after two shows")
            info = map_state(window)
            check(info.get("Width") == "300" and info.get("Height") == "200", f"window size {info}")
            x, y = int(info.get("Absolute upper-left X", -1)), int(info.get("Absolute upper-left Y", -1))
            check(abs(x + 150 - 640) < 40 and abs(y + 100 - 400) < 60, f"window not centred: {x}, {y}")
            subprocess.run(["import", "-window", "root", os.path.join(shots, "fixture.png")], check=False)
            subprocess.run([helper, "close", str(window)], check=False)
            check(until(lambda: map_state(window).get("Map State") == "IsUnMapped"), "the close box did not hide")
            s.control.sendall(header(2000))
            check(visible_window("Corvane Bridge") == window, "show after the close box")
            check(s.get_chunk() == b"fixture", "control after the show")
            with open(log) as f:
                lines = f.read().splitlines()
            opens = [line for line in lines if line.startswith("op 14 ")]
            check(opens == [f"op 14 0 {window} 0"], f"effEditOpen into our window, once: {opens}")
            check(not any(line.startswith("op 15 ") for line in lines), "effEditClose before any hide")
            check(until(lambda: sum(1 for line in open(log) if line.startswith("op 19 ")) >= 3),
                  "effEditIdle while the editor is open")
            s.control.sendall(header(2001))
            check(until(lambda: map_state(window).get("Map State") == "IsUnMapped"), "hide left the window up")
            check(s.get_chunk() == b"fixture", "control after hide")
            with open(log) as f:
                closes = [line for line in f.read().splitlines() if line.startswith("op 15 ")]
            check(closes == ["op 15 0 0 0"], f"effEditClose once: {closes}")
        check(s.finish() == 0, "fixture editor session's exit status")

        ours = os.path.join(os.path.dirname(os.path.abspath(BRIDGE)), "Corvane 4 VST Synth.so")
        for plugin in [ours, "/usr/lib/vst/Nekobi-vst.so", MVERB]:
            s = Session(work, env, plugin)
            s.prepare()
            s.control.sendall(header(2000))
            window = visible_window("Corvane Bridge")
            if check(window is not None, f"{plugin}: the editor window was not found"):
                s.process_block(BLOCK)
                if plugin == ours:
                    # Our main window embedded at the plug-in window size
                    # preference, 75 % of the 1280x800 display by default.
                    info = map_state(window)
                    check(info.get("Width") == "960" and info.get("Height") == "600", f"our editor's size {info}")
                    time.sleep(1.5)   # the library browser and the player are built
                else:
                    time.sleep(0.3)   # a few idle calls: the editor draws
                name = "ours" if plugin == ours else os.path.basename(plugin).split("-")[0]
                subprocess.run(["import", "-window", str(window), os.path.join(shots, name + ".png")], check=False)
                s.control.sendall(header(2001))
                check(until(lambda: map_state(window).get("Map State") == "IsUnMapped"), f"{plugin}: hide")
            check(s.finish() == 0, f"{plugin} editor session's exit status")
    finally:
        wm.terminate()
        wm.wait()


if __name__ == "__main__":
    sys.exit(main())
