// What the plug-in test hosts (au-, vst- and aax-test-host) share: how they
// say what went wrong (exit status 1 for the plug-in or a file, 2 for bad
// arguments), the arguments of an offline render (rate, block, seconds,
// notes, input and output files), the notes' MIDI in each block, the input
// file as two planar channels and the rendered frames as a 32-bit float WAV
// file.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TestHostFlags;
struct TestHostOptions;

struct TestHostTool {
    const char* name;    // "au-test-host": the messages' prefix
    const char* usage;   // printed for --help and after a bad argument

    // why and the usage on stderr; answers 2.
    int Usage(const std::string& why) const;
    // why on stderr; answers 1.
    int Fail(const std::string& why) const;
    // The arguments into options (TestHostParseArguments); the exit status
    // when the tool stops here: after the usage asked for (--help, -h: 0, or
    // 1 when it cannot be written) or a bad argument (2).
    std::optional<int> Start(int argc, char** argv, const TestHostFlags& flags, TestHostOptions* options) const;
};

// text as a whole decimal number in [low, high]; false (out untouched) otherwise.
bool TestHostParseLong(const char* text, long low, long high, long* out);

struct TestHostNote {
    int number = 0;
    long offset = 0;   // the note-on's frame
};

// Whether --notes takes N@OFFSET items, or note numbers only (every note on at 0).
enum class TestHostNoteSyntax { kNumbers, kNumbersAtOffsets };

// What both hosts take: the plug-in and an offline render's arguments.
struct TestHostOptions {
    static constexpr double kMaxSeconds = 600.0;
    static constexpr int kNoteVelocity = 100;

    std::string plugin;
    int rate = 48000;
    int block = 512;
    double seconds = 2.0;
    std::vector<TestHostNote> notes;
    std::string in, out;

    long TotalFrames() const;
    // Every note ends at three quarters of the render.
    long OffFrame() const { return TotalFrames() * 3 / 4; }
};

// A host's own flags, beside the render's.
struct TestHostFlags {
    struct Number {
        const char* flag;
        long low, high;
        int* value;
        const char* want;   // the error's "FLAG: want WANT, got "VALUE""
    };
    int maxBlock = 4096;   // --block takes 1..maxBlock
    TestHostNoteSyntax notes = TestHostNoteSyntax::kNumbers;
    std::vector<std::pair<const char*, bool*>> switches;       // set to true, no value
    std::vector<Number> numbers;                               // a whole number in [low, high]
    std::vector<std::pair<const char*, std::string*>> texts;   // the value as it stands (a file)
};

// argv: the plug-in, then the flags (the render's --rate, --block, --secs,
// --notes, --in and --out, and the host's own). Empty when they are sound,
// else what is wrong.
std::string TestHostParseArguments(int argc, char** argv, const TestHostFlags& flags, TestHostOptions* options);

// The notes' MIDI that falls in [start, start + frames), note by note, the
// note-on before the note-off: event(frame - start, status, number, velocity).
template <class Event>
void TestHostNoteEvents(const TestHostOptions& render, long start, int frames, Event&& event)
{
    const long off = render.OffFrame();
    for (const TestHostNote& note : render.notes) {
        if (note.offset >= start && note.offset < start + frames)
            event(note.offset - start, 0x90, note.number, TestHostOptions::kNoteVelocity);
        if (off >= start && off < start + frames)
            event(off - start, 0x80, note.number, 0);
    }
}

// A WAV or AIFF file's frames as two planar channels.
class TestHostInput {
public:
    // False, and why in *error, when path is not a sound file the host reads.
    bool Read(const std::string& path, std::string* error);
    // frames from start into left and right; silence past the file's end (and without a file).
    void Copy(long start, int frames, float* left, float* right) const;

private:
    std::vector<float> left, right;
};

// The rendered frames, interleaved, for a 32-bit float WAV file.
class TestHostOutput {
public:
    void Reserve(long frames) { samples.reserve(size_t(frames) * 2); }
    void Append(const float* left, const float* right, int frames);
    bool Write(const std::string& path, int rate) const;

private:
    std::vector<float> samples;
};
