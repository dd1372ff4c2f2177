/*
 * Records synthetic takes through KytGenericSoundSink and compares the resulting WAV and AIFF
 * files byte by byte, and also drives the header builder, the 80-bit number conversion and
 * KytSampleFifo directly. A take goes Start, Write, Finish; the samples pass through a ring to a
 * writer thread that fills the file and corrects its header. The file therefore lags behind the
 * calls, and the tests either poll with WaitFor or let the sink go out of scope before they read
 * it. Error cases provoke a failing file and check the error flag, the message on stderr, or what
 * the header then announces.
 */
#include "framework/kyt_sound_file_writer.h"

#include "framework/kyt_sound_file_reader.h"
#include "sound_file_test_util.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <thread>

using namespace soundtest;

namespace {

// Records frames frames of gen(frame, channel) through the sink as the recorder
// does, in blocks of 512 frames, waiting while the ring is full.
template <class Gen>
void Record(KytGenericSoundSink& sink, int frames, Gen gen, bool start = true, bool finish = true)
{
    if (start)
        sink.Start();
    std::vector<float> l(512), r(512);
    // The last block may be short: 44100 frames give 86 blocks of 512 and one of 68.
    for (int at = 0; at < frames; at += 512) {
        const int n = std::min(512, frames - at);
        for (int i = 0; i < n; ++i) {
            l[size_t(i)] = gen(at + i, 0);
            r[size_t(i)] = gen(at + i, 1);
        }
        const float* d[2] = {l.data(), r.data()};
        // A refused Write takes nothing, so the same block can be offered again each millisecond
        // until it fits. A failing ASSERT here returns from Record alone: Finish is skipped and
        // the calling test carries on.
        ASSERT_TRUE(WaitFor([&] { return sink.Write(2, n, d) == n; }));
    }
    if (finish)
        sink.Finish();
}

// 0.5, -0.5, 1, -1, 0.25, 0 in the first three frames; a sawtooth after them.
float Signal(int frame, int channel)
{
    // Indexed by frame * 2 + channel, so frame 1 on the right channel is entry 3, -1.
    static const float head[6] = {0.5f, -0.5f, 1.0f, -1.0f, 0.25f, 0.0f};
    if (frame < 3)
        return head[frame * 2 + channel];
    // The remainder runs from 0 to 2000, so values stay within -1 to 1 and need no clipping. Frame
    // 3 on the left gives 111 - 1000 = -889, hence -0.889; the 1000 added for the right channel
    // keeps the two sides distinguishable if they were swapped.
    return float((frame * 37 + channel * 1000) % 2001 - 1000) / 1000.0f;
}

}  // namespace

