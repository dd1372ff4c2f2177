// corv-render playing vco -> lowpass2 -> vca with an adsr on the vca, gated
// by a free-running lfo: soxi reads the WAV's format, and the pitch and the
// envelope's attack, decay, sustain and release are measured from its
// samples against the modules' documented laws.
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace rendertest;

namespace {


// Left: the enveloped sound (vca output). Right: the filtered oscillator
// before the vca, so that left / right is the envelope sample by sample.
// The constant moves the vco a quarter octave up from its fresh pitch. A
// fresh lfo (1 Hz) runs its triangle, from 1 down to -1 and back, which
// gates the adsr above 0.1.
const char kChain[] =
    "module main(0 in, 0 out)(chain)\n"
    "{\n"
    "    lfo               gate(1)(44100, 1024);\n"
    "    adsr              env(1)(44100, 1024, 0.04, 0.04, 0.5, 0.05);\n"
    "    constant          pitch(0)(44100, 1024, 0.25);\n"
    "    vco               osc(1)(44100, 1024);\n"
    "    lowpass2          tone(1)(44100, 1024, 250.0, 1.0);\n"
    "    vca               amp(1)(44100, 1024);\n"
    "    stereo_audio_out  speaker(1)(44100, 1024);\n"
    "    wire(gate, 1, env, 1);\n"
    "    wire(pitch, 1, osc, 1);\n"
    "    wire(osc, 1, tone, 1);\n"
    "    wire(tone, 1, amp, 1);\n"
    "    wire(env, 1, amp, 2);\n"
    "    wire(amp, 1, speaker, 1);\n"
    "    wire(tone, 1, speaker, 2);\n"
    "}\n";

constexpr int kRate = 48000;   // not the instruments' 44100: the engine's rate reaches every module
constexpr double kTwoPi = 6.283185307179586;

// Exponential segments (adsr, exponential curves, its default): a segment of
// T seconds moves y towards its target by the factor (1 - a) a sample, with
// a = 2 pi / (T fs); it starts in the sample its state begins, without
// moving in that sample.
constexpr double kAttackA = kTwoPi / (0.04 * kRate);    // 0.0032724923
constexpr double kDecayA = kTwoPi / (0.04 * kRate);
constexpr double kReleaseA = kTwoPi / (0.05 * kRate);   // 0.0026179939
constexpr int kAttackSamples = 1920;                    // 0.04 * 48000
constexpr int kReleaseSamples = 2400;                   // 0.05 * 48000

double attack_law(int k) { return 1.0 - std::pow(1.0 - kAttackA, k); }
double decay_law(int k) { return 0.5 + 0.5 * std::pow(1.0 - kDecayA, k); }
double release_law(int k) { return 0.5 * std::pow(1.0 - kReleaseA, k); }

// The envelope as the vca applied it: left / right where the right channel
// is far enough from 0 for the ratio to be exact to about 1e-3, else NaN.
std::vector<double> measured_envelope(const Wav& wav)
{
    std::vector<double> env(wav.Frames(), NAN);
    for (size_t i = 0; i < env.size(); ++i)
        if (std::abs(wav.At(i, 1)) >= 3000)
            env[i] = static_cast<double>(wav.At(i, 0)) / wav.At(i, 1);
    return env;
}

// Largest |measured - law(k)| over the measured samples from + k, k in [0, n).
template <class Law>
double worst_error(const std::vector<double>& env, int from, int n, Law law)
{
    double worst = 0;
    for (int k = 0; k < n; ++k)
        if (!std::isnan(env[from + k]))
            worst = std::max(worst, std::abs(env[from + k] - law(k)));
    return worst;
}

// The start (within [lo, hi]) that fits a segment law best.
template <class Law>
int best_start(const std::vector<double>& env, int lo, int hi, int n, Law law)
{
    int best = lo;
    for (int s = lo; s <= hi; ++s)
        if (worst_error(env, s, n, law) < worst_error(env, best, n, law))
            best = s;
    return best;
}

// First sample at or after `from` whose measured envelope is on the asked
// side of `level`.
int first_crossing(const std::vector<double>& env, int from, double level, bool rising)
{
    for (size_t i = from; i < env.size(); ++i)
        if (!std::isnan(env[i]) && (rising ? env[i] >= level : env[i] <= level))
            return static_cast<int>(i);
    return -1;
}

// Frequency from the rising zero crossings (interpolated) of one channel
// between two samples. The pulse's leaky integrator lets its level drift
// slowly; subtracting a centred moving average over about one period takes
// that drift out of the crossing times.
double crossing_frequency(const Wav& wav, int channel, int from, int to, int window)
{
    std::vector<double> sum(wav.Frames() + 1, 0.0);
    for (size_t i = 0; i < wav.Frames(); ++i)
        sum[i + 1] = sum[i] + wav.At(i, channel);
    const int half = window / 2;
    auto centred = [&](int i) { return wav.At(i, channel) - (sum[i + half + 1] - sum[i - half]) / (2 * half + 1); };
    double first = -1, last = -1, prev = centred(from);
    int count = 0;
    bool armed = false;   // a crossing counts only after a clear low: no double counts on ripples
    for (int i = from + 1; i < to; ++i) {
        const double x = centred(i);
        if (x < -1000)
            armed = true;
        if (armed && prev < 0 && x >= 0) {
            const double at = i - 1 + (-prev) / (x - prev);
            if (count++ == 0)
                first = at;
            last = at;
            armed = false;
        }
        prev = x;
    }
    return count > 1 ? kRate * (count - 1) / (last - first) : 0.0;
}

TEST(VcoChainRender, PitchAndEnvelopeShapeInTheWav)
{
    TempDir dir;
    Wav wav;
    ASSERT_TRUE(RenderMom(dir, "chain.mom", kChain, {"--rate", std::to_string(kRate), "--block", "100", "--seconds", "1"},
                          "chain.wav", wav));
    const std::string out = dir.File("chain.wav");
    EXPECT_EQ(Soxi("-r", out, dir), "48000");
    EXPECT_EQ(Soxi("-c", out, dir), "2");
    EXPECT_EQ(Soxi("-b", out, dir), "16");
    EXPECT_EQ(Soxi("-s", out, dir), "48000");   // 1 s at 48000 Hz
    ASSERT_EQ(wav.Frames(), 48000u);
    for (int16_t s : wav.samples)
        ASSERT_LT(std::abs(s), 32767);   // nothing clipped

    // Pitch. The vco's pitch law: period = P2(log2 fs - coarse) / P2(in1 * freq_mod1)
    // samples, with a fresh coarse of 8.031329, freq_mod1 1 and in1 = 0.25 V;
    // P2(x) = 2^n (1 + y + y^2/2 + 0.200064 y^3), y = frac(x) ln 2. In Python:
    //   P2 = lambda x: 2**math.floor(x) * (1 + (y := (x % 1) * math.log(2)) + y*y/2 + 0.200064*y**3)
    //   48000 / (P2(math.log2(48000) - 8.031329) / P2(0.25))  ->  310.981 Hz
    // (the exact 2^(8.031329 + 0.25) is 311.120 Hz; the cubic runs 0.045% sharp here).
    EXPECT_NEAR(crossing_frequency(wav, 1, kRate / 10, kRate * 9 / 10, 155), 310.981, 0.02);

    const std::vector<double> env = measured_envelope(wav);

    // Attack from the first sample: the lfo starts at the top of its triangle,
    // so the gate is on from sample 0.
    EXPECT_LT(worst_error(env, 0, kAttackSamples - 1, attack_law), 0.002);
    // 10% to 90%: ln(0.1 / 0.9) / ln(1 - a) = 670.32 samples.
    const int a10 = first_crossing(env, 0, 0.1, true), a90 = first_crossing(env, 0, 0.9, true);
    EXPECT_NEAR(a90 - a10, 670.32, 2.0);
    // After its 1920 steps (within e^-2pi of 1) the attack is set to 1 on the
    // next sample, which starts the decay towards the sustain.
    const int decay = kAttackSamples + 1;
    EXPECT_EQ(best_start(env, decay - 10, decay + 10, 1500, decay_law), decay);
    EXPECT_LT(worst_error(env, decay, 1500, decay_law), 0.002);

    // Sustain level 0.5 until the gate falls.
    for (int i = 4000; i < 10700; ++i) {
        if (!std::isnan(env[i])) {
            ASSERT_NEAR(env[i], 0.5, 0.001) << i;
        }
    }

    // Release: the lfo triangle falls 4 / fs a sample from 1 and passes below
    // the gate's 0.1 after 0.225 s, at sample 0.225 * 48000 = 10800.
    const int release = best_start(env, 10780, 10820, kReleaseSamples - 1, release_law);
    EXPECT_NEAR(release, 10800, 3);
    EXPECT_LT(worst_error(env, release, kReleaseSamples - 1, release_law), 0.002);
    // 90% to 10% of the sustain: ln(0.1 / 0.9) / ln(1 - a) = 838.18 samples.
    const int r90 = first_crossing(env, release, 0.45, false), r10 = first_crossing(env, release, 0.05, false);
    EXPECT_NEAR(r10 - r90, 838.18, 2.0);

    // After the release the sound is gone until the triangle, rising again
    // from -1 after half a period, passes 0.1 at 0.775 s (sample 37200).
    for (int i = release + kReleaseSamples + 1; i < 37100; ++i)
        ASSERT_EQ(wav.At(i, 0), 0) << i;
    const int again = best_start(env, 37180, 37220, 1500, attack_law);
    EXPECT_NEAR(again, 37200, 3);
    EXPECT_LT(worst_error(env, again, 1500, attack_law), 0.002);
}

}  // namespace
