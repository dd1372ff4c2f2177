// corv-render playing a chord through polykey (4 voices) -> one vco, adsr and
// vca per voice clone -> polymixer -> stereo_audio_out, from a MIDI file
// written here. An all-notes-off and, 2000 frames later, a new note fall
// into one render call of four engine blocks (--block 4096): the chord stops
// and the new note sounds. Pitches are measured by a DFT over each note's
// window.
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

using namespace rendertest;

namespace {


const std::string kPoly = std::string("module voice(2 in, 1 out)(float g)\n"
                                      "{\n"
                                      "    vco   osc(1)(44100, 1024);\n"
                                      "    adsr  env(1)(44100, 1024, 0.01, 0.02, 0.25, 0.02);\n"
                                      "    vca   amp(1)(44100, 1024);\n"
                                      "    wire(in, 2, osc, 1);\n"
                                      "    wire(in, 1, env, 1);\n"
                                      "    wire(osc, 1, amp, 1);\n"
                                      "    wire(env, 1, amp, 2);\n"
                                      "    wire(amp, 1, out, 1);\n"
                                      "}\n"
                                      "\n") +
                          FourVoiceMain("poly", "    stereo_audio_out  speaker(1)(44100, 1024);\n",
                                        "    wire(mix, 1, speaker, 1);\n"
                                        "    wire(mix, 1, speaker, 2);\n");

constexpr int kRate = 44100;
// 441 ticks per quarter note at 10000 us per quarter: one tick is one frame.
constexpr uint32_t kNotesOff = 5 * 4096 + 500;   // inside the sixth render call of 4096
constexpr uint32_t kNewNote = kNotesOff + 2000;  // the same call, two engine blocks later

std::string chord_file()
{
    std::string header;
    header += std::string("\x00\x00", 2);   // format 0
    header += std::string("\x00\x01", 2);   // one track
    header += std::string("\x01\xB9", 2);   // 441 ticks per quarter note
    const std::string notes = track({
        {0, {0xFF, 0x51, 0x03, 0x00, 0x27, 0x10}},   // 10000 us per quarter
        {0, {0x90, 60, 100}},
        {0, {0x90, 64, 100}},
        {0, {0x90, 67, 100}},
        {kNotesOff, {0xB0, 123, 0}},
        {kNewNote, {0x90, 72, 100}},
    });
    return chunk("MThd", header) + chunk("MTrk", notes);
}

// Amplitude of the component at hz over frames [from, to) of the left channel.
double amplitude(const Wav& wav, double hz, size_t from, size_t to)
{
    std::complex<double> sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += wav.At(i, 0) / 32768.0 * std::polar(1.0, -2.0 * M_PI * hz * static_cast<double>(i) / kRate);
    return 2.0 * std::abs(sum) / static_cast<double>(to - from);
}

double peak(const Wav& wav, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t i = from; i < to; ++i)
        p = std::max(p, std::fabs(wav.At(i, 0) / 32768.0));
    return p;
}

double hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

TEST(PolykeyChainRender, ChordThenAllNotesOffThenANewNoteInOneRenderCall)
{
    TempDir dir;
    const std::string mid = dir.Write("chord.mid", chord_file());
    Wav wav;
    ASSERT_TRUE(RenderMom(dir, "poly.mom", kPoly, {"--midi", mid, "--block", "4096", "--seconds", "1.0"}, "poly.wav", wav));
    ASSERT_EQ(wav.rate, kRate);
    ASSERT_EQ(wav.Frames(), static_cast<size_t>(kRate));

    // The chord, clear of the attack: each of its notes is there, a note
    // that is not played is not. Windows of 0.4 s resolve 2.5 Hz.
    const size_t chord_from = 4410, chord_to = 4410 + 17640;
    const double a60 = amplitude(wav, hz(60), chord_from, chord_to);
    for (int note : {60, 64, 67}) {
        SCOPED_TRACE(note);
        EXPECT_GT(amplitude(wav, hz(note), chord_from, chord_to), 0.05);
        EXPECT_NEAR(amplitude(wav, hz(note), chord_from, chord_to), a60, 0.1 * a60);
    }
    EXPECT_LT(amplitude(wav, hz(62), chord_from, chord_to), 0.1 * a60);

    // All notes off: the release (20 ms) has ended well before the new note.
    EXPECT_LT(peak(wav, kNotesOff + 1500, kNewNote), 0.01);

    // The new note sounds to the end, alone, at the chord notes' level.
    const size_t note_from = kNewNote + 2205, note_to = kRate;
    const double a72 = amplitude(wav, hz(72), note_from, note_to);
    EXPECT_NEAR(a72, a60, 0.1 * a60);
    for (int note : {60, 64, 67})
        EXPECT_LT(amplitude(wav, hz(note), note_from, note_to), 0.1 * a60) << note;
}

}  // namespace
