// corv-render playing the flute and the organ from MOM text: a keyboard's gate
// is the gate and the driving pressure, its pitch selects the note. Every
// note of the range sustains a periodic tone whose fundamental rises with the
// note; notes outside the organ's range stay silent.
#include "tests/tools/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace rendertest;

namespace {

const std::string kRender = std::string(CORVANE_BIN_DIR) + "/corv-render";
constexpr int kRate = 44100;
constexpr double kNoteLength = 0.6;   // s, each note held 0.5 s of it

std::string instrument(const std::string& type)
{
    return "module main(0 in, 0 out)(pipes)\n"
           "{\n"
           "    keyboard   kb(1)(44100, 1, 1.0, 1);\n"
           "    " + type + " pipe(1)(44100, 1024);\n"
           "    audio_out  speaker(1)(44100, 1024);\n"
           "    wire(kb, 1, pipe, 1);\n"
           "    wire(kb, 1, pipe, 2);\n"
           "    wire(kb, 2, pipe, 3);\n"
           "    wire(pipe, 1, speaker, 1);\n"
           "}\n";
}

// Renders notes first..last, one every kNoteLength seconds; the left channel.
std::vector<double> render(const TempDir& dir, const std::string& type, int first, int last)
{
    std::string notes;
    for (int n = first; n <= last; ++n)
        notes += std::to_string((n - first) * kNoteLength + 0.05) + " " + std::to_string(n) + " 100 0.5\n";
    const std::string mom = dir.Write("pipes.mom", instrument(type));
    const std::string notes_file = dir.Write("notes.txt", notes);
    const std::string out = dir.File("pipes.wav");
    const ProgramRun run = RunProgram({kRender, mom, "--notes", notes_file, "--rate", std::to_string(kRate), "--seconds",
                                       std::to_string((last - first + 1) * kNoteLength + 0.1), "--out", out},
                                      dir);
    EXPECT_EQ(run.status, 0) << run.err;
    Wav wav;
    if (!ReadWav(out, wav)) {
        ADD_FAILURE() << "no WAV";
        return {};
    }
    std::vector<double> left(wav.Frames());
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = wav.At(i, 0) / 32768.0;
    return left;
}

struct Tone {
    double rms = 0;
    double correlation = 0;   // normalised autocorrelation at the period
    int period = 0;           // samples
};

// The tone over the last 0.25 s of note k's 0.5 s: its level and the lag
// (20..800 samples) of its largest normalised autocorrelation.
Tone tone_of(const std::vector<double>& x, int k)
{
    const size_t from = static_cast<size_t>((k * kNoteLength + 0.05 + 0.25) * kRate);
    const size_t n = static_cast<size_t>(0.25 * kRate) - 800;
    Tone t;
    if (from + n + 800 > x.size())
        return t;
    double energy = 0;
    for (size_t i = 0; i < n; ++i)
        energy += x[from + i] * x[from + i];
    t.rms = std::sqrt(energy / static_cast<double>(n));
    // The first lag past the zero lag's lobe where the correlation peaks.
    double best = -1;
    for (int lag = 20; lag <= 800; ++lag) {
        double c = 0, e = 0;
        for (size_t i = 0; i < n; ++i) {
            c += x[from + i] * x[from + i + static_cast<size_t>(lag)];
            e += x[from + i + static_cast<size_t>(lag)] * x[from + i + static_cast<size_t>(lag)];
        }
        const double r = c / std::sqrt(energy * e + 1e-30);
        if (r > best + 1e-9) {
            best = r;
            t.period = lag;
        }
        if (best > 0.9 && r < best - 0.2)
            break;   // the first period's peak is behind us
    }
    t.correlation = best;
    return t;
}

// Every note of [first, last] of a render that began at note base speaks:
// audible and periodic over the second half of the note.
std::vector<Tone> expect_sustained(const std::vector<double>& x, int base, int first, int last)
{
    std::vector<Tone> tones;
    for (int n = first; n <= last; ++n) {
        SCOPED_TRACE(n);
        const Tone t = tone_of(x, n - base);
        EXPECT_GT(t.rms, 1e-3);
        EXPECT_GT(t.correlation, 0.9);
        tones.push_back(t);
    }
    return tones;
}

}  // namespace

TEST(BlownPipesRender, FluteSustainsEveryNoteRisingInEachRegister)
{
    TempDir dir;
    const std::vector<double> x = render(dir, "flute_resonator", 60, 91);
    const std::vector<Tone> tones = expect_sustained(x, 60, 60, 91);
    ASSERT_EQ(tones.size(), 32u);
    // Within each register (60-72, 73-84, 85-91) the period shortens.
    for (const auto& [a, b] : {std::pair{60, 72}, std::pair{73, 84}, std::pair{85, 91}})
        for (int n = a + 1; n <= b; ++n)
            EXPECT_LT(tones[static_cast<size_t>(n - 60)].period * 0.99, tones[static_cast<size_t>(n - 61)].period)
                << "note " << n;
}

TEST(BlownPipesRender, OrganSustainsItsPipesAndLowNotesAreSilent)
{
    TempDir dir;
    const std::vector<double> x = render(dir, "organ     ", 30, 96);
    for (int n = 30; n < 36; ++n)
        EXPECT_LT(tone_of(x, n - 30).rms, 1e-4) << n;
    expect_sustained(x, 30, 36, 96);
}
