"""Reads a 16-bit stereo WAV or AIFF file with Python's own readers and checks
it against the signal the sound-file tests record:
    x = ((frame * 37 + channel * 1000) % 2049 - 1024) / 1024   (exact in float32)
    sample = trunc(float32(x * 32767))
Arguments: pairs of path and kind (wav or aiff). Prints one line per file:
"ok <frames>", "skip <reason>" or what differs."""
import struct
import sys
import warnings


def expected(frame, channel):
    x = ((frame * 37 + channel * 1000) % 2049 - 1024) / 1024
    product = struct.unpack("f", struct.pack("f", x * 32767))[0]  # the double product is exact; round once
    return int(product)


def main(path, kind):
    if kind == "wav":
        import wave as reader
        order = "<"
    else:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            try:
                import aifc as reader
            except ImportError:
                print("skip aifc module missing")
                return
        order = ">"
    with reader.open(path, "rb") as f:
        params = (f.getnchannels(), f.getsampwidth(), f.getframerate(), f.getnframes())
        if params[:3] != (2, 2, 44100):
            print("params", params)
            return
        frames = f.getnframes()
        data = f.readframes(frames)
    values = struct.unpack(order + "%dh" % (2 * frames), data)
    for i, v in enumerate(values):
        want = expected(i // 2, i % 2)
        if v != want:
            print("sample %d is %d, expected %d" % (i, v, want))
            return
    print("ok %d" % frames)


for at in range(1, len(sys.argv) - 1, 2):
    main(sys.argv[at], sys.argv[at + 1])