TEST(SoundFileWriter, Extended80MatchesHandEncodedBytes)
{
    // The ten bytes are big-endian: sign and 15-bit exponent in the first two, then a 64-bit
    // significand whose leading 1 is stored explicitly.
    struct Case {
        double x;
        uint8_t bytes[10];
    } cases[] = {
        // 44100 = 0.67291259765625 * 2^16: exponent 16382 + 16 = 0x400E, significand 0xAC44 << 48.
        {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // -1 = -(0.5 * 2^1): sign, exponent 0x3FFF, significand 0x8000...
        {-1, {0xBF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        // 0.1: the double's 53 bits, 0x1.999999999999Ap-4, left-aligned in 64.
        {0.1, {0x3F, 0xFB, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xD0, 0x00}},
        {HUGE_VAL, {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        uint8_t out[10];
        KytDoubleToExtended80(c.x, out);
        EXPECT_EQ(Bytes(out, out + 10), Bytes(c.bytes, c.bytes + 10));
        // Exact equality is right here: a double's 53 significant bits fit in the 64 of the
        // extended form, so the way back loses nothing, even for 0.1.
        EXPECT_EQ(KytExtended80ToDouble(c.bytes), c.x);
    }
}

TEST(SoundFileWriter, HeadersOfA44100FrameRecording)
{
    // One buffer of the AIFF size serves both forms, as the WAV header is ten bytes shorter.
    uint8_t h[kKytAiffHeaderSize];
    // 44100 frames * 4 bytes = 176400 data bytes.
    ASSERT_EQ(KytBuildSoundFileHeader(true, 44100, 176400, h), 44);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 + 176400 = 176436. All numbers are
    // little-endian.
    const uint8_t wav[44] = {'R', 'I', 'F', 'F', 0x34, 0xB1, 0x02, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                             16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,  // 176400 bytes/s
                             4, 0, 16, 0, 'd', 'a', 't', 'a', 0x10, 0xB1, 0x02, 0x00};
    EXPECT_EQ(Bytes(h, h + 44), Bytes(wav, wav + 44));  // 176436 = 0x2B134, 176400 = 0x2B110

    ASSERT_EQ(KytBuildSoundFileHeader(false, 44100, 176400, h), 54);
    // The FORM size is 54 - 8 + 176400 = 176446. The SSND size also counts its 8 bytes of offset
    // and block size, so it is 176408, and COMM holds the frame count, 0xAC44.
    const uint8_t aiff[54] = {'F', 'O', 'R', 'M', 0x00, 0x02, 0xB1, 0x3E, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M',
                              0, 0, 0, 18, 0, 2, 0x00, 0x00, 0xAC, 0x44, 0, 16,
                              0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0,
                              'S', 'S', 'N', 'D', 0x00, 0x02, 0xB1, 0x18, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(h, h + 54), Bytes(aiff, aiff + 54));  // 176446 = 0x2B13E, 176408 = 0x2B118
}

TEST(SoundFileWriter, RecordingOf44100FramesGivesExactFiles)
{
    TempDir dir;
    for (bool wav : {true, false}) {
        SCOPED_TRACE(wav ? "WAV" : "AIFF");
        const std::string path = dir.File(wav ? "take.wav" : "take.aiff");
        {
            // The inner scope destroys the sink before the file is read, so its size and header
            // are final by then.
            KytGenericSoundSink sink(44100, 16, 2, wav, path.c_str());
            Record(sink, 44100, Signal);
            EXPECT_EQ(sink.GetBitsPerSample(), 16);
            EXPECT_EQ(sink.GetChannelCount(), 2);
        }
        const Bytes b = ReadFile(path);
        const size_t h = wav ? 44 : 54;
        if (wav) {
            ASSERT_EQ(b.size(), 176444u);
            EXPECT_EQ(Le32(b, 4), 176436u);
            EXPECT_EQ(Le32(b, 40), 176400u);
        } else {
            ASSERT_EQ(b.size(), 176454u);
            EXPECT_EQ(Be32(b, 4), 176446u);
            // Offset 22 is the frame count in COMM: 12 bytes of file header, 8 of chunk header and
            // 2 of channel count come before it.
            EXPECT_EQ(Be32(b, 22), 44100u);
            EXPECT_EQ(Be32(b, 42), 176408u);
        }
        // The index counts samples, not frames: frame f has its left sample at 2 * f and its right
        // at 2 * f + 1. WAV samples are little-endian, AIFF ones big-endian.
        auto sample = [&](size_t i) { return wav ? Le16s(b, h + 2 * i) : Be16s(b, h + 2 * i); };
        // trunc(x * 32767): 0.5 -> 16383, 1 -> 32767, 0.25 -> 8191.
        const int expected[6] = {16383, -16383, 32767, -32767, 8191, 0};
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(sample(i), expected[i]) << i;
        // Last frame 44099: (44099 * 37) % 2001 - 1000 = -152 -> -0.152 * 32767 = -4980.6.
        EXPECT_EQ(sample(2 * 44099), -4980);
    }
}

TEST(SoundFileWriter, ShortRecordingIsWrittenWhenFinishComes)
{
    TempDir dir;
    const std::string path = dir.File("short.wav");
    KytGenericSoundSink sink(44100, 16, 2, true, path.c_str());
    Record(sink, 100, Signal);
    // The sink stays alive: Finish alone brings the file to its full form.
    EXPECT_TRUE(WaitFor([&] {
        const Bytes b = ReadFile(path);
        // The size must be tested first. Before the file exists ReadFile returns an empty vector,
        // and Le32 reads without a bounds check. 100 frames of 4 bytes make the 400.
        return b.size() == 44 + 400 && Le32(b, 40) == 400 && !sink.IsRecording();
    }));
}

TEST(SoundFileWriter, StartAndFinishWithoutSamplesCreateNoFile)
{
    TempDir dir;
    const std::string path = dir.File("none.wav");
    {
        KytGenericSoundSink sink(44100, 16, 2, true, path.c_str());
        sink.Start();
        sink.Finish();
        // Nothing can be polled for when no file is expected, so the writer thread simply gets
        // time to act on the two calls.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SoundFileWriter, SinkDestroyedMidRecordingPatchesItsFile)
{
    TempDir dir;
    const std::string path = dir.File("cut.aiff");
    {
        KytGenericSoundSink sink(48000, 16, 2, false, path.c_str());
        Record(sink, 50000, Signal, true, /*finish=*/false);
    }
    const Bytes b = ReadFile(path);
    // 50000 frames of 4 bytes: what was still queued at destruction has to reach the file too, not
    // just the blocks already written.
    ASSERT_EQ(b.size(), 54u + 200000u);
    EXPECT_EQ(Be32(b, 22), 50000u);
    EXPECT_EQ(Be32(b, 42), 200008u);
}

TEST(SoundFileWriter, StartDuringRecordingAbandonsQueuedSamples)
{
    TempDir dir;
    const std::string path = dir.File("again.wav");
    {
        KytGenericSoundSink sink(44100, 16, 2, true, path.c_str());
        Record(sink, 40000, Signal, true, /*finish=*/false);  // more than one block: the file opens
        ASSERT_TRUE(WaitFor([&] { return sink.IsRecording(); }));
        // The second take is constant, so any leftover of the first one's sawtooth would show up
        // in the comparison below. 0.25 * 32767 = 8191.75 is cut to 8191.
        Record(sink, 1000, [](int, int c) { return c == 0 ? 0.25f : -0.25f; }, /*start=*/true);
        // Writes are refused until the writer has dropped the old samples; how many
        // that is depends on when the writer thread wakes, so only the file is checked.
        ASSERT_TRUE(WaitFor([&] { return ReadFile(path).size() == 44 + 4000; }));
    }
    const Bytes b = ReadFile(path);
    ASSERT_EQ(b.size(), 44u + 4000u);
    EXPECT_EQ(Le32(b, 40), 4000u);
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(Le16s(b, 44 + 2 * i), i % 2 ? -8191 : 8191) << i;
}

TEST(SoundFileWriter, SinkDestroyedAfterAnAbortPatchesTheAbandonedFile)
{
    // The writer thread used to end with the abandoned file still open and its
    // header announcing no data.
    TempDir dir;
    const std::string path = dir.File("abandoned.wav");
    {
        KytGenericSoundSink sink(44100, 16, 2, true, path.c_str());
        Record(sink, 40000, Signal, true, false);
        // Start must come after the writer has begun the first take; otherwise there would be no
        // open file to abandon.
        ASSERT_TRUE(WaitFor([&] { return sink.IsRecording(); }));
        sink.Start();
        ASSERT_TRUE(WaitFor([&] { return !sink.IsRecording(); }));
    }
    const Bytes b = ReadFile(path);
    // 131072 bytes are 32768 frames; the other 7232 of the 40000 were still queued and are dropped
    // by the second Start.
    ASSERT_EQ(b.size(), 44u + 131072u);  // the one block written before the abort
    EXPECT_EQ(Le32(b, 40), 131072u);
    EXPECT_EQ(Le32(b, 4), 131072u + 36);
}

TEST(SoundFileWriter, WritesAfterFinishAreRefusedUntilStart)
{
    TempDir dir;
    const std::string path = dir.File("gate.wav");
    KytGenericSoundSink sink(44100, 16, 2, true, path.c_str());
    float l[10] = {}, r[10] = {};
    const float* d[2] = {l, r};
    sink.Start();
    EXPECT_EQ(sink.Write(2, 10, d), 10);
    sink.Finish();
    EXPECT_EQ(sink.Write(2, 10, d), 0);
    // Drops are counted in samples, not frames: 10 frames on 2 channels make 20.
    EXPECT_EQ(sink.GetDroppedSamples(), 20);
    // The first take must be complete before the next Start, because a Start during a recording
    // throws away what is queued.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(path).size() == 44 + 40 && !sink.IsRecording(); }));
    sink.Start();
    EXPECT_EQ(sink.Write(2, 10, d), 10);
    sink.Finish();
}

TEST(QueueSampleFifo, PushIsWholeOrNothing)
{
    KytSampleFifo fifo;
    // The capacity is in samples over both channels, so 16 holds 8 stereo frames.
    ASSERT_TRUE(fifo.Init(16, 1));
    float a[8], b[8];
    for (int i = 0; i < 8; ++i) {
        a[i] = float(2 * i);
        b[i] = float(2 * i + 1);
    }
    const float* d[2] = {a, b};
    EXPECT_TRUE(fifo.Push(2, 6, d));   // 12 of 16
    EXPECT_FALSE(fifo.Push(2, 3, d));  // 6 more do not fit: none taken
    EXPECT_EQ(fifo.FillCount(), 12);
    EXPECT_TRUE(fifo.Push(2, 2, d));   // exactly full
    float out[16];
    int got = -1;
    EXPECT_TRUE(fifo.Pop(out, 12, &got));
    ASSERT_EQ(got, 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], float(i)) << i;  // interleaved frame by frame
    // The ring wraps: 4 left, then 12 more across the end.
    EXPECT_TRUE(fifo.Push(2, 6, d));
    EXPECT_TRUE(fifo.Pop(out, 16, &got));
    // The second push began again at the start of the arrays, so the 4 samples left over are 0 to
    // 3, followed by the 12 of the third push.
    const float expected[16] = {0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(std::vector<float>(out, out + 16), std::vector<float>(expected, expected + 16));
}

TEST(QueueSampleFifo, PopPadsWithZerosOnlyOnceFinished)
{
    KytSampleFifo fifo;
    ASSERT_TRUE(fifo.Init(64, 1));
    float a[4] = {1, 2, 3, 4};
    const float* d[1] = {a};
    ASSERT_TRUE(fifo.Push(1, 4, d));
    float out[8];
    int got = -1;
    EXPECT_FALSE(fifo.Pop(out, 8, &got));  // not enough and not finished: nothing taken
    EXPECT_EQ(got, 0);
    EXPECT_EQ(fifo.FillCount(), 4);
    fifo.SetFinished();
    EXPECT_FALSE(fifo.Push(1, 4, d));      // finished: refused until a reset
    EXPECT_TRUE(fifo.BlockingPop(out, 8, &got));
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{1, 2, 3, 4, 0, 0, 0, 0}));
    fifo.Reset();
    EXPECT_TRUE(fifo.Push(1, 4, d));
    // Reset has cleared the finished state and 4 samples are queued, fewer than the 8 asked for
    // below, so neither enough data nor padding can end that wait.
    fifo.aborted = 1;
    EXPECT_FALSE(fifo.Push(1, 4, d));
    EXPECT_FALSE(fifo.BlockingPop(out, 8, &got));  // an abort ends the wait at once
    EXPECT_EQ(got, 0);
}

TEST(QueueSampleFifo, ProducerAndConsumerKeepTheSequence)
{
    // Random-sized pushes against random-sized pops through a small ring.
    KytSampleFifo fifo;
    ASSERT_TRUE(fifo.Init(1000, 1));
    // The total is even and far below 2^24, so each sample number is exact as a float and a lost
    // or repeated sample is noticed.
    const int total = 200000;
    std::thread producer([&] {
        std::mt19937 rng(1);
        std::vector<float> l(64), r(64);
        int next = 0;
        while (next < total) {
            // Both next and total stay even, so at least one frame is left whenever the loop runs
            // and n cannot become 0.
            const int n = std::min(int(rng() % 32) + 1, (total - next) / 2);
            for (int i = 0; i < n; ++i) {
                l[size_t(i)] = float(next + 2 * i);
                r[size_t(i)] = float(next + 2 * i + 1);
            }
            const float* d[2] = {l.data(), r.data()};
            // A refused push leaves next unchanged, so the same numbers are produced again on the
            // next round.
            if (fifo.Push(2, n, d))
                next += 2 * n;
            else
                std::this_thread::yield();
        }
        // The last pop may ask for more than is left; finishing lets it return the rest padded
        // with zeros.
        fifo.SetFinished();
    });
    std::mt19937 rng(2);
    std::vector<float> out(300);
    int expected = 0;
    // Collected in a flag rather than asserted in the loop: returning before join would destroy a
    // running std::thread and terminate the program.
    bool inOrder = true;
    while (expected < total) {
        int got = 0;
        const int want = int(rng() % 300) + 1;
        if (!fifo.BlockingPop(out.data(), want, &got))
            continue;
        // Looks at got samples, not want, since the zeros padded after the end are not part of the
        // sequence.
        for (int i = 0; i < got; ++i)
            inOrder = inOrder && out[size_t(i)] == float(expected + i);
        expected += got;
        // Ends the loop if samples were lost, so that the count check below fails instead of the
        // test hanging.
        if (got == 0 && fifo.IsFinished())
            break;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, total);
}

TEST(SoundFileWriter, WriteErrorIsDetectedAndReported)
{
    // Write errors used to pass unnoticed and the recording counted as saved.
    testing::internal::CaptureStderr();
    bool failed;
    {
        // /dev/full can be opened on Linux, but writing to it fails as on a full disk.
        KytGenericSoundSink sink(44100, 16, 2, true, "/dev/full");
        Record(sink, 1000, Signal);
        ASSERT_TRUE(WaitFor([&] { return sink.HadFileError(); }));
        failed = sink.HadFileError();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed);
    EXPECT_NE(err.find("The audio file /dev/full could not be written"), std::string::npos) << err;
}

TEST(SoundFileWriter, FileThatCannotBeCreatedIsReported)
{
    TempDir dir;
    // The parent folders do not exist, so opening the file fails.
    const std::string path = dir.File("no/such/folder.wav");
    testing::internal::CaptureStderr();
    bool failed;
    {
        KytGenericSoundSink sink(44100, 16, 2, true, path.c_str());
        Record(sink, 40000, Signal);  // consumed without a file
        // The take has to come to its end as well, even though no file receives the samples.
        ASSERT_TRUE(WaitFor([&] { return sink.HadFileError() && !sink.IsRecording(); }));
        failed = sink.HadFileError();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed);
    EXPECT_NE(err.find("could not be created"), std::string::npos) << err;
}

TEST(SoundFileWriter, RecordingStopsBeforeTheSizeFieldsOverflow)
{
    // The limit is lowered here; at its default it keeps the 32-bit size fields
    // from wrapping (files past 4 GiB used to announce a tiny size).
    EXPECT_EQ(kKytSoundFileMaxDataBytes, 4294967248u);  // (2^32 - 1 - 46) rounded down to whole frames
    TempDir dir;
    const std::string path = dir.File("limit.aiff");
    testing::internal::CaptureStderr();
    {
        KytGenericSoundSink sink(44100, 16, 2, false, path.c_str());
        sink.SetDataLimit(4002);  // 1000 frames and a half
        // Record offers 44100 frames and expects each block to be accepted, so the sink has to
        // keep taking samples after the limit is reached.
        Record(sink, 44100, Signal);
        ASSERT_TRUE(WaitFor([&] { return sink.HadFileError() && !sink.IsRecording(); }));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("largest size"), std::string::npos) << err;
    const Bytes b = ReadFile(path);
    // 4002 bytes are cut to 4000, since half a frame would shift the channels; the header sizes
    // follow from that, 4000 + 8 and 4000 + 46.
    ASSERT_EQ(b.size(), 54u + 4000u);
    EXPECT_EQ(Be32(b, 22), 1000u);
    EXPECT_EQ(Be32(b, 42), 4008u);
    EXPECT_EQ(Be32(b, 4), 4046u);
}

TEST(SoundFileWriter, HeaderCountsOnlyBytesThatReachedTheFile)
{
    // A write cut short (here by the file-size limit) used to leave a header
    // announcing every sample the writer had counted.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // A soft limit cannot be set above the hard one, so the test needs a hard limit of at least
    // 100000.
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < 100000)
        GTEST_SKIP() << "file-size limit already below the test's";
    TempDir dir;
    const std::string path = dir.File("full.wav");
    testing::internal::CaptureStderr();
    bool failed;
    {
        rlimit lim = old;
        // Lowering just the soft limit allows it to be raised again afterwards without privileges.
        // With SIGXFSZ ignored, a write beyond it fails instead of ending the process.
        lim.rlim_cur = 100000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
        KytGenericSoundSink sink(44100, 16, 2, true, path.c_str());
        Record(sink, 44100, Signal);
        // The result is not asserted: an early return would skip the setrlimit below and leave the
        // limit on the tests that follow.
        WaitFor([&] { return sink.HadFileError() && !sink.IsRecording(); });
        failed = sink.HadFileError();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed);
    const Bytes b = ReadFile(path);
    ASSERT_EQ(b.size(), 100000u);
    // 99956 bytes are 24989 whole frames, against the 176400 bytes that were offered.
    EXPECT_EQ(Le32(b, 40), 99956u);  // 100000 - 44, whole frames
    EXPECT_EQ(Le32(b, 4), 99992u);
}

TEST(SoundFileWriter, AudioSideNeitherAllocatesNorFrees)
{
    TempDir dir;
    const std::string path = dir.File("quiet.wav");
    KytGenericSoundSink sink(44100, 16, 2, true, path.c_str());
    float l[256] = {}, r[256] = {};
    const float* d[2] = {l, r};
    // Created after the sink, the path and the buffers, so that their own allocations are not
    // counted.
    AllocGuard guard;
    sink.Start();
    for (int i = 0; i < 600; ++i)  // past the ring's capacity: refusals too
        sink.Write(2, 256, d);
    sink.Finish();
    // Refused because the take is finished. This drops 512 samples for certain, even if the writer
    // thread kept up with the loop, so the last check does not depend on timing.
    sink.Write(2, 256, d);
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.deallocations(), 0);
    EXPECT_GT(sink.GetDroppedSamples(), 0);
}
