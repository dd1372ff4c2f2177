#include "framework/kyt_sound_file_reader.h"

#include "sound_file_test_util.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>

using namespace soundtest;

namespace {

std::unique_ptr<KytGenericSoundSource> Open(const std::string& path, int outputs = 2)
{
    return std::make_unique<KytGenericSoundSource>(path.c_str(), 44100u, outputs);
}

// The message the constructor throws for path, or "" when it opens.
std::string OpenError(const std::string& path)
{
    try {
        Open(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// 16-bit mono samples whose value tells their frame: frame i holds i % 32749 - 16000.
int16_t Tag(uint32_t frame) { return int16_t(int(frame % 32749) - 16000); }
Bytes TaggedMono16(uint32_t frames)
{
    Bytes d;
    for (uint32_t i = 0; i < frames; ++i)
        AppendLe(d, uint16_t(Tag(i)), 2);
    return d;
}
float TagValue(uint32_t frame) { return float(Tag(frame)) / 32768.0f; }

}  // namespace

TEST(SoundFileReader, ConvertsEverySampleFormat)
{
    struct Case {
        const char* name;
        Bytes file;
        std::vector<float> left, right;
    };
    const float top24 = 1.0f - 1.0f / 8388608.0f;  // 1 - 2^-23
    const Case cases[] = {
        {"WAV 8-bit is unsigned", Wave(1, 1, 8, {0x80, 0x00, 0xFF}), {0.0f, -1.0f, 0.9921875f}, {0.0f, -1.0f, 0.9921875f}},
        {"AIFF 8-bit is signed", Aiff(1, 8, {0x80, 0x7F, 0x00, 0xC0}), {-1.0f, 0.9921875f, 0.0f, -0.5f}, {-1.0f, 0.9921875f, 0.0f, -0.5f}},
        {"WAV 16-bit stereo", Wave(1, 2, 16, {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0x00, 0xC0}), {-1.0f, 0.5f}, {32767 / 32768.0f, -0.5f}},
        {"AIFF 16-bit", Aiff(1, 16, {0x80, 0x00, 0x40, 0x00}), {-1.0f, 0.5f}, {-1.0f, 0.5f}},
        {"WAV 24-bit", Wave(1, 1, 24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}), {-1.0f, top24, -1.0f / 8388608.0f}, {}},
        {"AIFF 24-bit", Aiff(1, 24, {0x80, 0x00, 0x00, 0x7F, 0xFF, 0xFF}), {-1.0f, top24}, {}},
        {"extensible 24-bit", Wave(0, 1, 24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, /*sub=*/1), {-1.0f, top24}, {}},
        {"20 bits take 3 bytes", Wave(1, 1, 20, {0x00, 0x00, 0xC0}), {-0.5f}, {}},
        // 0x7FFFFFFF / 2^31 rounds to 1.0f; 0x40000000 is exactly 0.5.
        {"WAV 32-bit integer", Wave(1, 1, 32, {0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x40}), {-1.0f, 1.0f, 0.5f}, {}},
        {"WAV float", Wave(3, 1, 32, {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0xC0, 0xBF}), {0.25f, -1.5f}, {}},
        {"extensible float", Wave(0, 1, 32, {0x00, 0x00, 0x80, 0x3E}, /*sub=*/3), {0.25f}, {}},
        {"AIFC fl32", Aiff(1, 32, {0x3E, 0x80, 0x00, 0x00}, "fl32"), {0.25f}, {}},
        {"AIFC NONE", Aiff(1, 16, {0x40, 0x00}, "NONE"), {0.5f}, {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("case");
        WriteFile(path, c.file);
        auto source = Open(path);
        const size_t n = c.left.size();
        EXPECT_EQ(source->GetFrameCount(), n);
        std::vector<float> l, r;
        EXPECT_FALSE(ReadFrames(*source, n, l, r));  // exactly the frames of the file: the end
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(r, c.right.empty() ? c.left : c.right);  // mono: both outputs get the channel
    }
}

TEST(SoundFileReader, ReportsTheHeader)
{
    TempDir dir;
    struct Case {
        Bytes file;
        int channels, bits;
    } cases[] = {
        {Wave(1, 2, 24, Bytes(12)), 2, 24},
        {Aiff(1, 8, Bytes(5)), 1, 8},
        {Aiff(2, 12, Bytes(8)), 2, 16},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File("h"), c.file);
        auto source = Open(dir.File("h"));
        EXPECT_EQ(source->GetChannelCount(), c.channels);
        EXPECT_EQ(source->GetBitsPerSample(), c.bits);
        EXPECT_EQ(source->GetSampleRate(), 44100u);
        EXPECT_EQ(source->GetFrameCount(), 2u + (c.channels == 1 ? 3 : 0));
    }
}

TEST(SoundFileReader, SkipsUnknownChunksWithTheirPadByte)
{
    Bytes chunks;
    AppendChunk(chunks, "junk", {1, 2, 3}, true);  // odd: one pad byte follows
    AppendChunk(chunks, "fmt ", WaveFmt(1, 1, 22050, 16), true);
    AppendChunk(chunks, "LIST", {9}, true);
    AppendChunk(chunks, "data", {0x00, 0x40}, true);
    TempDir dir;
    WriteFile(dir.File("a.wav"), Riff(chunks));
    auto source = Open(dir.File("a.wav"));
    EXPECT_EQ(source->GetSampleRate(), 22050u);
    std::vector<float> l, r;
    ReadFrames(*source, 1, l, r);
    EXPECT_EQ(l, std::vector<float>{0.5f});

    // AIFF: the SSND offset skips bytes before the first frame.
    WriteFile(dir.File("b.aiff"), Aiff(1, 16, {0x40, 0x00}, nullptr, /*offset=*/6));
    source = Open(dir.File("b.aiff"));
    ReadFrames(*source, 1, l, r);
    EXPECT_EQ(l, std::vector<float>{0.5f});
}

TEST(SoundFileReader, RefusesWhatItCannotPlay)
{
    Bytes dataFirst;
    AppendChunk(dataFirst, "data", {0, 0}, true);
    AppendChunk(dataFirst, "fmt ", WaveFmt(1, 1, 44100, 16), true);
    const Bytes fmt = WaveFmt(1, 1, 44100, 16), comm = AiffComm(1, 1, 16);
    Bytes shortFmt;
    AppendChunk(shortFmt, "fmt ", Bytes(fmt.begin(), fmt.begin() + 14), true);
    AppendChunk(shortFmt, "data", {0, 0}, true);
    Bytes hugeChunk;  // a chunk claiming 4 GiB sends the search past the end of the file
    AppendChunk(hugeChunk, "fmt ", WaveFmt(1, 1, 44100, 16), true);
    AppendChunk(hugeChunk, "junk", {0, 0}, true, 0xFFFFFFF0u);
    AppendChunk(hugeChunk, "data", {0, 0}, true);
    Bytes manyChunks;  // the search gives up after 10000 chunks
    AppendChunk(manyChunks, "fmt ", WaveFmt(1, 1, 44100, 16), true);
    for (int i = 0; i < 10001; ++i)
        AppendChunk(manyChunks, "junk", {}, true);
    AppendChunk(manyChunks, "data", {0, 0}, true);
    Bytes ssndShort;  // COMM announces 4 frames, SSND holds 2
    AppendChunk(ssndShort, "COMM", AiffComm(1, 4, 16), false);
    AppendChunk(ssndShort, "SSND", Bytes(8 + 4), false);
    Bytes offsetPastData;
    AppendChunk(offsetPastData, "COMM", AiffComm(1, 1, 16), false);
    AppendChunk(offsetPastData, "SSND", {0, 0, 0, 4, 0, 0, 0, 0, 1, 2}, false);
    Bytes shortComm;
    AppendChunk(shortComm, "COMM", Bytes(comm.begin(), comm.begin() + 16), false);

    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"not a sound file", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"RIFF of another form", Riff({}, "AVI ")},
        {"FORM of another form", Riff({}, "8SVX", "FORM")},
        {"header only", Riff({})},
        {"fmt after data", Riff(dataFirst)},
        {"fmt too short", Riff(shortFmt)},
        {"three channels", Wave(1, 3, 16, Bytes(6))},
        {"no channels", Wave(1, 0, 16, Bytes(6))},
        {"empty data", Wave(1, 1, 16, {})},
        {"40 bits", Wave(1, 1, 40, Bytes(5))},
        {"float of 16 bits", Wave(3, 1, 16, Bytes(2))},
        {"format code 2", Wave(2, 1, 16, Bytes(2))},
        {"extensible sub-format 2", Wave(0, 1, 16, Bytes(2), 2)},
        {"huge chunk before data", Riff(hugeChunk)},
        {"data after 10001 chunks", Riff(manyChunks)},
        {"AIFF of three channels", Aiff(3, 16, Bytes(6))},
        {"AIFF without frames", Aiff(1, 16, {})},
        {"AIFC FL32", Aiff(1, 32, Bytes(4), "FL32")},
        {"AIFC ulaw", Aiff(1, 16, Bytes(2), "ulaw")},
        {"AIFC fl64", Aiff(1, 64, Bytes(8), "fl64")},
        {"AIFC fl32 of 16 bits", Aiff(1, 16, Bytes(2), "fl32")},
        {"SSND smaller than COMM says", Riff(ssndShort, "AIFF", "FORM")},
        {"SSND offset past its data", Riff(offsetPastData, "AIFF", "FORM")},
        {"COMM too short", Riff(shortComm, "AIFF", "FORM")},
    };
    TempDir dir;
    const std::string path = dir.File("bad file");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.file);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(OpenError(path), "Initialization error for file " + path);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    EXPECT_EQ(OpenError(dir.File("missing.wav")), "Error opening file: " + dir.File("missing.wav"));
}

