// corv-render playing a plucked string and a plucked tuning fork: a
// keyboard's gate plucks a plectrum whose force drives the catalogue's
// default string (its damper lifted by the same gate), or the fork (its
// damper gate the same). The string's first partial in the WAV lies at the
// string's frequency; the fork's four resonators at the frequencies
// fork_golden.py works out, the tine moved by state text with old_new 0.
#include "tests/modules/modal/fork_golden.inc"
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

using namespace rendertest;

namespace {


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
    const std::string notes = dir.Write("notes.txt", "0.0 60 100 1.5\n");
    Wav wav;
    ASSERT_TRUE(
        RenderMom(dir, "plucked.mom", kPlucked, {"--notes", notes, "--rate", "48000", "--seconds", "1.5"}, "plucked.wav", wav));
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

// The strongest frequency within 3 % of hz over the window.
double peak_near(const Wav& wav, size_t from, size_t length, double hz, double* magnitude_out = nullptr)
{
    double best = hz, best_mag = -1.0;
    for (double f = hz * 0.97; f <= hz * 1.03; f += hz * 0.0005) {
        const double m = magnitude(wav, from, length, f);
        if (m > best_mag) {
            best_mag = m;
            best = f;
        }
    }
    if (magnitude_out)
        *magnitude_out = best_mag;
    return best;
}

const char kForked[] =
    "module main(0 in, 0 out)(forked)\n"
    "{\n"
    "    keyboard         kb (1)(48000, 1, 1.0, 1);\n"
    "    plectre          pick (1)(48000, 1024, 500, 0.02);\n"
    "    fork             f (1)(48000, 1024);\n"
    "    stereo_audio_out speaker (1)(48000, 1024);\n"
    "    wire(kb, 1, pick, 1);\n"
    "    wire(kb, 1, f, 1);\n"
    "    wire(pick, 1, f, 2);\n"
    "    wire(f, 1, speaker, 1);\n"
    "    wire(f, 1, speaker, 2);\n"
    "}\n";

TEST(ForkRender, ResonatorsRingAtTheirStringsAndTheTineFollowsOldNew)
{
    namespace fg = fork_golden;
    TempDir dir;
    const std::string notes = dir.Write("notes.txt", "0.0 60 100 0.5\n");
    const std::string state = dir.Write("state.txt", "main forked\n{\n  fork f\n  {\n     old_new 0\n  }\n}\n");
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "old_new 0 read" : "as created");
        std::vector<std::string> options = {"--notes", notes, "--rate", "48000", "--seconds", "0.5"};
        if (moved) {
            options.push_back("--state");
            options.push_back(state);
        }
        Wav wav;
        ASSERT_TRUE(RenderMom(dir, "forked.mom", kForked, options, moved ? "moved.wav" : "forked.wav", wav));
        int peak = 0;
        for (int16_t s : wav.samples)
            peak = std::max(peak, std::abs(int(s)));
        EXPECT_LT(peak, 32767);   // not clipped
        // tone, tine, noise, second tine partial
        const double expected[] = {fg::kHz[0], moved ? fg::kHz[4] : fg::kHz[1], fg::kHz[2],
                                   2.8169 * (moved ? fg::kHz[4] : fg::kHz[1])};
        for (double hz : expected) {
            SCOPED_TRACE(hz);
            double m = 0.0;
            EXPECT_NEAR(peak_near(wav, 0, 4800, hz, &m), hz, 0.005 * hz);
            EXPECT_GT(m, 1000.0);
        }
    }
}

// A keyboard's gate (channel 1 of a MIDI file) on the noise damper, whose
// balance 0.5 (state text) shares the strength between lift and fall; the
// sustain pedal (controller 64) holds the damper up.
const char kDamped[] =
    "module main(0 in, 0 out)(damped)\n"
    "{\n"
    "    keyboard         kb (1)(48000, 1, 1.0, 1);\n"
    "    noise_damper     nd (1)(48000, 1024, 500, 1);\n"
    "    stereo_audio_out speaker (1)(48000, 1024);\n"
    "    wire(kb, 1, nd, 1);\n"
    "    wire(nd, 1, speaker, 1);\n"
    "    wire(nd, 1, speaker, 2);\n"
    "}\n";

TEST(NoiseDamperRender, BurstsFollowKeysAndPedalFromAMidiFile)
{
    // One tick is 10 ms: 100 ticks per quarter note of 1 s.
    std::string header = std::string("\x00\x00\x00\x01\x00\x64", 6);
    const struct {
        uint32_t tick;
        std::vector<uint8_t> bytes;
        bool burst;
    } rows[] = {
        {10, {0x90, 60, 100}, true},    // key press: lift
        {30, {0x80, 60, 0}, true},      // key release: fall
        {50, {0xB0, 64, 127}, false},   // pedal down
        {60, {0x90, 60, 100}, false},   // held up by the pedal: no lift
        {80, {0x80, 60, 0}, false},     // and no fall
        {90, {0xB0, 64, 0}, false},     // pedal up alone
        {110, {0x90, 60, 100}, true},   // lift
        {130, {0x80, 60, 0}, true},     // fall
    };
    std::vector<Ev> events = {{0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}}};
    for (const auto& r : rows)
        events.push_back({r.tick, r.bytes});
    TempDir dir;
    const std::string mid = dir.Write("damper.mid", chunk("MThd", header) + chunk("MTrk", track(events)));
    const std::string state =
        dir.Write("state.txt", "main damped\n{\n  noise_damper nd\n  {\n     balance 0.5\n  }\n}\n");
    Wav wav;
    ASSERT_TRUE(RenderMom(dir, "damped.mom", kDamped,
                          {"--midi", mid, "--state", state, "--rate", "48000", "--seconds", "1.6"}, "damped.wav", wav));
    // The loudest sample within 20 ms of each event (a burst lasts about a
    // millisecond; between bursts the output is the guard offsets only).
    for (const auto& r : rows) {
        const size_t from = size_t(r.tick) * 480;
        int peak = 0;
        for (size_t i = from; i < from + 960 && i < wav.Frames(); ++i)
            peak = std::max(peak, std::abs(int(wav.At(i, 0))));
        if (r.burst)
            EXPECT_GT(peak, 100) << "tick " << r.tick;
        else
            EXPECT_LT(peak, 5) << "tick " << r.tick;
    }
}

}  // namespace
