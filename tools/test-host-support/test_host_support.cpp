/*
 * Turns a test host's command line into render settings and moves audio between sound files and
 * float buffers. Argument errors travel up as text, an empty string meaning success, until the
 * start step prints them and turns them into an exit status. The host's own flags come as tables
 * of pointers, so parsing writes straight into the host's variables. Input is held whole as two
 * channels and read at arbitrary positions; output grows block by block and is written in one go.
 */
#include "tools/test-host-support/test_host_support.h"

#include "framework/kyt_command_line_help.h"
#include "framework/kyt_sound_file_reader.h"
#include "framework/kyt_sound_file_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

int TestHostTool::Usage(const std::string& why) const
{
    std::cerr << name << ": " << why << "\n" << usage;
    return 2;
}

int TestHostTool::Fail(const std::string& why) const
{
    std::cerr << name << ": " << why << "\n";
    return 1;
}

std::optional<int> TestHostTool::Start(int argc, char** argv, const TestHostFlags& flags,
                                      TestHostOptions* options) const
{
    // Asked before the parse, which takes the first argument as the plug-in whatever it looks
    // like.
    if (tool_help_asked(argc, argv)) {
        std::cout << usage;
        return std::cout.flush() ? 0 : 1;
    }
    const std::string wrong = TestHostParseArguments(argc, argv, flags, options);
    if (!wrong.empty())
        return Usage(wrong);
    // No value means the tool goes on, with options filled in.
    return std::nullopt;
}

bool TestHostParseLong(const char* text, long low, long high, long* out)
{
    char* end = nullptr;
    // strtol leaves errno alone on success, so an old error would otherwise count as an overflow
    // here.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // end == text catches text without digits, and *end catches trailing characters such as the x
    // in "12x".
    if (errno || end == text || *end || value < low || value > high)
        return false;
    *out = value;
    return true;
}

long TestHostOptions::TotalFrames() const
{
    // Rounds to the nearest frame, so a positive time can still give none: 0.00001 s at 8000 Hz is
    // 0.08, hence 0.
    return std::lround(seconds * rate);
}

namespace {

std::string ParseNotes(const char* value, TestHostNoteSyntax syntax, std::vector<TestHostNote>* notes)
{
    std::stringstream list(value);
    std::string item;
    // An empty value adds no notes and is no error. "60," is accepted, but "60,,64" fails on its
    // empty middle item.
    while (std::getline(list, item, ',')) {
        TestHostNote note;
        // With plain numbers the @ stays in the item, so "60@480" is refused; with offsets it
        // gives note 60 at frame 480.
        const size_t at = syntax == TestHostNoteSyntax::kNumbersAtOffsets ? item.find('@') : std::string::npos;
        long number = 0;
        if (!TestHostParseLong(item.substr(0, at).c_str(), 0, 127, &number) ||
            (at != std::string::npos && !TestHostParseLong(item.substr(at + 1).c_str(), 0, 1L << 30, &note.offset)))
            return syntax == TestHostNoteSyntax::kNumbersAtOffsets
                       ? "--notes: want N or N@OFFSET (notes 0..127) separated by commas, got \"" + std::string(value) +
                             "\""
                       : "--notes: want note numbers 0..127 separated by commas, got \"" + std::string(value) + "\"";
        note.number = int(number);
        // Added to what is there, so a second --notes extends the list.
        notes->push_back(note);
    }
    return {};
}

// flag's value into options when flag is one of the render's: true, with
// *error what is wrong with the value or empty. False for any other flag.
bool RenderOption(const std::string& flag, const char* value, const TestHostFlags& flags, TestHostOptions* options,
                  std::string* error)
{
    error->clear();
    long n = 0;
    if (flag == "--rate") {
        if (TestHostParseLong(value, 8000, 384000, &n))
            options->rate = int(n);
        else
            *error = "--rate: want 8000..384000 Hz, got \"" + std::string(value) + "\"";
    } else if (flag == "--block") {
        if (TestHostParseLong(value, 1, flags.maxBlock, &n))
            options->block = int(n);
        else
            *error = "--block: want 1.." + std::to_string(flags.maxBlock) + " frames, got \"" + value + "\"";
    } else if (flag == "--secs") {
        char* end = nullptr;
        options->seconds = std::strtod(value, &end);
        // Written as a negated range so that "nan", which strtod accepts, fails too: its
        // comparisons are both false.
        if (end == value || *end || !(options->seconds > 0.0 && options->seconds <= TestHostOptions::kMaxSeconds))
            *error = "--secs: want a number of seconds in (0, 600], got \"" + std::string(value) + "\"";
    } else if (flag == "--notes") {
        *error = ParseNotes(value, flags.notes, &options->notes);
    } else if (flag == "--in") {
        options->in = value;
    } else if (flag == "--out") {
        options->out = value;
    } else {
        // Leaves the flag to the host's own tables.
        return false;
    }
    return true;
}

}  // namespace