TEST(SoundFileReader, ReadToTheEndAndLoop)
{
    TempDir dir;
    const std::string path = dir.File("short.wav");
    WriteFile(path, Wave(1, 1, 16, TaggedMono16(1000)));
    auto source = Open(path);
    std::vector<float> l, r;
    // Exactly the frames left: all delivered, and the answer is the end.
    EXPECT_FALSE(ReadFrames(*source, 1000, l, r, 300));
    ASSERT_EQ(l.size(), 1000u);
    EXPECT_EQ(l[999], TagValue(999));

    // A read past the end delivers what is left and zeros.
    EXPECT_EQ(source->Seek(0), 0);
    ReadFrames(*source, 900, l, r);
    float out[2][300];
    float* buffers[2] = {out[0], out[1]};
    int n = 300;
    EXPECT_FALSE(source->Read(&n, buffers));  // the ring holds the rest of the file
    EXPECT_EQ(n, 100);
    EXPECT_EQ(out[0][99], TagValue(999));
    EXPECT_EQ(out[0][100], 0.0f);

    // Looping: the short file comes round from one block per pass.
    source->SetLoop(true);
    EXPECT_EQ(source->Seek(0), 0);
    EXPECT_TRUE(ReadFrames(*source, 3500, l, r, 512));
    for (uint32_t i = 0; i < 3500; ++i)
        ASSERT_EQ(l[i], TagValue(i % 1000)) << i;
    EXPECT_EQ(source->Seek(1000), -1);  // the frame count itself is outside
    EXPECT_EQ(source->Seek(-5), -1);
}

