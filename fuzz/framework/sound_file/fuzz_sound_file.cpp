// Fuzzes the sound-file reader's header parsers (WAV, AIFF, AIFC) and the
// conversion of the first frames, on a file held in memory.
#include "framework/kyt_sound_file_reader.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

static float left[KytGenericSoundSource::kBlockFrames];
static float right[KytGenericSoundSource::kBlockFrames];
static UInt8 buffer[KytGenericSoundSource::kReadBufferBytes];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    KytSoundFileFormat f;
    if (!KytGenericSoundSource::ParseHeader(in, &f))
        return 0;
    // What the parser accepts is what the streaming thread relies on.
    if (f.channels < 1 || f.channels > 2 || f.bytes_per_sample < 1 || f.bytes_per_sample > 4 ||
        (f.float_samples && f.bytes_per_sample != 4) || f.frame_count == 0 || f.data_start < 12)
        abort();
    // Read the first frames and, like a seek, the frames near the end.
    for (UInt64 frame : {UInt64(0), UInt64(f.frame_count - 1)}) {
        in.clear();
        in.seekg(std::streamoff(f.data_start + SInt64(frame) * f.channels * f.bytes_per_sample));
        const UInt32 n = UInt32(std::min<UInt64>(f.frame_count - frame, KytGenericSoundSource::kBlockFrames));
        const UInt32 got = KytGenericSoundSource::ReadFrames(in, f, n, buffer, left, right);
        if (got > n)
            abort();
        for (UInt32 i = got; i < n; ++i)
            if (left[i] != 0.0f || right[i] != 0.0f)
                abort();
    }
    return 0;
}
