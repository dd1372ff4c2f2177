// corv-render playing a plucked string: a keyboard's gate plucks a
// plectrum whose force drives the catalogue's default string (its damper
// lifted by the same gate). The string's first partial in the WAV lies at
// the string's frequency, the one the creation text asks for.
#include "tests/tools/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace rendertest;

namespace {

const std::string kRender = std::string(CORVANE_BIN_DIR) + "/corv-render";

const char kPlucked[] =
    "module main(0 in, 0 out)(plucked)\n"
    "{\n"
    "    keyboard         kb (1)(48000, 1, 1.0, 1);\n"
    "    plectre          pick (1)(48000, 1024, 500, 0.25);\n"
    "    string           s (1)(48000, 1024, 1, 261.62, 10, 0, 11, 0.2, 0.2);\n"
    "    stereo_audio_out speaker (1)(48000, 1024);\n"
    "    wire(kb, 1, pick, 1);\n"
    "    wire(kb, 1, s, 1);\n"
    "    wire(pick, 1, s, 2);\n"
    "    wire(s, 1, speaker, 1);\n"
    "    wire(s, 1, speaker, 2);\n"
    "}\n";

// Magnitude of the Hann-windowed DFT of the left channel at hz.
double magnitude(const Wav& wav, size_t from, size_t length, double hz)
{
    const double w = 2.0 * std::numbers::pi * hz / wav.rate;
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < length; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(length));
        const double x = hann * wav.At(from + i, 0);
        re += x * std::cos(w * double(i));
        im -= x * std::sin(w * double(i));
    }
    return std::hypot(re, im);
}

TEST(PluckedStringRender, RingsAtTheStringsFrequency)
{
    TempDir dir;
    const std::string mom = dir.Write("plucked.mom", kPlucked);
    const std::string notes = dir.Write("notes.txt", "0.0 60 100 1.5\n");
    const std::string out = dir.File("plucked.wav");
    const ProgramRun run =
        RunProgram({kRender, mom, "--notes", notes, "--rate", "48000", "--seconds", "1.5", "--out", out}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    Wav wav;
    ASSERT_TRUE(ReadWav(out, wav));
    // The strongest frequency between 200 and 320 Hz, over 0.1 .. 0.6 s.
    const size_t from = 4800, length = 24000;
    double best = 0.0, best_mag = -1.0;
    for (double f = 200.0; f <= 320.0; f += 0.1) {
        const double m = magnitude(wav, from, length, f);
        if (m > best_mag) {
            best_mag = m;
            best = f;
        }
    }
    EXPECT_NEAR(best, 261.62, 0.005 * 261.62);
    EXPECT_GT(best_mag, 1000.0);   // it rings, well above the 16-bit floor
}

}  // namespace
