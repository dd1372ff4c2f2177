// Sound files against independent readers and writers: files the sink writes are
// read back by Python's wave and aifc modules and by sox; files sox writes in
// every accepted format are decoded like sox decodes them.
#include "framework/kyt_sound_file_reader.h"
#include "framework/kyt_sound_file_writer.h"

#include "sound_file_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. Handing it to the child passes on the environment
// of the test.
extern char** environ;

using namespace soundtest;

namespace {

// Runs argv (no shell) with its standard output in outPath; the exit status, or
// -1 when the program could not be started.
int RunProgram(const std::vector<std::string>& argv, const std::string& outPath = "/dev/null")
{
    // The array points into argv's own strings, which outlive the call. posix_spawnp takes
    // non-const pointers, hence the cast, and finds the end of the list by the null added last.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child as descriptor 1. Truncating matters because Output uses the same file
    // again for each program.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, and without a child pid is unset and must not
    // be waited for.
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and gives -1 too, so 0 means a normal,
    // successful end.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program's standard output without trailing line ends and blanks, so it compares directly
// with a text such as "44100". The "(failed)" of a failed run matches none of the texts expected
// below.
std::string Output(const std::vector<std::string>& argv, const TempDir& dir)
{
    const std::string out = dir.File("stdout");
    if (RunProgram(argv, out) != 0)
        return "(failed)";
    const Bytes b = ReadFile(out);
    std::string s(b.begin(), b.end());
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A missing program gives -1 and so counts as absent.
bool Have(const char* program) { return RunProgram({program, "--version"}) == 0; }

// What sox decodes a file to: interleaved 32-bit floats.
std::vector<float> SoxFloats(const std::string& path, const TempDir& dir)
{
    // Raw floats without a header, so the size divided by 4 is the sample count. A failed run
    // gives an empty vector, which the size checks of the callers catch.
    const std::string out = dir.File("sox.f32");
    if (RunProgram({"sox", path, "-t", "f32", out}) != 0)
        return {};
    const Bytes b = ReadFile(out);
    std::vector<float> f(b.size() / 4);
    memcpy(f.data(), b.data(), f.size() * 4);
    return f;
}

// The signal of sound_file_check.py: exact in float32.
float CheckSignal(int frame, int channel) { return float((frame * 37 + channel * 1000) % 2049 - 1024) / 1024.0f; }

}  // namespace

TEST(SoundFileE2E, WrittenFilesReadBackInPythonAndSox)
{
    if (!Have("sox"))
        GTEST_SKIP() << "sox missing";
    TempDir dir;
    const std::string script = std::string(CORVANE_SOURCE_DIR) + "/tests/framework/sound_file_check.py";
    std::vector<float> soxOfWav;
    // WAV has to come first: its samples are kept in soxOfWav for the AIFF round to compare with.
    for (bool wav : {true, false}) {
        SCOPED_TRACE(wav ? "WAV" : "AIFF");
        const std::string path = dir.File(wav ? "take.wav" : "take.aiff");
        {
            // The inner scope ends the sink's life before the file is read.
            KytGenericSoundSink sink(44100, 16, 2, wav, path.c_str());
            sink.Start();
            std::vector<float> l(441), r(441);
            for (int block = 0; block < 100; ++block) {
                for (int i = 0; i < 441; ++i) {
                    // The signal steps through 2049 values from -1 to 1. Frame 0 gives -1 on the
                    // left and (1000 - 1024) / 1024, about -0.023, on the right, so swapped
                    // channels show.
                    l[size_t(i)] = CheckSignal(block * 441 + i, 0);
                    r[size_t(i)] = CheckSignal(block * 441 + i, 1);
                }
                const float* d[2] = {l.data(), r.data()};
                // The sink may not have room for a block yet, so the write is tried until all 441
                // frames are taken. A retry sends the whole block again, and the sizes checked
                // below would show any frame written twice.
                ASSERT_TRUE(WaitFor([&] { return sink.Write(2, 441, d) == 441; }));
            }
            sink.Finish();
        }
        const Bytes file = ReadFile(path);
        // 100 blocks of 441 frames are 44100 frames, at 4 bytes each 176400 bytes; the header adds
        // 44 for WAV and 54 for AIFF.
        EXPECT_EQ(file.size(), wav ? 176444u : 176454u);

        EXPECT_EQ(Output({"soxi", "-s", path}, dir), "44100");
        EXPECT_EQ(Output({"soxi", "-r", path}, dir), "44100");
        EXPECT_EQ(Output({"soxi", "-c", path}, dir), "2");
        EXPECT_EQ(Output({"soxi", "-b", path}, dir), "16");
        // sox's samples are the file's 16-bit samples over 32768.
        const std::vector<float> sox = SoxFloats(path, dir);
        ASSERT_EQ(sox.size(), 88200u);
        // The samples follow the header directly, with the low byte first in WAV and the high byte
        // first in AIFF.
        const size_t header = wav ? 44 : 54;
        for (size_t i = 0; i < sox.size(); ++i) {
            const int16_t v = wav ? Le16s(file, header + 2 * i) : Be16s(file, header + 2 * i);
            // Dividing a 16-bit value by a power of two is exact in a float, so no tolerance is
            // needed.
            ASSERT_EQ(sox[i], float(v) / 32768.0f) << i;
        }
        if (wav)
            soxOfWav = sox;
        else
            EXPECT_EQ(sox, soxOfWav);  // both forms hold the same samples
    }
    const std::string python =
        Output({"python3", script, dir.File("take.wav"), "wav", dir.File("take.aiff"), "aiff"}, dir);
    // Newer Pythons come without the aifc module. The script's skip line is accepted then, but
    // printed so that the gap shows in the test's output.
    if (python == "ok 44100\nskip aifc module missing")
        std::printf("%s\n", python.c_str());
    else
        EXPECT_EQ(python, "ok 44100\nok 44100");
}

TEST(SoundFileE2E, DecodesWhatSoxWritesLikeSox)
{
    if (!Have("sox"))
        GTEST_SKIP() << "sox missing";
    struct Case {
        const char* file;
        std::vector<std::string> format;  // sox output options
        int channels, bits;
    };
    // For 24 and 32-bit integers sox writes the extensible WAV header unless the type is wavpcm,
    // so both header forms are covered.
    const Case cases[] = {
        {"u8.wav", {"-b", "8", "-e", "unsigned-integer"}, 2, 8},
        {"s16.wav", {"-b", "16", "-e", "signed-integer"}, 2, 16},
        {"s16-mono.wav", {"-b", "16", "-e", "signed-integer"}, 1, 16},
        {"s24-extensible.wav", {"-b", "24", "-e", "signed-integer"}, 2, 24},
        {"s24-plain.wav", {"-b", "24", "-e", "signed-integer", "-t", "wavpcm"}, 2, 24},
        {"s32-extensible.wav", {"-b", "32", "-e", "signed-integer"}, 2, 32},
        {"s32-plain.wav", {"-b", "32", "-e", "signed-integer", "-t", "wavpcm"}, 2, 32},
        {"f32.wav", {"-b", "32", "-e", "floating-point"}, 2, 32},
        {"s8.aiff", {"-b", "8", "-e", "signed-integer"}, 2, 8},
        {"s16.aiff", {"-b", "16", "-e", "signed-integer"}, 2, 16},
        {"s24-mono.aiff", {"-b", "24", "-e", "signed-integer"}, 1, 24},
        {"s32.aiff", {"-b", "32", "-e", "signed-integer"}, 2, 32},
        {"s16.aifc", {"-b", "16", "-e", "signed-integer", "-t", "aifc"}, 2, 16},
        {"f32.aifc", {"-b", "32", "-e", "floating-point", "-t", "aifc"}, 2, 32},
    };
    TempDir dir;
    bool sawExtensible = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.File(c.file);
        // 1.6 s of two sines: 70560 frames, more than two blocks of the ring.
        std::vector<std::string> args = {"sox", "-n", "-r", "44100", "-c", std::to_string(c.channels)};
        // sox takes format options as belonging to the file name after them, so they go in before
        // the path, and the effects follow it.
        args.insert(args.end(), c.format.begin(), c.format.end());
        for (const std::string& a : {path, std::string("synth"), std::string("1.6"), std::string("sine"),
                                     std::string("440"), std::string("sine"), std::string("667"),
                                     std::string("gain"), std::string("-1")})
            args.push_back(a);
        ASSERT_EQ(RunProgram(args), 0);
        const Bytes file = ReadFile(path);
        // The format tag comes after 12 bytes of RIFF header and 8 of chunk header. FE FF with the
        // low byte first is 0xFFFE, the tag for extensible.
        if (file.size() > 22 && file[20] == 0xFE && file[21] == 0xFF)
            sawExtensible = true;

        auto source = std::make_unique<KytGenericSoundSource>(path.c_str(), 44100u, 2);
        EXPECT_EQ(source->GetChannelCount(), c.channels);
        EXPECT_EQ(source->GetBitsPerSample(), c.bits);
        EXPECT_EQ(source->GetSampleRate(), 44100u);
        // 1.6 seconds at 44100 frames per second are 70560 frames.
        ASSERT_EQ(source->GetFrameCount(), 70560u);
        const std::vector<float> sox = SoxFloats(path, dir);
        ASSERT_EQ(sox.size(), size_t(70560 * c.channels));
        std::vector<float> l, r;
        EXPECT_FALSE(ReadFrames(*source, 70560, l, r, 1024));
        ASSERT_EQ(l.size(), 70560u);
        // Exact, except that sox's own conversion of 32-bit integers to float
        // is not correctly rounded (measured up to 2^-25 off the exact value;
        // the exact values of this case are proven in the unit tests).
        const bool int32 = c.bits == 32 && std::string(c.file).find("f32") == std::string::npos;
        // Twice the deviation measured for sox. The float files also have 32 bits and are told
        // apart by name, so they must match exactly like the rest.
        const float tolerance = int32 ? 1.0f / 16777216.0f : 0.0f;  // 2^-24
        size_t differ = 0;
        for (size_t i = 0; i < 70560; ++i) {
            const float wantL = sox[i * size_t(c.channels)];
            // A mono file has to come out the same on both sides, so its one channel is the
            // expected value for left and right.
            const float wantR = c.channels == 2 ? sox[i * 2 + 1] : wantL;
            // Each comparison adds 0 or 1, so a bad file reports one count instead of thousands of
            // failures.
            differ += (std::fabs(l[i] - wantL) > tolerance) + (std::fabs(r[i] - wantR) > tolerance);
        }
        EXPECT_EQ(differ, 0u);
    }
    EXPECT_TRUE(sawExtensible);  // the corpus does hold extensible files
}

TEST(SoundFileE2E, RefusesThreeChannelsAndOtherCompressions)
{
    if (!Have("sox"))
        GTEST_SKIP() << "sox missing";
    TempDir dir;
    // Each row brings its own channel count, so the common arguments below leave it out.
    const struct {
        const char* file;
        std::vector<std::string> format;
    } cases[] = {
        {"three.wav", {"-c", "3", "-b", "16"}},
        {"three.aiff", {"-c", "3", "-b", "16"}},
        {"double.aifc", {"-c", "1", "-b", "64", "-e", "floating-point", "-t", "aifc"}},  // "fl64"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.File(c.file);
        std::vector<std::string> args = {"sox", "-n", "-r", "44100"};
        args.insert(args.end(), c.format.begin(), c.format.end());
        for (const std::string& a : {path, std::string("synth"), std::string("0.1"), std::string("sine"), std::string("440")})
            args.push_back(a);
        ASSERT_EQ(RunProgram(args), 0);
        // Stays empty if the constructor accepts the file, and the comparison at the end then
        // fails.
        std::string error;
        try {
            std::make_unique<KytGenericSoundSource>(path.c_str(), 44100u, 2);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        // All three refusals give the same text with the path of the file, whatever the cause.
        EXPECT_EQ(error, "Initialization error for file " + path);
    }
}