// Under the thread sanitizer in CI (the block ring is a queue between two threads).
TEST(QueueSoundSourceRing, StreamsAcrossBlocksAndSeeks)
{
    const uint32_t frames = 80000;  // two and a half blocks
    TempDir dir;
    const std::string path = dir.File("long.wav");
    WriteFile(path, Wave(1, 1, 16, TaggedMono16(frames)));
    auto source = Open(path, /*outputs=*/1);
    std::vector<float> l, r;
    EXPECT_FALSE(ReadFrames(*source, frames, l, r, 777));
    ASSERT_EQ(l.size(), frames);
    for (uint32_t i = 0; i < frames; ++i)
        ASSERT_EQ(l[i], TagValue(i)) << i;

    // Seeks into the middle, after the ring already holds other blocks.
    for (int64_t at : {50000, 70000, 1}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(source->Seek(at), at);
        ReadFrames(*source, 2000, l, r, 500);
        ASSERT_EQ(l.size(), 2000u);
        for (uint32_t i = 0; i < 2000; ++i)
            ASSERT_EQ(l[i], TagValue(uint32_t(at) + i)) << i;
    }

    // Seek 0 while idle: Update completes it, and the next read starts at 0.
    EXPECT_EQ(source->Seek(0), 0);
    ASSERT_TRUE(WaitFor([&] {
        source->Update();
        float f = -1;
        float* b[1] = {&f};
        int one = 1;
        source->Read(&one, b);
        return one == 1 && f == TagValue(0);
    }));
}

