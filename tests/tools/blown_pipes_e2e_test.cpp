// corv-render playing the flute and the organ from MOM text. The flute is
// blown by an envelope on a keyboard's gate and fingered by its pitch; the
// organ plays one pipe per voice of a 4-voice polykey. Every note of the
// range sustains a steady periodic tone whose fundamental rises with the note
// in each register; notes below the organ's range stay silent; a note change
// within an organ voice starts the new pipe from silence.
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace rendertest;

namespace {

constexpr int kRate = 44100;

const char kFlute[] =
    "module main(0 in, 0 out)(flute)\n"
    "{\n"
    "    keyboard         kb(1)(44100, 1, 1.0, 1);\n"
    "    adsr             breath(1)(44100, 1024, 0.05, 0.1, 1.0, 0.05);\n"
    "    flute_resonator  pipe(1)(44100, 1024);\n"
    "    constant         loudness(0)(44100, 1024, 0.25);\n"
    "    vca              amp(1)(44100, 1024);\n"
    "    audio_out        speaker(1)(44100, 1024);\n"
    "    wire(kb, 1, breath, 1);\n"
    "    wire(kb, 1, pipe, 1);\n"
    "    wire(breath, 1, pipe, 2);\n"
    "    wire(kb, 2, pipe, 3);\n"
    "    wire(pipe, 1, amp, 1);\n"
    "    wire(loudness, 1, amp, 2);\n"
    "    wire(amp, 1, speaker, 1);\n"
    "}\n";

// One organ per voice: the voice's gate blows it, its pitch picks the pipe.
const std::string kOrgan = std::string("module voice(2 in, 1 out)(float g)\n"
                                        "{\n"
                                        "    organ  pipe(1)(44100, 1024);\n"
                                        "    wire(in, 1, pipe, 1);\n"
                                        "    wire(in, 1, pipe, 2);\n"
                                        "    wire(in, 2, pipe, 3);\n"
                                        "    wire(pipe, 1, out, 1);\n"
                                        "}\n"
                                        "\n") +
                            FourVoiceMain("chorus_of_pipes",
                                          "    constant   loudness(0)(44100, 1024, 0.2);\n"
                                          "    vca        amp(1)(44100, 1024);\n"
                                          "    audio_out  speaker(1)(44100, 1024);\n",
                                          "    wire(mix, 1, amp, 1);\n"
                                          "    wire(loudness, 1, amp, 2);\n"
                                          "    wire(amp, 1, speaker, 1);\n");

// A note list line: start, note, velocity, length (seconds).
std::string note_line(double start, int note, double length)
{
    return std::to_string(start) + " " + std::to_string(note) + " 100 " + std::to_string(length) + "\n";
}

// Renders the instrument playing the note list; the left channel.
std::vector<double> render(const TempDir& dir, const std::string& mom_text, const std::string& notes, double seconds)
{
    const std::string notes_file = dir.Write("notes.txt", notes);
    Wav wav;
    if (!RenderMom(dir, "pipes.mom", mom_text,
                   {"--notes", notes_file, "--rate", std::to_string(kRate), "--seconds", std::to_string(seconds)},
                   "pipes.wav", wav))
        return {};
    return Channel(wav, 0);
}

double rms(const std::vector<double>& x, size_t from, size_t n)
{
    double e = 0;
    for (size_t i = from; i < from + n && i < x.size(); ++i)
        e += x[i] * x[i];
    return std::sqrt(e / static_cast<double>(n));
}

struct Tone {
    double rms = 0;
    double first_half = 0, second_half = 0;   // levels of the two halves
    double correlation = 0;                   // normalised autocorrelation at the period
    int period = 0;                           // samples
    double hz = 0;                            // the fundamental, the peak's lag refined by a parabola
};

constexpr int kMaxLag = 800;

// The tone over [from, from + length): its levels and the lag (20..800
// samples) of the first peak of its normalised autocorrelation.
Tone tone_of(const std::vector<double>& x, double from_s, double length_s)
{
    const size_t from = static_cast<size_t>(from_s * kRate);
    const size_t n = static_cast<size_t>(length_s * kRate) - kMaxLag;
    Tone t;
    if (from + n + kMaxLag > x.size())
        return t;
    t.rms = rms(x, from, n + kMaxLag);
    t.first_half = rms(x, from, (n + kMaxLag) / 2);
    t.second_half = rms(x, from + (n + kMaxLag) / 2, (n + kMaxLag) / 2);
    double energy = 0;
    for (size_t i = 0; i < n; ++i)
        energy += x[from + i] * x[from + i];
    std::vector<double> r(kMaxLag + 2, 0.0);
    double best = -1;
    for (int lag = 20; lag <= kMaxLag + 1; ++lag) {
        double c = 0, e = 0;
        for (size_t i = 0; i < n; ++i) {
            const double y = x[from + i + static_cast<size_t>(lag)];
            c += x[from + i] * y;
            e += y * y;
        }
        r[static_cast<size_t>(lag)] = c / std::sqrt(energy * e + 1e-30);
        if (lag > kMaxLag)
            break;
        if (r[static_cast<size_t>(lag)] > best + 1e-9) {
            best = r[static_cast<size_t>(lag)];
            t.period = lag;
        }
        if (best > 0.9 && r[static_cast<size_t>(lag)] < best - 0.2)
            break;   // past the first period's peak (the lag after it is computed)
    }
    t.correlation = best;
    if (t.period > 20 && t.period < kMaxLag) {
        const double a = r[static_cast<size_t>(t.period) - 1], b = r[static_cast<size_t>(t.period)],
                     c = r[static_cast<size_t>(t.period) + 1];
        const double d = a - 2 * b + c;
        t.hz = kRate / (t.period + (d < 0 ? 0.5 * (a - c) / d : 0.0));
    }
    return t;
}

// A sustained tone of the note: audible, periodic, at a steady level, its
// fundamental within a quarter tone of the equal-tempered note (A4 440 Hz).
void expect_sustained(const Tone& t, int note)
{
    EXPECT_GT(t.rms, 1e-3);
    EXPECT_GT(t.correlation, 0.9);
    EXPECT_LT(std::fabs(std::log(t.second_half / t.first_half)), std::log(1.25));
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    EXPECT_LT(std::fabs(1200.0 * std::log2(t.hz / hz)), 50.0) << t.hz << " Hz";
}

}  // namespace

