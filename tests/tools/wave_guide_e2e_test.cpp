// corv-render playing a short noise burst into the wave-guide tubes built from
// MOM text, damping_coef from a state text: the DFT peaks of the WAV sit at
// the resonances tube_partials.py computes from the tube's geometry (closed:
// odd multiples of rate / (4a), open: multiples of rate / (2a), tube4 with
// equal radii: as one tube of the summed length), and the tube reverb leaves
// a decaying tail.
#include "tests/support/spectrum.h"
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace rendertest;

namespace {

const std::string kPartials = std::string(CORVANE_SOURCE_DIR) + "/tests/tools/tube_partials.py";

// A keyboard gate opens a noise source onto the resonator for the length of
// the note; the resonator's output goes to the speaker.
std::string instrument(const std::string& resonator_line)
{
    return "module main(0 in, 0 out)(tubes)\n"
           "{\n"
           "    keyboard   kb(1)(44100, 1, 1.0, 1);\n"
           "    noise      source(1)(44100, 1024);\n"
           "    vca        burst(1)(44100, 1024);\n"
           "    " + resonator_line + "\n"
           "    audio_out  speaker(1)(44100, 1024);\n"
           "    wire(source, 1, burst, 1);\n"
           "    wire(kb, 1, burst, 2);\n"
           "    wire(burst, 1, res, 1);\n"
           "    wire(res, 1, speaker, 1);\n"
           "}\n";
}

std::string damping_state(const std::string& type, const char* value)
{
    return "main tubes version 1\n{\n  " + type + " res version 1\n  {\n     damping_coef " + value + "\n  }\n}\n";
}

// The left channel of a render of the instrument: a 3 ms burst at 0.05 s.
std::vector<double> render(const TempDir& dir, const std::string& resonator_line, const std::string& type,
                           const char* damping, int rate, double seconds)
{
    const std::string state = dir.Write("state.txt", damping_state(type, damping));
    const std::string notes = dir.Write("notes.txt", "0.05 60 100 0.003\n");
    Wav wav;
    if (!RenderMom(dir, "tube.mom", instrument(resonator_line),
                   {"--notes", notes, "--state", state, "--rate", std::to_string(rate), "--seconds",
                    std::to_string(seconds)},
                   "tube.wav", wav))
        return {};
    EXPECT_EQ(wav.rate, rate);
    return Channel(wav, 0);
}

// The frequency of the largest DFT magnitude of x within 3 % of f, in
// 0.25 Hz steps.
double peak_near(const std::vector<double>& x, double rate, double f)
{
    return testspectrum::peak_frequency(x, rate, f * 0.97, f * 1.03, 0.25);
}

// The RMS of x between two times (s).
double rms(const std::vector<double>& x, double rate, double from, double to)
{
    double sum = 0;
    const size_t a = static_cast<size_t>(from * rate), b = static_cast<size_t>(to * rate);
    for (size_t i = a; i < b; ++i)
        sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

// The peaks of a tube's render sit within 1 % of the partials, and the tube
// still rings long after the burst (the state's damping_coef took hold: at
// 0 the burst leaves once, reflected, and nothing follows).
void expect_resonances(const std::vector<double>& out, double rate, const std::vector<double>& partials)
{
    ASSERT_FALSE(partials.empty());
    EXPECT_GT(rms(out, rate, 0.5, 0.6), 1e-4);
    for (double f : partials)
        EXPECT_NEAR(peak_near(out, rate, f), f, f * 0.01);
}

// tube_partials.py's answer: the summed a and the partials.
struct Partials {
    int a = 0;
    std::vector<double> hz;
};

Partials expected(const TempDir& dir, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"python3", kPartials});
    const ProgramRun run = RunProgram(arguments, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    Partials p;
    std::istringstream in(run.out);
    in >> p.a;
    for (double f; in >> f;)
        p.hz.push_back(f);
    return p;
}

}  // namespace

TEST(WaveGuideRender, ClosedTubeRingsAtOddMultiplesOfRateOverFourA)
{
    struct Case {
        int rate;
        int a;
    };
    for (const Case& c : {Case{44100, 38}, Case{48000, 41}}) {
        SCOPED_TRACE(c.rate);
        TempDir dir;
        const Partials p = expected(dir, {"closed", std::to_string(c.rate), "0.3", "3"});
        EXPECT_EQ(p.a, c.a);
        ASSERT_EQ(p.hz.size(), 3u);
        expect_resonances(render(dir, "tube       res(1)(44100, 1024, 0.02, 0.3, 0);", "tube", "0.9999", c.rate, 1.0),
                          c.rate, p.hz);
    }
}

TEST(WaveGuideRender, OpenTubeRingsAtMultiplesOfRateOverTwoA)
{
    // A narrow tube: the open end's reflection lags by about r rate / c
    // samples, which lowers a wide tube's partials.
    TempDir dir;
    const Partials p = expected(dir, {"open", "44100", "0.3", "2"});
    expect_resonances(render(dir, "tube       res(1)(44100, 1024, 0.004, 0.3, 1);", "tube", "0.9999", 44100, 1.0),
                      44100, p.hz);
}

TEST(WaveGuideRender, Tube4WithEqualRadiiRingsAsOneTube)
{
    TempDir dir;
    const Partials p = expected(dir, {"closed", "44100", "0.1", "0.07", "0.08", "0.05", "2"});
    EXPECT_EQ(p.a, 36);
    expect_resonances(render(dir, "tube4      res(1)(44100, 1024, 0.02, 0.1, 0.02, 0.07, 0.02, 0.08, 0.02, 0.05, 0);",
                             "tube4", "0.9999", 44100, 1.0),
                      44100, p.hz);
}

TEST(WaveGuideRender, TubeReverbLeavesADecayingTail)
{
    TempDir dir;
    const std::vector<double> out = render(
        dir, "reverb     res(1)(44100, 1024, 0.02, 0.7, 0.02, 0.45, 0.02, 0.33);", "reverb", "0.99", 44100, 1.0);
    EXPECT_EQ(rms(out, 44100, 0.0, 0.049), 0.0);
    const double early = rms(out, 44100, 0.06, 0.16), later = rms(out, 44100, 0.4, 0.5), late = rms(out, 44100, 0.8, 0.9);
    EXPECT_GT(early, 1e-3);
    EXPECT_LT(later, early);
    EXPECT_LT(late, later);
    EXPECT_GT(late, 0.0);
}
