// The modulated delays, comb, compressor, pitch shifter, phaser and tremolo
// against effects_golden.inc (a float32 emulation written apart from the
// modules) and against figures that follow from the laws alone.
#include "modular/lane_isa.h"
#include "modular/parameter.h"
#include "modules/effects/chorus.h"
#include "modules/analog/comb.h"
#include "modules/effects/compressor.h"
#include "modules/effects/phaser.h"
#include "modules/effects/shifter.h"
#include "modules/effects/tremolo.h"
#include "modules/fast_math.h"
#include "modules/render_reports.h"
#include "tests/modules/effects/effects_golden.inc"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>


#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace effects_golden;

std::vector<float> Noise(int n, unsigned seed)
{
    std::vector<float> out(static_cast<size_t>(n));
    unsigned x = seed;
    for (float& v : out) {
        x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
        v = static_cast<float>(x / 2147483648.0 * 2.0 - 1.0);
    }
    return out;
}

void ExpectClose(const std::vector<float>& got, const float* want, int n, float tolerance)
{
    int bad = 0;
    for (int i = 0; i < n && bad < 5; ++i)
        if (!(std::fabs(got[static_cast<size_t>(i)] - want[i]) <= tolerance)) {
            ADD_FAILURE() << "sample " << i << ": " << got[static_cast<size_t>(i)] << " against " << want[i];
            ++bad;
        }
}

