// corv-render playing a voice from the multi sequencer in place of a
// keyboard: its gate drives an adsr, its pitch a vco and its velocity a
// second vca. Each note's frequency, found as the peak of the left channel's
// spectrum while the note sounds, is 261.62 Hz x 2^(its pitch in volts), the
// pitch being note / 12 - 5 + (fine - 63) / 1200; the right channel carries
// the pitch output (x 1/8) that tells the notes apart.
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace rendertest;

namespace {

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;

const char kVoice[] =
    "module main(0 in, 0 out)(voice)\n"
    "{\n"
    "    sequencer         seq(1)(44100, 1024);\n"
    "    adsr              env(1)(44100, 1024, 0.005, 0.01, 0.8, 0.01);\n"
    "    vco               osc(1)(44100, 1024);\n"
    "    vca               amp(1)(44100, 1024);\n"
    "    vca               vel(1)(44100, 1024);\n"
    "    constant          w_pitch(0)(44100, 1024, 0.125);\n"
    "    vca               pitch(0)(44100, 1024);\n"
    "    stereo_audio_out  speaker(1)(44100, 1024);\n"
    "    wire(seq, 4, env, 1);\n"
    "    wire(seq, 5, osc, 1);\n"
    "    wire(osc, 1, amp, 1);\n"
    "    wire(env, 1, amp, 2);\n"
    "    wire(amp, 1, vel, 1);\n"
    "    wire(seq, 6, vel, 2);\n"
    "    wire(vel, 1, speaker, 1);\n"
    "    wire(seq, 5, pitch, 1);\n"
    "    wire(w_pitch, 1, pitch, 2);\n"
    "    wire(pitch, 1, speaker, 2);\n"
    "}\n";

struct Note {
    int note, fine, velocity;
};

// Four steps, every one gated: 0 V, 1 V, 12 cents and a fifth less 23 cents.
const Note kNotes[4] = {{60, 63, 127}, {72, 63, 100}, {60, 75, 90}, {67, 40, 127}};

std::string pattern_line()
{
    char word[16];
    std::string line = "p 7f 333 ";   // last step 3, also when a pass ends
    for (int d = 0; d < 16; ++d) {
        const Note n = kNotes[d % 4];
        snprintf(word, sizeof word, "%x ", static_cast<unsigned>(n.note << 24 | n.fine << 16 | n.velocity));
        line += word;
    }
    return line + "aaaaaaaa \n";   // every step's gate bit (31 - 2s), no slides
}

double volts(const Note& n) { return n.note / 12.0 - 5.0 + (n.fine - 63) / 1200.0; }

// |DFT| of x[from, from + n) at frequency f, Hann-windowed.
double magnitude(const Wav& wav, int from, int n, double f)
{
    double re = 0, im = 0;
    for (int k = 0; k < n; ++k) {
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * k / n);
        const double x = w * wav.At(static_cast<size_t>(from + k), 0);
        re += x * std::cos(kTwoPi * f * k / kRate);
        im -= x * std::sin(kTwoPi * f * k / kRate);
    }
    return std::hypot(re, im);
}

// The spectrum's peak within 3% of guess: a grid, then a parabola.
double peak_frequency(const Wav& wav, int from, int n, double guess)
{
    const double step = guess * 0.0005;
    double best_f = guess;
    double best = -1;
    for (double f = guess * 0.97; f <= guess * 1.03; f += step) {
        const double m = magnitude(wav, from, n, f);
        if (m > best) {
            best = m;
            best_f = f;
        }
    }
    const double a = magnitude(wav, from, n, best_f - step), c = magnitude(wav, from, n, best_f + step);
    const double denominator = a - 2 * best + c;
    return denominator < 0 ? best_f + 0.5 * step * (a - c) / denominator : best_f;
}

TEST(MultiVoice, EachNotesFrequencyFollowsItsPitch)
{
    TempDir dir;
    const std::string line = pattern_line();
    const std::string state = "main voice\n{\n  sequencer seq\n  {\n  current_state 1\n  patterns 1\n" + line +
                              "}\n}\n";
    const std::string state_path = dir.Write("voice.txt", state);
    Wav wav;
    ASSERT_TRUE(RenderMom(dir, "voice.mom", kVoice, {"--state", state_path, "--seconds", "1.2"}, "voice.wav", wav));
    ASSERT_EQ(wav.channels, 2);

    // The notes start where the pitch output changes.
    std::vector<int> starts;
    for (size_t i = 1; i < wav.Frames(); ++i)
        if (wav.At(i, 1) != wav.At(i - 1, 1))
            starts.push_back(static_cast<int>(i));
    ASSERT_GE(starts.size(), 6u);
    int checked = 0;
    for (int start : starts) {
        if (start + 2600 > static_cast<int>(wav.Frames()))
            break;
        const double v = wav.At(static_cast<size_t>(start), 1) / 32768.0 * 8.0;
        const Note* playing = nullptr;
        for (const Note& n : kNotes)
            if (std::abs(volts(n) - v) < 0.002)
                playing = &n;
        ASSERT_NE(playing, nullptr) << start << " " << v;
        const double expected = 261.62 * std::pow(2.0, volts(*playing));
        // The gate lasts 30 pulses (about 2756 samples): measure after the attack.
        const double f = peak_frequency(wav, start + 600, 2000, expected);
        EXPECT_NEAR(f / expected, 1.0, 0.0015) << "note " << playing->note << " fine " << playing->fine;
        ++checked;
    }
    EXPECT_GE(checked, 6);
}

}  // namespace