std::string TestHostParseArguments(int argc, char** argv, const TestHostFlags& flags, TestHostOptions* options)
{
    if (argc < 2)
        return "no plug-in named";
    options->plugin = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        const auto named = [&](const auto& entry) { return flag == entry.first; };
        // Switches are looked up before a value is required, so one may be the last argument.
        if (const auto on = std::find_if(flags.switches.begin(), flags.switches.end(), named);
            on != flags.switches.end()) {
            *on->second = true;
            continue;
        }
        if (i + 1 >= argc)
            return flag + " wants a value";
        const char* value = argv[++i];
        std::string wrong;
        // The render's flags win over a host's text or number entry of the same name.
        if (RenderOption(flag, value, flags, options, &wrong)) {
            if (!wrong.empty())
                return wrong;
            continue;
        }
        if (const auto text = std::find_if(flags.texts.begin(), flags.texts.end(), named); text != flags.texts.end()) {
            *text->second = value;
            continue;
        }
        const auto number = std::find_if(flags.numbers.begin(), flags.numbers.end(),
                                         [&](const TestHostFlags::Number& entry) { return flag == entry.flag; });
        if (number == flags.numbers.end())
            return "unknown option " + flag;
        long n = 0;
        if (!TestHostParseLong(value, number->low, number->high, &n))
            return flag + ": want " + number->want + ", got \"" + value + "\"";
        *number->value = int(n);
    }
    return {};
}

bool TestHostInput::Read(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    KytSoundFileFormat format;
    if (!in || !KytGenericSoundSource::ParseHeader(in, &format)) {
        *error = path + ": not a WAV or AIFF file this host reads";
        return false;
    }
    // seekg does nothing on a stream in a failed state, which reading the header may have left.
    in.clear();
    in.seekg(format.data_start);
    // Filled with silence first: if the data ends early, the remaining frames stay zero and the
    // read still succeeds.
    left.assign(format.frame_count, 0.0f);
    right.assign(format.frame_count, 0.0f);
    std::vector<UInt8> buffer(KytGenericSoundSource::kReadBufferBytes);
    for (UInt32 done = 0; done < format.frame_count;) {
        const UInt32 want = std::min<UInt32>(format.frame_count - done, KytGenericSoundSource::kBlockFrames);
        const UInt32 got = KytGenericSoundSource::ReadFrames(in, format, want, buffer.data(), &left[done], &right[done]);
        // Without this a file shorter than its header says would loop forever.
        if (got == 0)
            break;
        done += got;
    }
    return true;
}

void TestHostInput::Copy(long start, int frames, float* toLeft, float* toRight) const
{
    for (int i = 0; i < frames; ++i) {
        // With 1000 frames loaded, start 900 and 256 frames wanted, the first 100 come from the
        // file and the other 156 are zero.
        const size_t at = size_t(start + i);
        toLeft[i] = at < left.size() ? left[at] : 0.0f;
        toRight[i] = at < right.size() ? right[at] : 0.0f;
    }
}

void TestHostOutput::Append(const float* left, const float* right, int frames)
{
    for (int i = 0; i < frames; ++i) {
        samples.push_back(left[i]);
        samples.push_back(right[i]);
    }
}

bool TestHostOutput::Write(const std::string& path, int rate) const
{
    // Two samples make one frame, so the count is halved.
    return KytWriteFloatWav(path.c_str(), rate, samples.data(), samples.size() / 2);
}