// The frequency of a signal from its rising zero crossings (linear
// interpolation between samples), in Hz.
double ZeroCrossingFrequency(const std::vector<float>& x, int first, float rate)
{
    double t0 = -1.0, t1 = -1.0;
    int crossings = 0;
    for (size_t i = static_cast<size_t>(first) + 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
            if (t0 < 0.0)
                t0 = t;
            t1 = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (t1 - t0) : 0.0;
}

TEST(Flanger, MatchesTheEmulationThroughModulationSteps)
{
    ModuleKit kit(create_flanger("44100 1024 0.002 0.5 0.25 0.75 f"));
    ASSERT_TRUE(kit);
    const std::vector<float> src = Noise(kSamples, kNoiseSeed);
    std::vector<int> delays;
    const auto out = kit.Blocks(kSamples, 1, [&](int i, int k) {
        if (k == 1)
            return src[static_cast<size_t>(i)];
        if (i > 0)
            delays.push_back(kit.as<t_flanger>()->channel.int_delay);
        return i < 500 ? 0.0f : i < 1200 ? 1.0f : -1.0f;
    });
    delays.push_back(kit.as<t_flanger>()->channel.int_delay);
    ExpectClose(out[0], kFlangerOut, kSamples, 0.0f);
    for (int i = 0; i < kSamples; ++i)
        ASSERT_EQ(delays[static_cast<size_t>(i)], kFlangerDelay[i]) << i;
}

// With no modulation the flanger is a fixed delay of delay * rate samples:
// an impulse comes out as the three Lagrange weights of that delay.
TEST(Flanger, UnmodulatedIsAFixedLagrangeDelay)
{
    const double rate = 44100.0, delay = 0.0025;   // 110.25 samples
    ModuleKit kit(create_flanger("44100 1024 0.0025 0 0 1 f"));
    ASSERT_TRUE(kit);
    const auto out = kit.Blocks(256, 64, [](int i, int k) { return k == 1 && i == 0 ? 1.0f : 0.0f; });
    // Lagrange through the samples 109, 110 and 111 old at 110.25 - 0.5 + 0.5
    // (the table's point lies 0.5 behind the row's start).
    const double total = delay * rate;
    const int k0 = static_cast<int>(std::floor(total - 0.5));
    const double a = total - k0;
    const double w[3] = {(a - 1) * (a - 2) / 2, a * (2 - a), a * (a - 1) / 2};
    for (int i = 0; i < 256; ++i) {
        const double want = i >= k0 && i < k0 + 3 ? w[i - k0] : 0.0;
        EXPECT_NEAR(out[0][static_cast<size_t>(i)], want, 1e-6) << i;
    }
}

// A step that lengthens the target delay by 100 samples: the integer delay
// walks one sample per output sample and no line sample is consumed;
// shortening it again consumes two per sample.
TEST(Flanger, AHundredSampleStepGlidesOneSamplePerSample)
{
    ModuleKit kit(create_flanger("44100 1024 0.002279 0 1 1 f"));   // 100.0 samples
    ASSERT_TRUE(kit);
    auto* f = kit.as<t_flanger>();
    ASSERT_EQ(f->channel.int_delay, 100);
    kit.Blocks(300, 300);
    std::vector<int> delay, read;
    for (int i = 0; i < 120; ++i) {
        kit.Blocks(1, 1, [](int, int k) { return k == 2 ? 1.0f : 0.0f; });
        delay.push_back(f->channel.int_delay);
        read.push_back(f->channel.read_position);
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(delay[static_cast<size_t>(i)], 101 + i);
        if (i > 0) {
            EXPECT_EQ(read[static_cast<size_t>(i)], read[static_cast<size_t>(i - 1)]);
        }
    }
    EXPECT_EQ(delay[119], 200);
    kit.Blocks(1, 1);
    const int before = f->channel.read_position;
    kit.Blocks(1, 1);
    EXPECT_EQ(f->channel.int_delay, 198);
    EXPECT_EQ(f->channel.read_position, (before + 2) & 8191);
}

TEST(StereoChorus, MatchesTheEmulationWithInvertedRightModulation)
{
    ModuleKit kit(create_stereo_chorus("44100 1024 0.01 0.25 0.125 0.5 c"));
    ASSERT_TRUE(kit);
    kit.Position(5, 16);    // cross feedback 16/128
    kit.Position(10, 1);    // inv
    const std::vector<float> l = Noise(kSamples, kNoiseSeed), r = Noise(kSamples, 777);
    const auto out = kit.Blocks(kSamples, 64, [&](int i, int k) {
        if (k == 1)
            return l[static_cast<size_t>(i)];
        if (k == 2)
            return r[static_cast<size_t>(i)];
        return static_cast<float>(std::sin(2 * M_PI * i / 700));
    });
    ExpectClose(out[0], kChorusLeft, kSamples, 0.0f);
    ExpectClose(out[1], kChorusRight, kSamples, 0.0f);
}

// The comb's block split against the one-delay split over a stride through
// every float bit pattern (NaNs, infinities, negatives, subnormals, past the
// line) and the edges of the clamp; the odd count leaves a tail too.
TEST(EffectLine, BlockSplitIsTheSplitOfEachDelay)
{
    std::vector<float> u;
    for (uint64_t b = 0; b <= 0xFFFFFFFFu; b += 4099) {
        const uint32_t bits = static_cast<uint32_t>(b);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        u.push_back(v);
    }
    for (float v : {0.0f, -0.0f, 0.5f, 1.0f, 8189.0f, 8189.99f, 8190.0f, 8190.5f, 1e-45f, 187.015625f, 0.984375f,
                    8189.984375f, 8189.985f, INFINITY, -INFINITY, NAN, -NAN})
        u.push_back(v);
    u.push_back(1.5f);   // an odd count: a tail after the vectors
    for (t_lane_isa isa : kEveryLaneIsa) {
        SCOPED_TRACE("lane kernels up to " + std::to_string(static_cast<int>(isa)));
        const t_lane_isa previous = lane_isa_limit(isa);
        std::vector<int> whole(u.size()), row(u.size());
        effect_delay_split_block(u.data(), whole.data(), row.data(), static_cast<int>(u.size()));
        lane_isa_limit(previous);
        int wrong = 0;
        for (size_t i = 0; i < u.size(); ++i) {
            int v = -1, r = -1;
            effect_delay_split(u[i], &v, &r);
            if ((v != whole[i] || r != row[i]) && ++wrong <= 5)
                ADD_FAILURE() << std::hexfloat << u[i] << ": " << whole[i] << "/" << row[i] << " for " << v << "/" << r;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The comb's vector passes (runs read before they write, delays sixteen,
// eight or four at a time) against its plain per-sample loop, the one that runs without
// vector kernels: the same bits through feedback, long and short delays,
// delays clamped at both ends or NaN, and blocks of many sizes.
TEST(Comb, EveryLaneKernelGivesThePlainLoopsSamples)
{
    const struct {
        int coarse, range, feedback, modulation1, modulation2;
    } settings[] = {{64, 2, 120, 32, 0}, {0, 0, 127, 127, 127}, {127, 5, 100, 64, 20}, {127, 127, 126, 0, 0},
                    {20, 1, 127, 127, 64}};
    const std::vector<float> noise = Noise(20000, 7);
    const InputFn input = [&](int i, int k) {
        if (k == 1)
            return i % 1777 == 0 ? 1.0f : 0.3f * noise[static_cast<size_t>(i)];
        if (k == 3 && i % 3001 == 5)
            return i % 2 ? NAN : INFINITY;
        return (k == 2 ? 6.0f : 1.5f) * std::sin(static_cast<float>(i) * 0.0007f * static_cast<float>(k)) +
               0.1f * noise[static_cast<size_t>((i * 7 + k) % 20000)];
    };
    for (const auto& set : settings) {
        SCOPED_TRACE(set.coarse);
        std::vector<float> plain;
        for (t_lane_isa isa : kEveryLaneIsa) {
            SCOPED_TRACE("lane kernels up to " + std::to_string(static_cast<int>(isa)));
            const t_lane_isa previous = lane_isa_limit(isa);
            ModuleKit kit(create_comb("48000 1024 c"));
            ASSERT_TRUE(kit);
            const std::pair<int, int> positions[] = {{1, set.coarse}, {3, set.range}, {7, set.feedback},
                                                     {5, set.modulation1}, {6, set.modulation2}};
            for (const auto& [index, position] : positions)
                kit.Position(index, position);
            std::vector<float> out;
            int done = 0;
            for (int n : {1024, 7, 1, 64, 333, 13, 1000, 8, 3, 65, 512})
                for (int repeat = 0; repeat < 3; ++repeat) {
                    const auto block = kit.Blocks(n, n, [&](int i, int k) { return input(done + i, k); });
                    out.insert(out.end(), block[0].begin(), block[0].end());
                    done += n;
                }
            lane_isa_limit(previous);
            if (plain.empty()) {
                plain = out;
                continue;
            }
            ASSERT_EQ(out.size(), plain.size());
            size_t first = 0;
            while (first < out.size() && std::memcmp(&out[first], &plain[first], sizeof(float)) == 0)
                ++first;
            EXPECT_EQ(first, out.size()) << "first differing sample";
        }
    }
}

TEST(Comb, MatchesTheEmulationAcrossAModulationJump)
{
    ModuleKit kit(create_comb("44100 1024 c"));
    ASSERT_TRUE(kit);
    kit.Position(1, 30);
    kit.Position(7, 100);
    kit.Position(5, 64);
    const std::vector<float> src = Noise(kSamples, kNoiseSeed);
    const auto out = kit.Blocks(kSamples, 100, [&](int i, int k) {
        if (k == 1)
            return src[static_cast<size_t>(i)];
        if (k == 2)
            return i >= 1000 && i < 1500 ? 0.5f : 0.0f;
        return 0.0f;
    });
    ExpectClose(out[0], kCombOut, kSamples, 0.0f);
}

// Coarse 0 rings at 50 Hz: an impulse returns every 882 samples; input 2 at 1
// with modulation1 1.0 an octave up, every 441.
TEST(Comb, CoarseZeroRingsAtFiftyHertzAndModulationAnOctaveUp)
{
    for (float mod : {0.0f, 1.0f}) {
        SCOPED_TRACE(mod);
        ModuleKit kit(create_comb("44100 1024 c"));
        ASSERT_TRUE(kit);
        kit.Position(1, 0);
        kit.Position(7, 127);
        kit.Position(5, 64);
        EXPECT_EQ(kit.Report(9), 50);
        const auto out = kit.Blocks(4000, 1024, [&](int i, int k) { return k == 1 ? (i == 0 ? 1.0f : 0.0f) : k == 2 ? mod : 0.0f; });
        // The base delay is 44100/2^5.64386 - 0.5 samples (coarse 0 is
        // 50 Hz to five digits), the modulation halves it, the fraction
        // takes the 64-row table's step below it and the reader adds half a
        // sample.
        const double base = 44100.0 / std::pow(2.0, 5.64386) - 0.5;
        const double d = mod == 0.0f ? base : base / 2;
        const double period = std::trunc(d) + std::trunc((d - std::trunc(d)) * 64) / 64 + 0.5;
        EXPECT_NEAR(period, mod == 0.0f ? 882.0 : 441.0, 0.25);
        for (int n = 1; n * period < 3900; ++n) {
            // Each echo's centre (its first moment: the interpolation keeps
            // a delay's mean exactly) lies at n periods.
            double sum = 0.0, moment = 0.0;
            const int centre = static_cast<int>(n * period);
            for (int i = centre - 30; i <= centre + 30; ++i) {
                const double e = out[0][static_cast<size_t>(i)];
                sum += e;
                moment += e * i;
            }
            EXPECT_GT(sum, 0.5) << n;
            EXPECT_NEAR(moment / sum, n * period, 1e-3) << n;
        }
    }
}

TEST(Comb, LawsAndReports)
{
    ModuleKit kit(create_comb("44100 1024 c"));
    ASSERT_TRUE(kit);
    auto* c = kit.as<t_comb>();
    EXPECT_EQ(kit.Report(9), 256);
    kit.Position(1, 0);
    EXPECT_NEAR(c->sample_fdelay, 881.5, 0.01);
    kit.Position(3, 4);
    EXPECT_EQ(kit.Report(9), 200);
    kit.Position(3, 0);
    EXPECT_EQ(kit.Report(9), 12);
    kit.Position(2, 64);
    EXPECT_EQ(c->fine, 0.0f);
    kit.Position(2, 0);
    EXPECT_NEAR(c->fine, -0.25, 1e-4);
    kit.Position(7, 64);
    EXPECT_NEAR(c->feedback, 0.918, 0.001);
    const struct {
        int index, position;
    } cases[] = {{1, 0}, {1, 64}, {1, 127}, {2, 0}, {2, 64}, {2, 100}, {3, 1}, {5, 37}, {6, 127}, {7, 64}, {7, 127}};
    for (const auto& k : cases) {
        kit.Position(k.index, k.position);
        EXPECT_NEAR(kit.Report(k.index), k.position, 1) << k.index << " " << k.position;
    }
}

// A sample rate read from state retunes the line; a rate that is not a
// positive finite number is ignored. The log line waits for the interface.
TEST(Comb, StateRateAndLogLine)
{
    ModuleKit kit(create_comb("44100 1024 c"));
    ASSERT_TRUE(kit);
    auto* c = kit.as<t_comb>();
    for (const char* bad : {"0", "-5", "nan", "inf"}) {
        kit.ReadState(std::string(" srate ") + bad + "\n}");
        EXPECT_EQ(c->sample_rate, 44100.0f) << bad;
    }
    kit.ReadState(" srate 96000\n coarse 8\n fine 0\n range 1\n}");
    EXPECT_EQ(c->sample_rate, 96000.0f);
    EXPECT_NEAR(c->sample_fdelay, 96000.0 / 512 - 0.5, 1e-3);
    // One log line per state read, through the render report queue.
    std::vector<std::string> lines;
    render_reports_flush([](const t_render_report& r, void* user) {
        char text[200];
        render_report_text(r, text, sizeof text);
        static_cast<std::vector<std::string>*>(user)->push_back(text);
    }, &lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "load sample fdelay = 187.000000 = 2^(8.000000 0.000000 1.000000)\n");
    lines.clear();
    render_reports_flush([](const t_render_report&, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(""); }, &lines);
    EXPECT_TRUE(lines.empty());
}

TEST(Compressor, MatchesTheEmulation)
{
    ModuleKit kit(create_compressor("44100 1024 c"));
    ASSERT_TRUE(kit);
    const struct {
        int index, position;
    } settings[] = {{1, 92}, {2, 92}, {3, 70}, {4, 55}, {6, 10}, {7, 30}, {5, 0}};
    for (const auto& s : settings)
        kit.Position(s.index, s.position);
    const std::vector<float> src = Noise(kSamples, kNoiseSeed);
    const auto out = kit.Blocks(kSamples, 128, [&](int i, int k) {
        return k == 1 ? src[static_cast<size_t>(i)] : static_cast<float>(0.9 * std::sin(2 * M_PI * 50 * i / 44100));
    });
    ExpectClose(out[0], kCompressorOut, kSamples, 2e-6f);
}

// A steady control level above the threshold settles the gain at
// (level / threshold)^(ratio - 1); ratio 1 leaves out_gain * in_gain * x.
TEST(Compressor, SettlesAtTheRatioLawAndRatioOneIsExact)
{
    ModuleKit kit(create_compressor("44100 1024 c"));
    ASSERT_TRUE(kit);
    kit.Position(1, 92);   // 0 dB
    kit.Position(2, 80);
    kit.Position(3, 60);   // 10^(0.031496063 * 60) / 1000
    kit.Position(4, 55);   // 2:1
    kit.Position(5, 0);
    const double thr = std::pow(10.0, 0.031496063 * 60) * 0.001, level = 0.5;
    const auto out = kit.Blocks(20000, 1024, [&](int, int k) { return k == 1 ? 1.0f : static_cast<float>(level); });
    const double out_gain = std::pow(10.0, 2 * (0.010869565 * 80 - 1));
    const double want = out_gain * std::pow(level / thr, 0.5 - 1.0);
    EXPECT_NEAR(out[0].back() / want, 1.0, 0.01);

    // Ratio 1: the gain stays at 1 (to the last bit of its recursion)
    // whatever the control level.
    ModuleKit one(create_compressor("44100 1024 c"));
    ASSERT_TRUE(one);
    one.Position(1, 100);
    one.Position(2, 80);
    one.Position(3, 0);
    one.Position(5, 0);
    const std::vector<float> src = Noise(3000, 99);
    const auto plain = one.Blocks(3000, 256, [&](int i, int k) { return k == 1 ? src[static_cast<size_t>(i)] : 2.0f; });
    const double g = std::pow(10.0, 2 * (0.010869565 * 80 - 1)) * std::pow(10.0, 2 * (0.010869565 * 100 - 1));
    for (int i = 0; i < 3000; ++i)
        ASSERT_NEAR(plain[0][static_cast<size_t>(i)], g * src[static_cast<size_t>(i)], 3e-7 * g) << i;
}

TEST(Compressor, FreshIsSilentAndSwitchedOutIgnoresTheInputGain)
{
    ModuleKit kit(create_compressor("44100 1024 c"));
    ASSERT_TRUE(kit);
    auto out = kit.Blocks(512, 512, [](int, int) { return 0.7f; });
    for (float v : out[0])
        ASSERT_EQ(v, 0.0f);
    kit.Position(1, 127);
    kit.Position(2, 92);
    out = kit.Blocks(64, 64, [](int, int) { return 0.7f; });
    EXPECT_EQ(out[0].back(), 0.7f * kit.as<t_compressor>()->out_gain);
}

TEST(Compressor, ReportsAndStateLimits)
{
    ModuleKit kit(create_compressor("44100 1024 c"));
    ASSERT_TRUE(kit);
    kit.Position(6, 0);
    EXPECT_FLOAT_EQ(kit.as<t_compressor>()->attack, 0.0001f);
    EXPECT_EQ(kit.Report(6), 0);
    kit.Position(7, 127);
    EXPECT_NEAR(kit.as<t_compressor>()->release, 9.01f, 1e-5);
    EXPECT_EQ(kit.Report(7), 127);
    kit.Position(5, 1);
    EXPECT_EQ(kit.Report(5), 1);
    kit.Position(9, 1);
    EXPECT_EQ(kit.Report(9), 1);
    for (int p : {0, 30, 92, 127})
        EXPECT_NEAR((kit.Position(1, p), kit.Report(1)), p, 1) << p;
    // A time at or below 0 is held at the shortest; NaN is refused.
    kit.ReadState(" attack 0\n release -1\n ratio nan\n}");
    auto* c = kit.as<t_compressor>();
    EXPECT_EQ(c->attack, kCompressorMinAttack);
    EXPECT_EQ(c->release, kCompressorMinRelease);
    EXPECT_TRUE(std::isfinite(c->attack_o));
    EXPECT_TRUE(std::isfinite(c->ratio));
}

// A 440 Hz sine with a matching pitch estimate: total 1 gives 880 Hz; total
// about 0 gives the input delayed by the window plus half a sample.
TEST(Shifter, OctaveUpAndUnshiftedDelay)
{
    const float rate = 44100.0f;
    const float estimate = static_cast<float>(std::log2(440.0 / 261.6255653));
    const auto sine = [&](int i, int k) {
        return k == 1 ? static_cast<float>(std::sin(2 * M_PI * 440 * i / rate)) : k == 2 ? estimate : 0.0f;
    };
    ModuleKit up(create_shifter("44100 1024 s"));
    ASSERT_TRUE(up);
    up.Position(3, 3);   // range +1
    const auto octave = up.Blocks(8192, 512, sine);
    EXPECT_NEAR(ZeroCrossingFrequency(octave[0], 2000, rate) / 880.0, 1.0, 0.01);

    ModuleKit same(create_shifter("44100 1024 s"));
    ASSERT_TRUE(same);
    same.Position(1, 64);
    same.Position(2, 64);
    same.Position(3, 2);
    EXPECT_NEAR(same.as<t_shifter>()->total, 0.0f, 1e-6);
    const auto out = same.Blocks(4096, 1024, sine);
    // The window is one period of the estimate through the shared base-2
    // power (fast_exp2, proven on its own), to 1/64 sample.
    const double W = rate / fast_exp2(8.03133f + estimate);
    for (int i = 1000; i < 4096; i += 7)
        EXPECT_NEAR(out[0][static_cast<size_t>(i)], std::sin(2 * M_PI * 440 * (i - W - 0.5) / rate), 2e-3) << i;
}

TEST(Shifter, MatchesTheEmulationAndReports)
{
    ModuleKit kit(create_shifter("44100 1024 s"));
    ASSERT_TRUE(kit);
    kit.as<t_shifter>()->total = 0.5f;
    const float estimate = static_cast<float>(std::log2(440 / 261.6255653));
    const auto out = kit.Blocks(kSamples, 333, [&](int i, int k) {
        return k == 1 ? static_cast<float>(std::sin(2 * M_PI * 440 * i / 44100)) : k == 2 ? estimate : 0.0f;
    });
    ExpectClose(out[0], kShifterOut, kSamples, 1e-6f);

    ModuleKit r(create_shifter("44100 1024 s"));
    EXPECT_EQ(r.Report(9), 261);
    r.Position(3, 3);
    EXPECT_EQ(r.Report(9), 523);
    r.Position(1, 64);
    EXPECT_EQ(r.Report(1), 64);
    r.Position(2, 127);
    EXPECT_NEAR(r.as<t_shifter>()->fine, 0.245, 0.001);
    // Unbounded shifts and pitch estimates keep the taps inside the history.
    r.Position(3, 127);
    const auto wild = r.Blocks(2048, 256, [](int i, int k) { return k == 2 ? (i % 2 ? 30.0f : -30.0f) : 1.0f; });
    for (float v : wild[0])
        ASSERT_TRUE(std::isfinite(v));
}

// Switched off by message the phaser fades to the dry input within 0.1 s,
// then passes an exact copy; switched off by state text it does so at once.
TEST(Phaser, SwitchedOffIsAnExactCopy)
{
    ModuleKit kit(create_phaser("44100 1024 500 0.5 1 0.8 p"));
    ASSERT_TRUE(kit);
    kit.Position(9, 0);   // internal LFO
    const std::vector<float> src = Noise(12000, 5);
    const InputFn input = [&](int i, int k) { return k == 1 ? src[static_cast<size_t>(i)] : 0.0f; };
    auto out = kit.Blocks(2000, 256, input);
    float differs = 0.0f;
    for (size_t i = 1000; i < 2000; ++i)
        differs += std::fabs(out[0][i] - src[i]);
    EXPECT_GT(differs, 10.0f);
    kit.Position(kParameterOnOffIndex, 0);
    out = kit.Blocks(12000, 256, input);
    for (size_t i = 4410; i < 12000; ++i)
        ASSERT_EQ(out[0][i], src[i]) << i;

    ModuleKit state(create_phaser("44100 1024 500 0.5 1 0.8 p"));
    state.ReadState(" on_off 0\n}");
    out = state.Blocks(64, 64, input);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(out[0][i], src[i]);
}

// External LFO at its default with input 2 unconnected sweeps nothing: the
// coefficient stays at the frequency setting. The internal LFO at 60 BPM
// repeats every second.
TEST(Phaser, CoefficientAndLfoRate)
{
    ModuleKit kit(create_phaser("44100 1024 1000 0 1 1 p"));
    ASSERT_TRUE(kit);
    auto* p = kit.as<t_phaser>();
    const float b = 44100.0f / 8000.0f;
    kit.Blocks(3000, 512);
    EXPECT_FLOAT_EQ(p->coefficient, (1.0f - b) / (1.0f + b));
    kit.Position(9, 0);
    std::vector<float> coefficients;
    for (int i = 0; i < 4410 * 3; ++i) {
        kit.Blocks(10, 10);
        coefficients.push_back(p->coefficient);
    }
    // One second is 4410 coefficient periods.
    for (size_t i = 0; i + 4410 < coefficients.size(); i += 97)
        EXPECT_NEAR(coefficients[i], coefficients[i + 4410], 2e-3) << i;
    // Sync division 7 freezes the rate, 0 restores 60 BPM.
    const float increment = p->clock.increment;
    kit.Position(7, 7);
    EXPECT_TRUE(p->clock.external_sync);
    kit.Position(8, 127);
    EXPECT_EQ(p->clock.increment, increment);
    kit.Position(7, 0);
    EXPECT_FALSE(p->clock.external_sync);
    EXPECT_NEAR(p->clock.increment * 44100.0f * 60.0f, 360.0f, 0.01f);
    EXPECT_EQ(kit.Report(5), 1000);
}

// Depth 1 in stereo modulates the outputs oppositely: out1 + out2 = 2 in.
TEST(Tremolo, StereoOutputsSumToTwiceTheInput)
{
    ModuleKit kit(create_tremolo("44100 1024 t"));
    ASSERT_TRUE(kit);
    kit.Position(5, 1);
    kit.Position(9, 80);
    const std::vector<float> src = Noise(20000, 3);
    const auto out = kit.Blocks(20000, 500, [&](int i, int) { return src[static_cast<size_t>(i)]; });
    float swing = 0.0f;
    for (size_t i = 0; i < src.size(); ++i) {
        ASSERT_NEAR(out[0][i] + out[1][i], 2.0f * src[i], 1e-6f) << i;
        swing = std::max(swing, std::fabs(out[0][i] - src[i]));
    }
    EXPECT_GT(swing, 0.5f);
}

// "wave_type" 1: the square's edges take 53 ms; the lamp is posted.
TEST(Tremolo, SquareEdgesAndLamp)
{
    ModuleKit kit(create_tremolo("44100 1024 t"));
    ASSERT_TRUE(kit);
    kit.Position(3, 1);
    auto* t = kit.as<t_tremolo>();
    EXPECT_EQ(t->wave_mix.GetValue(), 1.0f);
    // 120 BPM: the second half starts at sample 11025.
    kit.Blocks(11030, 1000, [](int, int) { return 1.0f; });
    EXPECT_EQ(t->square.target, -1.0f);
    EXPECT_EQ(t->square.length, static_cast<int>(0.053f * 44100.0f));
    const int left = t->square.count;
    EXPECT_GT(left, 2300 - 10);
    kit.Blocks(left, 1000, [](int, int) { return 1.0f; });
    EXPECT_EQ(t->square.current, -1.0f);
    EXPECT_FALSE(kit.posts.Ints().empty());
    for (const auto& [index, value] : kit.posts.Ints()) {
        EXPECT_EQ(index, 6);
        EXPECT_EQ(value % 4, 0);
    }
}

// Older state held the LFO rate in Hz: speed takes 60 times it. A block
// that has its own speed keeps it.
TEST(Tremolo, OldFrequencyBecomesSpeedUnlessTheBlockHasOne)
{
    ModuleKit old(create_tremolo("44100 1024 t"));
    ASSERT_TRUE(old);
    old.ReadState(" sync_index 3\n frequency 2.5\n}");
    EXPECT_FLOAT_EQ(old.as<t_tremolo>()->speed.GetValue(), 150.0f);
    EXPECT_EQ(old.as<t_tremolo>()->sync_index.GetPosition(), 0);
    EXPECT_FALSE(old.as<t_tremolo>()->clock.external_sync);

    ModuleKit kit(create_tremolo("44100 1024 t"));
    kit.Position(9, 100);
    const float speed = kit.as<t_tremolo>()->speed.GetValue();
    const std::string text = kit.WriteState();
    ModuleKit back(create_tremolo("44100 1024 t"));
    back.ReadState(text + "}");
    EXPECT_NEAR(back.as<t_tremolo>()->speed.GetValue(), speed, 1e-3f);
    EXPECT_EQ(back.WriteState(), text);
}

}  // namespace
