// Helpers of the corv-render tests: a throw-away folder, programs run without
// a shell, 16-bit WAV files read back, one render of MOM text, and standard
// MIDI files written byte by byte.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace rendertest {

// The shared temporary folder, whose renders can be kept for hashing.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("corv-render-test") { EXPECT_TRUE(*this); }
    ~TempDir() { KeepRenders(); }

private:
    // With CORVANE_KEEP_RENDERS set to a folder, the WAV files a test wrote
    // are copied there as "<suite>.<test>.<file>" before the folder goes
    // (scripts/hash_list.sh hashes them); a second file of one name in one
    // test gets ".2" and so on.
    void KeepRenders() const
    {
        const char* keep = getenv("CORVANE_KEEP_RENDERS");
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        if (!keep || !*keep || !test)
            return;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
            if (entry.path().extension() != ".wav")
                continue;
            const std::string base = std::string(keep) + "/" + test->test_suite_name() + "." + test->name() + "." +
                                     entry.path().filename().string();
            std::string name = base;
            for (int n = 2; std::filesystem::exists(name, ec); ++n)
                name = base + "." + std::to_string(n);
            std::filesystem::copy_file(entry.path(), name, ec);
        }
    }
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ProgramRun {
    int status = -1;     // exit status, -1 when it did not start or end normally
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs argv (no shell), collecting its standard output and error in dir.
inline ProgramRun RunProgram(const std::vector<std::string>& argv, const TempDir& dir)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string out = dir.File("stdout"), err = dir.File("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProgramRun run;
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

// `soxi -X FILE` for X in r (rate), c (channels), b (bits), s (samples per channel).
inline std::string Soxi(const std::string& option, const std::string& path, const TempDir& dir)
{
    ProgramRun run = RunProgram({"soxi", option, path}, dir);
    while (!run.out.empty() && (run.out.back() == '\n' || run.out.back() == ' '))
        run.out.pop_back();
    return run.status == 0 ? run.out : "(soxi failed: " + run.err + ")";
}

// A 16-bit PCM WAV of the canonical 44-byte header, as the sound-file writer
// makes it: rate, channels and the interleaved samples.
struct Wav {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<int16_t> samples;

    int16_t At(size_t frame, int channel) const { return samples[frame * static_cast<size_t>(channels) + channel]; }
    size_t Frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

inline bool ReadWav(const std::string& path, Wav& wav)
{
    const std::string b = ReadText(path);
    auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 4, "WAVE") || b.compare(36, 4, "data"))
        return false;
    wav.channels = static_cast<int>(u16(22));
    wav.rate = static_cast<int>(u32(24));
    wav.bits = static_cast<int>(u16(34));
    const size_t bytes = u32(40);
    if (wav.bits != 16 || 44 + bytes > b.size())
        return false;
    wav.samples.resize(bytes / 2);
    for (size_t i = 0; i < wav.samples.size(); ++i)
        wav.samples[i] = static_cast<int16_t>(u16(44 + 2 * i));
    return true;
}

// corv-render as this build made it.
inline const std::string kRender = std::string(CORVANE_BIN_DIR) + "/corv-render";

// Renders MOM text with corv-render --dry (the instrument's own output, as
// the models compute it, without the master chain): the text goes to dir as
// mom_name, the options follow it on the command line and the WAV goes to
// wav_name (--out, last). True when corv-render exits 0 and leaves a 16-bit WAV, read into
// wav; otherwise the test fails (not fatally) with what corv-render said,
// and false.
inline bool RenderMom(const TempDir& dir, const std::string& mom_name, const std::string& mom_text,
                      const std::vector<std::string>& options, const std::string& wav_name, Wav& wav)
{
    std::vector<std::string> argv = {kRender, dir.Write(mom_name, mom_text), "--dry"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--out", dir.File(wav_name)});
    const ProgramRun run = RunProgram(argv, dir);
    if (run.status != 0) {
        ADD_FAILURE() << "corv-render exited with " << run.status << ": " << run.err;
        return false;
    }
    if (!ReadWav(dir.File(wav_name), wav)) {
        ADD_FAILURE() << "no 16-bit WAV in " << wav_name;
        return false;
    }
    return true;
}

// The main module (named name) of a four-voice instrument: polykey kb plays
// the module type `voice` (inputs gate and pitch, one output) as v1 and its
// clones v2..v4, summed by polymixer mix; `modules` and `wires` are the lines
// that take the sum (mix's output 1) on to the speaker.
inline std::string FourVoiceMain(const std::string& name, const std::string& modules, const std::string& wires)
{
    std::string text = "module main(0 in, 0 out)(" + name + ")\n{\n    polykey  kb(1)(44100, 1, 1.0, 1, 4);\n";
    for (int v = 1; v <= 4; ++v)
        text += "    voice  v" + std::to_string(v) + (v == 1 ? "(1)" : "(0)") + "(1.0);\n";
    text += "    polymixer  mix(1)(44100, 1024, 4);\n" + modules;
    for (int v = 1; v <= 4; ++v)
        for (int k = 1; k <= 2; ++k)
            text += "    wire(kb, " + std::to_string(2 * v - 2 + k) + ", v" + std::to_string(v) + ", " + std::to_string(k) +
                    ");\n";
    for (int v = 1; v <= 4; ++v)
        text += "    wire(v" + std::to_string(v) + ", 1, mix, " + std::to_string(v) + ");\n";
    text += wires;
    for (int v = 2; v <= 4; ++v)
        text += "    enslave(v1, v" + std::to_string(v) + ");\n";
    return text + "}\n";
}

// One channel of the WAV as values in [-1, 1): the sample / 32768.
inline std::vector<double> Channel(const Wav& wav, int channel)
{
    std::vector<double> x(wav.Frames());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = wav.At(i, channel) / 32768.0;
    return x;
}

// Standard MIDI file pieces, written byte by byte: big-endian words, variable
// length numbers, chunks and tracks of delta-timed events.
inline void put_u32(std::string& s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

inline void put_varlen(std::string& s, uint32_t v)
{
    std::string bytes(1, static_cast<char>(v & 0x7F));
    while (v >>= 7)
        bytes.insert(bytes.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    s += bytes;
}

inline std::string chunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    put_u32(s, static_cast<uint32_t>(body.size()));
    return s + body;
}

struct Ev {
    uint32_t tick;
    std::vector<uint8_t> bytes;   // as written to the file (running status omits the status byte)
};

inline std::string track(const std::vector<Ev>& events)
{
    std::string body;
    uint32_t last = 0;
    for (const Ev& e : events) {
        put_varlen(body, e.tick - last);
        last = e.tick;
        body.append(e.bytes.begin(), e.bytes.end());
    }
    put_varlen(body, 0);
    body += std::string("\xFF\x2F\x00", 3);   // end of track
    return body;
}

}  // namespace rendertest
