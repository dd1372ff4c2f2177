// corv-render playing a standard MIDI file, written byte by byte here, through
// keyboard -> portamento -> vco -> adsr -> vca -> audio_out: every note's
// pitch and onset are measured in the WAV and compared with values worked
// out from the file by hand (note number -> Hz, ticks -> seconds).
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace rendertest;

namespace {


// The keyboard follows the instrument's channel; the vco's default wave is a
// 0..1 pulse; the envelope sustains at 0.8 and releases in 20 ms.
const char kSynth[] =
    "module main(0 in, 0 out)(synth)\n"
    "{\n"
    "    keyboard    kb(1)(44100, 1, 1.0, 1);\n"
    "    portamento  glide(1)(44100, 1024, 0.01);\n"
    "    vco         osc(1)(44100, 1024);\n"
    "    adsr        env(1)(44100, 1024, 0.01, 0.02, 0.8, 0.02);\n"
    "    vca         amp(1)(44100, 1024);\n"
    "    audio_out   speaker(1)(44100, 1024);\n"
    "    wire(kb, 1, glide, 1);\n"
    "    wire(kb, 2, glide, 2);\n"
    "    wire(glide, 1, osc, 1);\n"
    "    wire(kb, 1, env, 1);\n"
    "    wire(osc, 1, amp, 1);\n"
    "    wire(env, 1, amp, 2);\n"
    "    wire(amp, 1, speaker, 1);\n"
    "}\n";

// ---- A standard MIDI file, format 1, 96 ticks per quarter note ------------
//
// Track 0, the tempo map: 600000 us per quarter (100 BPM) from tick 0, so one
// tick is 0.6 s / 96 = 6.25 ms; 400000 us per quarter (150 BPM) from tick
// 384 (= 2.4 s), one tick then 0.4 s / 96 = 4.1667 ms.
// Track 1, channel 1:
//   tick   seconds  event
//      0   0.000    on  60          alone
//     48   0.300    off 60          (0x80)
//     96   0.600    on  69          alone
//    144   0.900    off 69          (note-on, velocity 0, running status)
//    192   1.200    on  64
//    240   1.500    on  71          higher while 64 is held: new pitch
//    264   1.650    on  62          lower: nothing changes
//    288   1.800    off 71          falls back to 64 (glide, no retrigger)
//    312   1.950    off 62
//    336   2.100    off 64
//    432   2.600    on  57          after the tempo change: 2.4 + 48 * 0.4/96
//    480   2.800    off 57
// Pitches: f = 440 * 2^((n - 69) / 12) Hz (python3: 440*2**((n-69)/12)):
//   60 261.6256, 64 329.6276, 69 440.0, 71 493.8833, 57 220.0.

std::string test_midi_file()
{
    std::string header;
    header += std::string("\x00\x01", 2);   // format 1
    header += std::string("\x00\x02", 2);   // two tracks
    header += std::string("\x00\x60", 2);   // 96 ticks per quarter note
    const std::string tempo = track({
        {0, {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}},     // 600000 us
        {384, {0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80}},   // 400000 us
    });
    const std::string notes = track({
        {0, {0x90, 60, 100}},
        {48, {0x80, 60, 64}},
        {96, {0x90, 69, 100}},
        {144, {69, 0}},   // running status: note-on velocity 0
        {192, {64, 90}},
        {240, {71, 110}},
        {264, {62, 80}},
        {288, {0x80, 71, 0}},
        {312, {62, 0}},
        {336, {64, 0}},
        {432, {0x90, 57, 100}},
        {480, {0x80, 57, 0}},
    });
    return chunk("MThd", header) + chunk("MTrk", tempo) + chunk("MTrk", notes);
}

constexpr int kRate = 44100;

double sample(const Wav& wav, size_t i) { return wav.At(i, 0) / 32768.0; }

// Times (in samples, interpolated) at which the signal rises through `level`
// in [from, to).
std::vector<double> rising_crossings(const Wav& wav, size_t from, size_t to, double level)
{
    std::vector<double> out;
    for (size_t i = from + 1; i < to; ++i) {
        const double a = sample(wav, i - 1), b = sample(wav, i);
        if (a < level && b >= level)
            out.push_back(static_cast<double>(i - 1) + (level - a) / (b - a));
    }
    return out;
}

// Mean frequency of the pulse over a window of seconds: rising crossings of
// 0.3 (the pulse swings between 0 and the envelope's 0.8 sustain).
double frequency(const Wav& wav, double from, double to)
{
    const std::vector<double> c = rising_crossings(wav, static_cast<size_t>(from * kRate),
                                                   static_cast<size_t>(to * kRate), 0.3);
    if (c.size() < 3)
        return 0.0;
    return kRate * static_cast<double>(c.size() - 1) / (c.back() - c.front());
}

// First sample at or after `from` seconds whose level exceeds 0.05.
long onset(const Wav& wav, double from)
{
    for (size_t i = static_cast<size_t>(from * kRate); i < wav.Frames(); ++i)
        if (std::fabs(sample(wav, i)) > 0.05)
            return static_cast<long>(i);
    return -1;
}

double peak(const Wav& wav, double from, double to)
{
    double p = 0.0;
    for (size_t i = static_cast<size_t>(from * kRate); i < static_cast<size_t>(to * kRate); ++i)
        p = std::max(p, std::fabs(sample(wav, i)));
    return p;
}

TEST(MidiFileSynthRender, EveryNotesPitchAndOnsetInTheWav)
{
    TempDir dir;
    const std::string mid = dir.Write("tune.mid", test_midi_file());
    Wav wav;
    ASSERT_TRUE(RenderMom(dir, "synth.mom", kSynth, {"--midi", mid, "--seconds", "3.2"}, "tune.wav", wav));
    ASSERT_EQ(wav.rate, kRate);
    ASSERT_EQ(wav.Frames(), static_cast<size_t>(3.2 * kRate));

    struct Note {
        double start, end;   // seconds, from the ticks above
        double hz;           // from the note number above
        bool after_silence;  // its onset is the first sound after a rest
    };
    const Note notes[] = {
        {0.0, 0.3, 261.6256, true},  {0.6, 0.9, 440.0, true},     {1.2, 1.5, 329.6276, true},
        {1.5, 1.8, 493.8833, false}, {1.8, 2.1, 329.6276, false}, {2.6, 2.8, 220.0, true},
    };
    for (const Note& n : notes) {
        SCOPED_TRACE(n.start);
        // Inside the note, clear of its attack, decay, glide and release.
        EXPECT_NEAR(frequency(wav, n.start + 0.05, n.end - 0.02), n.hz, n.hz * 0.003);
        const double period = kRate / n.hz;
        const long expected = std::lround(n.start * kRate);
        if (n.after_silence) {
            // The gate opens 16 samples after the note (the keyboard's gap);
            // the attack passes 0.05 within 23 samples, and the pulse's next
            // high part comes within one period.
            const long at = onset(wav, std::max(0.0, n.start - 0.1));
            EXPECT_GE(at, expected);
            EXPECT_LE(at, expected + 16 + 23 + std::lround(period) + 8);
        }
    }

    // 71 over a held 64: the first period of the new pitch starts within a few
    // periods of its tick (the gap and the envelope's restart in between).
    const std::vector<double> c = rising_crossings(wav, static_cast<size_t>(1.4 * kRate),
                                                   static_cast<size_t>(1.7 * kRate), 0.3);
    double change = -1;
    for (size_t i = 1; i < c.size(); ++i) {
        if (c[i] - c[i - 1] < 0.5 * (kRate / 329.6276 + kRate / 493.8833)) {
            change = c[i - 1];
            break;
        }
    }
    EXPECT_GE(change, 1.5 * kRate - kRate / 329.6276);
    EXPECT_LE(change, 1.5 * kRate + 16 + 441 + 2 * kRate / 493.8833);

    // 62 under 71 changes nothing: one pitch from 1.55 to 1.78 s.
    EXPECT_NEAR(frequency(wav, 1.55, 1.66), 493.8833, 1.5);
    EXPECT_NEAR(frequency(wav, 1.66, 1.78), 493.8833, 1.5);

    // Silence between the notes, once the 20 ms release is over.
    EXPECT_LT(peak(wav, 0.35, 0.59), 0.002);
    EXPECT_LT(peak(wav, 0.95, 1.19), 0.002);
    EXPECT_LT(peak(wav, 2.15, 2.59), 0.002);
    EXPECT_LT(peak(wav, 2.85, 3.2), 0.002);
}

}  // namespace
