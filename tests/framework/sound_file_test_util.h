// Helpers of the sound-file tests: a temporary folder, byte access, and
// builders of small WAV and AIFF files.
#pragma once
#include "framework/kyt_sound_file_reader.h"
#include "framework/kyt_thread.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace soundtest {

using Bytes = std::vector<uint8_t>;

using testsupport::TempDir;

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint32_t Le32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
inline uint32_t Be32(const Bytes& b, size_t at) { return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; }
inline int16_t Le16s(const Bytes& b, size_t at) { return int16_t(b[at] | b[at + 1] << 8); }
inline int16_t Be16s(const Bytes& b, size_t at) { return int16_t(b[at] << 8 | b[at + 1]); }

inline void Append(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }
inline void AppendLe(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void AppendBe(Bytes& b, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void AppendChunk(Bytes& b, const char* id, const Bytes& data, bool le, uint32_t size)
{
    Append(b, id);
    le ? AppendLe(b, size, 4) : AppendBe(b, size, 4);
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1)
        b.push_back(0);
}
inline void AppendChunk(Bytes& b, const char* id, const Bytes& data, bool le)
{
    AppendChunk(b, id, data, le, uint32_t(data.size()));
}

// A "fmt " chunk body; with sub != 0 an extensible one whose sub-format code is sub.
inline Bytes WaveFmt(int code, int channels, uint32_t rate, int bits, int sub = 0)
{
    Bytes f;
    AppendLe(f, sub ? 0xFFFE : uint32_t(code), 2);
    AppendLe(f, uint32_t(channels), 2);
    AppendLe(f, rate, 4);
    AppendLe(f, rate * uint32_t(channels * ((bits + 7) / 8)), 4);
    AppendLe(f, uint32_t(channels * ((bits + 7) / 8)), 2);
    AppendLe(f, uint32_t(bits), 2);
    if (sub) {
        AppendLe(f, 22, 2);
        AppendLe(f, uint32_t(bits), 2);
        AppendLe(f, 3, 4);
        AppendLe(f, uint32_t(sub), 2);
        const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        f.insert(f.end(), rest, rest + 14);
    }
    return f;
}

// A RIFF/WAVE file of the given chunks (each already framed).
inline Bytes Riff(const Bytes& chunks, const char* form = "WAVE", const char* id = "RIFF")
{
    Bytes b;
    Append(b, id);
    AppendLe(b, uint32_t(chunks.size() + 4), 4);
    Append(b, form);
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

inline Bytes Wave(int code, int channels, int bits, const Bytes& data, int sub = 0)
{
    Bytes chunks;
    AppendChunk(chunks, "fmt ", WaveFmt(code, channels, 44100, bits, sub), true);
    AppendChunk(chunks, "data", data, true);
    return Riff(chunks);
}

// 44100 Hz as an 80-bit extended number.
inline void AppendRate44100(Bytes& b)
{
    const uint8_t r[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), r, r + 10);
}

inline Bytes AiffComm(int channels, uint32_t frames, int bits, const char* compression = nullptr)
{
    Bytes c;
    AppendBe(c, uint32_t(channels), 2);
    AppendBe(c, frames, 4);
    AppendBe(c, uint32_t(bits), 2);
    AppendRate44100(c);
    if (compression) {
        Append(c, compression);
        c.push_back(0);  // empty compression name (a pascal string and its pad)
        c.push_back(0);
    }
    return c;
}

// An AIFF (compression null) or AIFC file; frames counted from the data.
inline Bytes Aiff(int channels, int bits, const Bytes& data, const char* compression = nullptr, uint32_t offset = 0)
{
    const uint32_t frames = uint32_t(data.size() / size_t(channels * ((bits + 7) / 8)));
    Bytes chunks;
    AppendChunk(chunks, "COMM", AiffComm(channels, frames, bits, compression), false);
    Bytes ssnd;
    AppendBe(ssnd, offset, 4);
    AppendBe(ssnd, 0, 4);
    ssnd.insert(ssnd.end(), offset, 0xEE);
    ssnd.insert(ssnd.end(), data.begin(), data.end());
    AppendChunk(chunks, "SSND", ssnd, false);
    return Riff(chunks, compression ? "AIFC" : "AIFF", "FORM");
}

// Polls until done() or the time runs out; the result of the last look.
template <class F>
bool WaitFor(F done, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Reads frames frames as the audio thread would, waiting out underruns; both
// channels land in left and right. Answers what the last Read answered; after
// false, left and right hold the frames delivered.
inline bool ReadFrames(KytSoundSource& source, size_t frames, std::vector<float>& left, std::vector<float>& right,
                       int chunk = 1000)
{
    left.assign(frames, -9.0f);
    right.assign(frames, -9.0f);
    size_t done = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done < frames) {
        int n = int(std::min<size_t>(size_t(chunk), frames - done));
        const int asked = n;
        float* buffers[2] = {left.data() + done, right.data() + done};
        const bool more = source.Read(&n, buffers);
        done += size_t(n);
        if (!more) {
            left.resize(done);
            right.resize(done);
            return false;
        }
        if (n < asked) {
            if (std::chrono::steady_clock::now() > end)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

}  // namespace soundtest
