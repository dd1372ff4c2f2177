// corv-render playing struck plates: a keyboard whose gate strikes a mallet
// and lifts the plate's damper and whose pitch tunes the plate, three notes
// one after the other. The partials and their decays found in the written
// WAV against modal_partials.py; a closed damper; the resonators refused
// from instrument text.
#include "tests/modules/modal/modal_partials.inc"
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

using namespace rendertest;
namespace mp = modal_partials;

namespace {


// The gate strikes the mallet and lifts the damper; the plate is the
// catalogue's default with decay 0.5. A strength of 0.25 keeps the first
// strike's peak below full scale (1 V).
const char kPlates[] =
    "module main(0 in, 0 out)(plates)\n"
    "{\n"
    "    keyboard         kb (1)(48000, 1, 1.0, 1);\n"
    "    mallet           m (1)(48000, 1024, 500, 0.25);\n"
    "    plate            p (1)(48000, 1024, 1.2, 1.0, 261.62, 0.5, 25, 0.3, 0.25, 0.3, 0.25);\n"
    "    stereo_audio_out speaker (1)(48000, 1024);\n"
    "    wire(kb, 1, m, 1);\n"
    "    wire(kb, 1, p, 1);\n"
    "    wire(m, 1, p, 2);\n"
    "    wire(kb, 2, p, 3);\n"
    "    wire(p, 1, speaker, 1);\n"
    "    wire(p, 1, speaker, 2);\n"
    "}\n";

constexpr double kStart[] = {0.0, 2.0, 4.0};   // seconds, one note each
constexpr double kHeld = 1.5;                  // seconds until the damper closes
constexpr double kStrike = 111.0 / 48000.0;    // the mallet's contact delay
// Then a short high note: its damper closes while the plate rings loudly,
// and its fundamental lasts several periods even at the closed decay.
constexpr double kDampedStart = 6.0, kDampedHeld = 0.1;

// Magnitude of the Hann-windowed DFT of the left channel over
// [from, from + length) frames at hz.
double magnitude(const Wav& wav, size_t from, size_t length, double hz)
{
    const double w = 2.0 * std::numbers::pi * hz / wav.rate;
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < length; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length));
        const double x = hann * wav.At(from + i, 0);
        re += x * std::cos(w * static_cast<double>(i));
        im -= x * std::sin(w * static_cast<double>(i));
    }
    return std::hypot(re, im);
}

// The frequency of the strongest peak within hz (1 +- span), to a tenth of a
// hertz; NaN when the strongest point lies on the edge of the range (no peak).
double find_peak(const Wav& wav, size_t from, size_t length, double hz, double span)
{
    const double lo = hz * (1.0 - span), hi = hz * (1.0 + span);
    double best = lo, best_mag = -1.0;
    for (double f = lo; f <= hi; f += 0.1) {
        const double m = magnitude(wav, from, length, f);
        if (m > best_mag) {
            best_mag = m;
            best = f;
        }
    }
    return best - lo < 0.15 || hi - best < 0.15 ? NAN : best;
}

class PlateRender : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        const std::string mom = dir->Write("plates.mom", kPlates);
        std::string notes;
        for (int k = 0; k < 3; ++k)
            notes += std::to_string(kStart[k]) + " " + std::to_string(mp::kNotes[k]) + " 100 " + std::to_string(kHeld) + "\n";
        notes += std::to_string(kDampedStart) + " " + std::to_string(mp::kDampedNote) + " 100 " +
                 std::to_string(kDampedHeld) + "\n";
        const std::string list = dir->Write("notes.txt", notes);
        const std::string out = dir->File("plates.wav");
        run = new ProgramRun(RunProgram({kRender, mom, "--dry", "--notes", list, "--rate", "48000", "--seconds", "7", "--out", out}, *dir));
        wav = new Wav;
        ReadWav(out, *wav);
    }
    static void TearDownTestSuite()
    {
        delete wav;
        delete run;
        delete dir;
    }
    void SetUp() override
    {
        ASSERT_EQ(run->status, 0) << run->err;
        ASSERT_EQ(wav->rate, mp::kRate);
    }
    static size_t frame(double seconds) { return static_cast<size_t>(std::lround(seconds * mp::kRate)); }

    static TempDir* dir;
    static ProgramRun* run;
    static Wav* wav;
};

TempDir* PlateRender::dir = nullptr;
ProgramRun* PlateRender::run = nullptr;
Wav* PlateRender::wav = nullptr;

TEST_F(PlateRender, PartialsAndTheirDecaysAreThePlates)
{
    const size_t window = frame(0.5);
    const double gap = 0.6;   // seconds between the two windows' starts
    for (const mp::Partial& p : mp::kPartials) {
        int k = 0;
        while (mp::kNotes[k] != p.note)
            ++k;
        SCOPED_TRACE(testing::Message() << "note " << p.note << ", partial " << p.hz << " Hz");
        const size_t first = frame(kStart[k] + kStrike + 0.1);
        const double found = find_peak(*wav, first, window, p.hz, 0.005);
        ASSERT_FALSE(std::isnan(found)) << "no peak within 0.5 %";
        EXPECT_NEAR(found, p.hz, 0.005 * p.hz);
        const double a = magnitude(*wav, first, window, found);
        const double b = magnitude(*wav, first + frame(gap), window, found);
        EXPECT_NEAR(std::log(a / b) / gap, p.decay, 0.02 * p.decay);
    }
}

TEST_F(PlateRender, ClosedDamperDecaysFiveHundredTimesFaster)
{
    // RMS over 4 ms windows (four periods of the fundamental), from just
    // after the damper closes.
    auto rms = [](const Wav& w, size_t from) {
        double s = 0.0;
        const size_t n = frame(0.004);
        for (size_t i = from; i < from + n; ++i)
            s += static_cast<double>(w.At(i, 0)) * w.At(i, 0);
        return std::sqrt(s / static_cast<double>(n));
    };
    const size_t release = frame(kDampedStart + kDampedHeld) + 24;
    ASSERT_GT(rms(*wav, release), 200.0);   // loud enough to measure
    const double closed = std::log(rms(*wav, release) / rms(*wav, release + frame(0.004))) / 0.004;
    EXPECT_NEAR(closed, mp::kClosedDecay, 0.1 * mp::kClosedDecay);
    // And silence soon after.
    EXPECT_LT(rms(*wav, release + frame(0.02)), 1.0);
}

// A resonator's modal data never come from text. The engines take no
// arguments in instrument text, so an address written there is refused with
// the line that holds it, and no WAV is written (their creators refuse any
// text as well: modal_data_test.cpp).
TEST(ModalRender, ResonatorFromTextIsAnError)
{
    TempDir dir;
    for (const char* type : {"multi_mode", "bowed_multi_mode"}) {
        for (const char* arguments : {"48000, 1024, 8, 305419896, 0, 1, 0", ""}) {
            SCOPED_TRACE(testing::Message() << type << "(" << arguments << ")");
            const std::string text = std::string("module main(0 in, 0 out)(bad)\n{\n    ") + type + " r (1)(" +
                                     arguments + ");\n}\n";
            const std::string mom = dir.Write("bad.mom", text);
            const std::string out = dir.File("bad.wav");
            const ProgramRun run = RunProgram({kRender, mom, "--seconds", "0.1", "--out", out}, dir);
            EXPECT_NE(run.status, 0);
            EXPECT_NE(run.err.find("bad.mom:3:"), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

}  // namespace