// Notes 60..91, each held 1 s; the last half second of each is measured.
TEST(BlownPipesRender, FluteSustainsEveryNoteRisingInEachRegister)
{
    TempDir dir;
    constexpr double kStep = 1.2, kHeld = 1.0;
    std::string notes;
    for (int n = 60; n <= 91; ++n)
        notes += note_line((n - 60) * kStep + 0.05, n, kHeld);
    const std::vector<double> x = render(dir, kFlute, notes, 32 * kStep + 0.1);
    ASSERT_FALSE(x.empty());
    std::vector<Tone> tones;
    for (int n = 60; n <= 91; ++n) {
        SCOPED_TRACE(n);
        tones.push_back(tone_of(x, (n - 60) * kStep + 0.05 + kHeld - 0.5, 0.5));
        expect_sustained(tones.back(), n);
    }
    // Within each register (60-72, 73-84, 85-91) the period shortens.
    for (const auto& [a, b] : {std::pair{60, 72}, std::pair{73, 84}, std::pair{85, 91}})
        for (int n = a + 1; n <= b; ++n)
            EXPECT_LT(tones[static_cast<size_t>(n - 60)].period * 0.99, tones[static_cast<size_t>(n - 61)].period)
                << "note " << n;
}

// Notes 30..96 one after another through the four voices, each held 1 s:
// the pipes 36..96 speak, the notes below them stay silent, and the tone
// rises with the note.
TEST(BlownPipesRender, OrganVoicesSustainTheirPipesAndLowNotesAreSilent)
{
    TempDir dir;
    constexpr double kStep = 1.1, kHeld = 1.0;
    std::string notes;
    for (int n = 30; n <= 96; ++n)
        notes += note_line((n - 30) * kStep + 0.05, n, kHeld);
    const std::vector<double> x = render(dir, kOrgan, notes, 67 * kStep + 0.1);
    ASSERT_FALSE(x.empty());
    int previous = 0;
    for (int n = 30; n <= 96; ++n) {
        SCOPED_TRACE(n);
        const double start = (n - 30) * kStep + 0.05;
        if (n < 36) {
            EXPECT_LT(rms(x, static_cast<size_t>(start * kRate), static_cast<size_t>(kHeld * kRate)), 1e-4);
            continue;
        }
        const Tone t = tone_of(x, start + kHeld - 0.5, 0.5);
        expect_sustained(t, n);
        if (previous != 0 && n > 48) {   // past the bass pipes, whose harmonics may lead
            EXPECT_LT(t.period * 0.95, previous);
        }
        previous = t.period;
    }
}

// Four notes enter one after another and are held together: every entry
// adds a sounding pipe, so all four voices play at once.
TEST(BlownPipesRender, OrganFourVoicesSoundTogether)
{
    TempDir dir;
    const int chord[] = {60, 64, 67, 72};
    std::string notes;
    for (int v = 0; v < 4; ++v)
        notes += note_line(0.05 + 0.5 * v, chord[v], 2.2 - 0.5 * v);
    const std::vector<double> x = render(dir, kOrgan, notes, 2.5);
    ASSERT_FALSE(x.empty());
    double previous = 0;
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        const double level = rms(x, static_cast<size_t>((0.35 + 0.5 * v) * kRate), static_cast<size_t>(0.2 * kRate));
        EXPECT_GT(level, previous + 1e-4);
        previous = level;
    }
}

// Played legato from a monophonic keyboard the organ changes its pipe while
// the gate stays up: the new pipe and the jet start from silence, so the
// first millisecond after the change is far below the level held before it.
TEST(BlownPipesRender, OrganNoteChangeStartsTheNewPipeFromSilence)
{
    TempDir dir;
    const std::string mom = std::string(kFlute).replace(std::string(kFlute).find("flute_resonator"), 15, "organ");
    const std::vector<double> x = render(dir, mom, note_line(0.05, 60, 1.0) + note_line(0.6, 67, 0.8), 1.6);
    ASSERT_FALSE(x.empty());
    const size_t change = static_cast<size_t>(0.6 * kRate);
    const double before = rms(x, change - static_cast<size_t>(0.2 * kRate), static_cast<size_t>(0.2 * kRate));
    const double onset = rms(x, change, static_cast<size_t>(0.001 * kRate));
    const double after = rms(x, static_cast<size_t>(1.1 * kRate), static_cast<size_t>(0.2 * kRate));
    EXPECT_GT(before, 1e-3);
    EXPECT_GT(after, 1e-3);
    EXPECT_LT(onset, before * 0.1);
}