TEST(SoundFileReader, ShortDataGivesSilenceNotStaleSamples)
{
    // Data shorter than the header announced used to leave the previous block's
    // bytes in the read buffer, played as if they were the file's.
    Bytes data(33000, 0xC0);  // 8-bit: 0.5; a zero byte would read as -1
    Bytes chunks;
    AppendChunk(chunks, "fmt ", WaveFmt(1, 1, 44100, 8), true);
    AppendChunk(chunks, "data", data, true, 40000);  // claims 40000 frames
    TempDir dir;
    WriteFile(dir.File("cut.wav"), Riff(chunks));
    auto source = Open(dir.File("cut.wav"));
    EXPECT_EQ(source->GetFrameCount(), 40000u);
    std::vector<float> l, r;
    EXPECT_FALSE(ReadFrames(*source, 40000, l, r, 1024));  // the stream ends with the short block
    ASSERT_EQ(l.size(), 40000u);
    for (size_t i = 0; i < 40000; ++i)
        ASSERT_EQ(l[i], i < 33000 ? 0.5f : 0.0f) << i;
}

TEST(SoundFileReader, HugeClaimedSizesStayBounded)
{
    // A data chunk claiming 4 GiB over 10 frames: 64-bit positions, no large
    // allocation, and reading ends with silence.
    Bytes chunks;
    AppendChunk(chunks, "fmt ", WaveFmt(1, 1, 44100, 8), true);
    AppendChunk(chunks, "data", Bytes(10, 0xC0), true, 0xFFFFFFFFu);
    TempDir dir;
    WriteFile(dir.File("huge.wav"), Riff(chunks));
    auto source = Open(dir.File("huge.wav"));
    EXPECT_EQ(source->GetFrameCount(), 0xFFFFFFFFu);
    EXPECT_EQ(source->Seek(3000000000LL), 3000000000LL);  // past 2^31 frames
    std::vector<float> l, r;
    EXPECT_FALSE(ReadFrames(*source, 40000, l, r, 1024));
    EXPECT_EQ(l.size(), size_t(KytGenericSoundSource::kBlockFrames));
    EXPECT_EQ(l[0], 0.0f);
}

TEST(SoundFileReader, HeaderParsersWorkOnAnyStream)
{
    const Bytes file = Aiff(2, 24, Bytes(60), "NONE");
    std::istringstream in(std::string(file.begin(), file.end()));
    KytSoundFileFormat f;
    ASSERT_TRUE(KytGenericSoundSource::ParseHeader(in, &f));
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.bytes_per_sample, 3);
    EXPECT_FALSE(f.little_endian);
    EXPECT_EQ(f.frame_count, 10u);
    // 12 file header + 8 COMM header + 24 COMM + 8 SSND header + 8 offset and block size.
    EXPECT_EQ(f.data_start, 60);
}

TEST(SoundFileReader, AudioSideNeitherAllocatesNorFrees)
{
    TempDir dir;
    WriteFile(dir.File("a.wav"), Wave(1, 1, 16, TaggedMono16(70000)));
    auto source = Open(dir.File("a.wav"));
    float l[512], r[512];
    float* buffers[2] = {l, r};
    AllocGuard guard;
    for (int i = 0; i < 300; ++i) {
        source->SetLoop(i % 2 == 0);
        int n = 512;
        if (!source->Read(&n, buffers) || i % 50 == 0)
            source->Seek(0);
        source->Update();
    }
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.deallocations(), 0);
}
