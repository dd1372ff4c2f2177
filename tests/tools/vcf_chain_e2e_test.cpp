// corv-render playing one note through polykey -> vco -> vlowpass4 -> vca ->
// polymixer -> stereo_audio_out, a vadsr on the filter's first cutoff
// modulation inlet and a linear vadsr on the vca. The WAV shows the
// amplitude envelope's attack and release times, the cutoff the envelope
// opens (two octaves above the 100 Hz base: 400 Hz) and the filter's slope
// above it, measured against the same instrument with the filter opened.
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace rendertest;

namespace {


const char kInstrument[] =
    "module voice(2 in, 1 out)(float g)\n"
    "{\n"
    "    vco        osc(1)(44100, 1024);\n"
    "    vlowpass4  flt(1)(44100, 1024, 100, 0.001);\n"
    "    vadsr      fenv(1)(44100, 1024, 0.005, 0.005, 1, 2);\n"
    "    vadsr      aenv(1)(44100, 1024, 0.05, 0.01, 1, 0.2);\n"
    "    vca        amp(1)(44100, 1024);\n"
    "    wire(in, 2, osc, 1);\n"
    "    wire(in, 1, fenv, 1);\n"
    "    wire(in, 1, aenv, 1);\n"
    "    wire(osc, 1, flt, 1);\n"
    "    wire(fenv, 1, flt, 2);\n"
    "    wire(flt, 1, amp, 1);\n"
    "    wire(aenv, 1, amp, 2);\n"
    "    wire(amp, 1, out, 1);\n"
    "}\n"
    "\n"
    "module main(0 in, 0 out)(poly)\n"
    "{\n"
    "    polykey           kb(1)(44100, 1, 1.0, 1, 1);\n"
    "    voice             v1(1)(1.0);\n"
    "    polymixer         mix(1)(44100, 1024, 1);\n"
    "    stereo_audio_out  speaker(1)(44100, 1024);\n"
    "    wire(kb, 1, v1, 1);\n"
    "    wire(kb, 2, v1, 2);\n"
    "    wire(v1, 1, mix, 1);\n"
    "    wire(mix, 1, speaker, 1);\n"
    "    wire(mix, 1, speaker, 2);\n"
    "}\n";

// The filter envelope moves the cutoff by 2 octaves per unit; the amplitude
// envelope runs straight segments.
std::string state(const char* filter_line)
{
    return std::string("compiled_main poly version 1\n{\n  voice v1 version 1\n  {\n"
                       "    vlowpass4 flt version 1\n    {\n       ") +
           filter_line +
           "\n    }\n    vadsr aenv version 1\n    {\n       linear       1\n    }\n  }\n}\n";
}

constexpr int kRate = 44100;
constexpr double kNoteOn = 0.1, kNoteOff = 0.7;   // note 60 from 0.1 s for 0.6 s

// Amplitude of the component at hz over frames [from, to) of the left
// channel, Hann-windowed (the strong fundamental must not leak into the
// far harmonics).
double amplitude(const Wav& wav, double hz, size_t from, size_t to)
{
    std::complex<double> sum = 0.0;
    double weight = 0.0;
    for (size_t i = from; i < to; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i - from) / static_cast<double>(to - from));
        sum += w * wav.At(i, 0) / 32768.0 * std::polar(1.0, -2.0 * M_PI * hz * static_cast<double>(i) / kRate);
        weight += w;
    }
    return 2.0 * std::abs(sum) / weight;
}

// RMS of the left channel in 5 ms windows from the start.
std::vector<double> envelope(const Wav& wav)
{
    const size_t n = kRate / 200;
    std::vector<double> out;
    for (size_t first = 0; first + n <= wav.Frames(); first += n) {
        double sum = 0.0;
        for (size_t i = first; i < first + n; ++i)
            sum += std::pow(wav.At(i, 0) / 32768.0, 2);
        out.push_back(std::sqrt(sum / static_cast<double>(n)));
    }
    return out;
}

Wav render(TempDir& dir, const char* name, const char* filter_line)
{
    const std::string notes = dir.Write("notes.txt", "0.1 60 100 0.6\n");
    const std::string st = dir.Write(std::string(name) + ".state", state(filter_line));
    Wav wav;
    RenderMom(dir, "vcf.mom", kInstrument, {"--notes", notes, "--seconds", "1.2", "--state", st},
              std::string(name) + ".wav", wav);
    return wav;
}

}  // namespace

TEST(VcfChainRender, EnvelopeTimesCutoffAndSlope)
{
    TempDir dir;
    const Wav filtered = render(dir, "filtered", "modulation1  2");
    const Wav open = render(dir, "open", "cutoff       20000");
    ASSERT_EQ(filtered.Frames(), static_cast<size_t>(1.2 * kRate));
    ASSERT_EQ(open.Frames(), filtered.Frames());

    // Response of the filter at harmonic h of note 60, in dB, over the held
    // part of the note.
    const double f0 = 440.0 * std::pow(2.0, -9.0 / 12.0);
    const size_t from = static_cast<size_t>(0.3 * kRate), to = static_cast<size_t>(0.6 * kRate);
    const auto response = [&](int h) {
        return 20.0 * std::log10(amplitude(filtered, h * f0, from, to) / amplitude(open, h * f0, from, to));
    };
    // A critically damped 4-pole low-pass at 400 Hz: -6.2 dB at 262 Hz,
    // -17.3 dB at 523 Hz (the envelope opened it two octaves).
    EXPECT_NEAR(response(1), -6.2, 1.5);
    EXPECT_NEAR(response(2), -17.3, 1.5);
    // Four to eight times the cutoff: near 24 dB per octave.
    EXPECT_NEAR(response(6) - response(12), 24.0, 3.0);
    EXPECT_NEAR(response(7) - response(14), 24.0, 3.0);

    // The amplitude envelope: a straight 50 ms attack from the note's start,
    // a straight 200 ms release from its end.
    const std::vector<double> level = envelope(filtered);
    const auto window = [](double seconds) { return static_cast<size_t>(seconds * 200.0 + 0.5); };
    double held = 0.0;
    for (size_t k = window(0.3); k < window(0.6); ++k)
        held += level[k] / static_cast<double>(window(0.6) - window(0.3));
    ASSERT_GT(held, 0.1);
    EXPECT_LT(level[window(kNoteOn) - 1], 1e-4);
    size_t reached = window(kNoteOn);
    while (reached < level.size() && level[reached] < 0.9 * held)
        ++reached;
    EXPECT_NEAR(static_cast<double>(reached) / 200.0 - kNoteOn, 0.045, 0.006);
    size_t fallen = window(kNoteOff);
    while (fallen < level.size() && level[fallen] > 0.1 * held)
        ++fallen;
    EXPECT_NEAR(static_cast<double>(fallen) / 200.0 - kNoteOff, 0.18, 0.011);
    EXPECT_LT(level[window(kNoteOff + 0.21)], 1e-4);
}
