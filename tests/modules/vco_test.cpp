// The "vco" module: golden first samples of every wave in tick and block
// form against module_reference.py, block-size independence, pitch, glides,
// messages, reports, state text and an allocation-free audio path.
#include "modular/audio_rand.h"
#include "modular/lane_isa.h"
#include "modules/analog/vco.h"

#include "tests/support/module_kit.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

#include "tests/modules/module_reference.inc"

t_vco* vco(ModuleKit& h)
{
    return static_cast<t_vco*>(h.m);
}

// The inputs of the "modulated" scenario of module_reference.py.
float modulated(int i, int k)
{
    switch (k) {
    case 1: return float(i % 64) / 64.0f;
    case 2: return -0.25f;
    default: return float(i % 48) / 48.0f - 0.5f;
    }
}

struct GoldenCase {
    const char* name;
    std::vector<std::pair<int, int>> messages;   // (index, position)
    bool modulatedInputs;
    const float* tick;
    const float* block;
};

std::vector<GoldenCase> golden_cases()
{
    return {
        {"Pulse", {}, false, kVcoPulseTick, kVcoPulseBlock},
        {"Sine", {{4, 0}}, false, kVcoSineTick, kVcoSineBlock},
        {"Sawtooth", {{4, 2}}, false, kVcoSawtoothTick, kVcoSawtoothBlock},
        {"ImpulsesAfterSawtooth", {{4, 2}, {4, 4}}, false, kVcoImpulsesAfterSawtoothTick,
         kVcoImpulsesAfterSawtoothBlock},
        {"ImpulsesAfterPulse", {{4, 1}, {4, 4}}, false, kVcoImpulsesAfterPulseTick, kVcoImpulsesAfterPulseBlock},
        {"PulseModulated", {{1, 100}, {2, 80}, {3, 3}, {7, 100}, {8, 127}, {6, 32}}, true, kVcoPulseModulatedTick,
         kVcoPulseModulatedBlock},
        {"SawtoothModulated", {{4, 2}, {1, 100}, {2, 40}, {3, 3}, {6, 32}}, true, kVcoSawtoothModulatedTick,
         kVcoSawtoothModulatedBlock},
    };
}

void expect_samples(const std::vector<float>& got, const float* expected, int n)
{
    ASSERT_GE(int(got.size()), n);
    int failures = 0;
    for (int i = 0; i < n && failures < 5; ++i)
        if (UlpDistance(got[i], expected[i]) > 0) {
            ADD_FAILURE() << "sample " << i << ": " << got[i] << " expected " << expected[i];
            ++failures;
        }
}

std::vector<float> render(const GoldenCase& c, bool tick, int n, int block = 64)
{
    ModuleKit h(create_vco("44100 512 osc"));
    for (const auto& [index, position] : c.messages)
        h.Position(index, position);
    const InputFn inputs = c.modulatedInputs ? InputFn(modulated) : InputFn();
    return tick ? h.Ticks(n, inputs)[0] : h.Blocks(n, block, inputs)[0];
}

// Upward zero crossings per second of a rendered wave.
double crossings_per_second(const std::vector<float>& wave, float rate)
{
    int crossings = 0;
    for (size_t i = 1; i < wave.size(); ++i)
        if (wave[i - 1] < 0.0f && wave[i] >= 0.0f)
            ++crossings;
    return crossings * rate / double(wave.size());
}

}  // namespace

TEST(Vco, GoldenFirstSamplesOfEveryWaveInBothForms)
{
    for (const GoldenCase& c : golden_cases()) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("tick");
            expect_samples(render(c, true, 256), c.tick, 256);
        }
        {
            SCOPED_TRACE("block");
            expect_samples(render(c, false, 256), c.block, 256);
        }
    }
}

TEST(Vco, GoldenNoiseFollowsTheLibraryGenerator)
{
    ModuleKit h(create_vco("44100 512 osc"));
    h.Position(4, 3);
    audio_srand(7);
    expect_samples(h.Ticks(32)[0], kVcoNoise, 32);
    audio_srand(7);
    ModuleKit b(create_vco("44100 512 osc"));
    b.Position(4, 3);
    expect_samples(b.Blocks(64, 64)[0], kVcoNoise, 64);
}

TEST(Vco, BlockSizeDoesNotChangeOutput)
{
    for (const GoldenCase& c : golden_cases()) {
        SCOPED_TRACE(c.name);
        const auto reference = render(c, false, 3000, 3000);
        for (int block : {1, 7, 64, 1024}) {
            SCOPED_TRACE(block);
            EXPECT_EQ(render(c, false, 3000, block), reference);
        }
    }
}

TEST(Vco, TickAndBlockPulsesDiffer)
{
    // The two forms schedule and integrate differently on purpose.
    const GoldenCase c = golden_cases()[0];
    EXPECT_NE(render(c, true, 512), render(c, false, 512));
}

TEST(Vco, FreshVcoPlaysMiddleC)
{
    ModuleKit h(create_vco("44100 512 osc"));
    // 44100 / 2^8.031329 = 168.56 samples: the cubic exponential is within 0.1%.
    EXPECT_NEAR(vco(h)->period, 168.56, 0.17);
    h.Position(4, 0);
    const auto wave = h.Blocks(44100, 512)[0];
    EXPECT_NEAR(crossings_per_second(wave, 44100), 261.6, 1.5);
}

TEST(Vco, FirstPulseEdgeSoundsSixSamplesAfterItCrossesZero)
{
    // Edge 1 starts at -1 (a whole sample: its impulse is a single sample),
    // crosses 0 after sample 0 and sounds 6 samples later, at sample 7.
    ModuleKit h(create_vco("44100 512 osc"));
    const auto out = h.Blocks(16, 16)[0];
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(out[i], 0.0f, 1e-6f) << i;
    EXPECT_NEAR(out[7], 1.0f, 1e-6f);
}

// Regression: after a sample-rate change the vco stayed detuned by the ratio
// of the rates, because the log2 rate of creation kept setting the period.
TEST(Vco, SampleRateChangeKeepsPitch)
{
    ModuleKit h(create_vco("44100 512 osc"));
    h.Position(4, 0);
    h.m->slots.set_sample_rate(h.m, 48000);
    h.Blocks(2100, 512);   // the period glides to its new target over 100 control updates
    const auto wave = h.Blocks(48000, 512)[0];
    EXPECT_NEAR(crossings_per_second(wave, 48000), 261.6, 1.5);
}

TEST(Vco, CoarseChangeGlidesOverOneHundredControlUpdates)
{
    ModuleKit h(create_vco("44100 512 osc"));
    h.Position(1, 100);
    const float target = vco(h)->base_period.target;
    const float start = vco(h)->base_period.current;
    ASSERT_NE(target, start);
    // Updates run at samples 20, 41, ...: the hundredth at sample 2099.
    h.Blocks(2099, 512);
    EXPECT_NE(vco(h)->base_period.current, target);
    EXPECT_LT(std::fabs(vco(h)->base_period.current - target), std::fabs(start - target) / 50);
    h.Blocks(1, 1);
    EXPECT_EQ(vco(h)->base_period.current, target);
}

TEST(Vco, PositionsReadBackAsSent)
{
    ModuleKit h(create_vco("44100 512 osc"));
    for (int index : {1, 2, 5, 6, 7, 8}) {
        SCOPED_TRACE(index);
        for (int position = 0; position <= 127; ++position) {
            h.Position(index, position);
            ASSERT_EQ(h.Report(index), position);
        }
    }
    for (int wave = 0; wave <= 4; ++wave) {
        h.Position(4, wave);
        EXPECT_EQ(h.Report(4), wave);
    }
}

TEST(Vco, ParameterLaws)
{
    ModuleKit h(create_vco("44100 512 osc"));
    EXPECT_EQ(h.Report(5), 64);   // the creator sets freq_mod1 to 1
    EXPECT_EQ(vco(h)->freq_mod1, 1.0f);
    EXPECT_EQ(h.Report(9), 261);  // trunc(2^8.031329 through the cubic)
    h.Position(1, 127);
    EXPECT_NEAR(vco(h)->coarse, 11.99986, 1e-4);
    h.Position(7, 0);
    EXPECT_FLOAT_EQ(vco(h)->pulse_width.target, 10.0f / 274.0f);
    h.Position(7, 127);
    EXPECT_FLOAT_EQ(vco(h)->pulse_width.target, 0.5f);
    // Range positions outside 0..4 act as 0 and 4.
    const std::pair<int, float> ranges[] = {{-5, -2.0f}, {0, -2.0f}, {2, 0.0f}, {4, 2.0f}, {9, 2.0f}};
    for (const auto& [position, range] : ranges) {
        h.Position(3, position);
        EXPECT_EQ(vco(h)->range, range) << position;
    }
    h.PositionFloat(2, 32.0f);   // a float position
    EXPECT_FLOAT_EQ(vco(h)->fine, -0.0625f);
    EXPECT_EQ(h.Position(10, 5), 0);   // ignored
    EXPECT_EQ(h.Report(10), 0);  // filled with 0
}

TEST(Vco, TuningMessagesReportTheFrequencyWhenCommitted)
{
    ModuleKit h(create_vco("44100 512 osc"));
    h.posts.Clear();
    h.Position(1, 64);
    EXPECT_TRUE(h.posts.posts.empty());   // not committed
    h.m->commit = 1;
    h.Position(1, 64);
    h.Position(7, 64);   // no report for the pulse width
    ASSERT_EQ(h.posts.posts.size(), 1u);
    EXPECT_EQ(h.posts.posts[0].index, 9);
    // coarse 64 = 8.031 octaves: 261 Hz
    EXPECT_EQ(h.posts.posts[0].value.i, int(std::trunc(vco_pow2(vco(h)->coarse))));
}

TEST(Vco, StateTextRoundTrips)
{
    ModuleKit h(create_vco("44100 512 osc"));
    h.Position(1, 90);
    h.Position(2, 70);
    h.Position(3, 1);
    h.Position(4, 2);
    h.Position(6, 20);
    h.Position(7, 50);
    h.Position(8, 100);
    const std::string text = h.WriteState();
    EXPECT_EQ(text,
              "   coarse           10.1426\n"
              "   fine             0.00219727\n"
              "   range            -1\n"
              "   wave_type        2\n"
              "   freq_mod1        1\n"
              "   freq_mod2        0.3125\n"
              "   pulse_width      0.218978\n"
              "   pulse_width_mod  0.787402\n");

    ModuleKit copy(create_vco("44100 512 copy"));
    copy.posts.Clear();
    copy.m->commit = 1;
    EXPECT_EQ(copy.ReadState(text + "  }\nnext block"), "\nnext block");
    for (int index = 1; index <= 9; ++index)
        EXPECT_EQ(copy.Report(index), h.Report(index)) << index;
    EXPECT_EQ(copy.m->slots.process, h.m->slots.process);
    std::vector<int> reported;
    for (const PostLog::Post& m : copy.posts.posts)
        reported.push_back(m.index);
    EXPECT_EQ(reported, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(Vco, StateReaderSkipsUnknownKeywordsAndTakesRangeAsInteger)
{
    ModuleKit h(create_vco("44100 512 osc"));
    h.ReadState("bogus 3 range 1.9 wave_type 0 }");
    EXPECT_EQ(vco(h)->range, 1.0f);
    EXPECT_EQ(vco(h)->wave_type, 0);
    EXPECT_EQ(h.Report(4), 0);
}

TEST(Vco, NonFiniteInputsDoNotStickTheOscillator)
{
    ModuleKit h(create_vco("44100 512 osc"));
    h.Position(4, 0);
    h.Blocks(100, 50, [](int, int) { return NAN; });
    const auto out = h.Blocks(4410, 441)[0];
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(crossings_per_second(out, 44100), 200.0);
}

TEST(Vco, ExtremeModulationStaysDefined)
{
    // Inputs far outside any useful range give silence or a stuck edge, never
    // an undefined conversion (checked under the sanitizers).
    for (int wave = 0; wave <= 4; ++wave) {
        for (float level : {1e30f, -1e30f, 200.0f, -200.0f}) {
            ModuleKit h(create_vco("44100 512 osc"));
            h.Position(4, wave);
            h.Position(8, 127);
            const InputFn in = [level](int, int) { return level; };
            h.Blocks(300, 100, in);
            h.Ticks(100, in);
        }
    }
}

TEST(Vco, CreatorRejectsAnIncompleteString)
{
    EXPECT_EQ(create_vco("44100 512"), nullptr);
    EXPECT_EQ(create_vco(""), nullptr);
    EXPECT_EQ(create_vco(nullptr), nullptr);
    ModuleKit h(create_vco("22050 64 voice_1"));
    ASSERT_TRUE(h);
    EXPECT_STREQ(h.m->type_name, "vco");
    EXPECT_STREQ(h.m->name, "voice_1");
    EXPECT_EQ(h.m->n_inputs, 3);
    EXPECT_EQ(h.m->n_outputs, 1);
}

TEST(Vco, AudioPathAllocatesNothing)
{
    for (int wave = 0; wave <= 4; ++wave) {
        ModuleKit h(create_vco("44100 512 osc"));
        KytSimpleGuiQueueWriter gui;
        h.m->gui = &gui;
        h.m->commit = 1;
        AllocGuard guard;
        h.Position(4, wave);
        h.Position(1, 70);
        for (int block = 0; block < 8; ++block)
            h.m->slots.process(h.m, 512);
        for (int i = 0; i < 64; ++i)
            h.m->slots.tick(h.m);
        EXPECT_EQ(guard.allocations(), 0) << wave;
        EXPECT_EQ(guard.deallocations(), 0) << wave;
    }
}

// The power of two as written out: modf's parts, the cubic in float, ldexp.
static float pow2_as_written(float x)
{
    double whole;
    float f = static_cast<float>(std::modf(static_cast<double>(x), &whole));
    if (f < 0.0f) {
        whole -= 1.0;
        f += 1.0f;
    }
    const float y = static_cast<float>(f * 0.6931471805599453);
    const float poly = 1.0f + y + 0.5f * (y * y) + 0.200064f * ((y * y) * y);
    const int n = whole >= 300.0 ? 300 : whole >= -300.0 ? static_cast<int>(whole) : -300;
    return std::ldexp(poly, n);
}

TEST(Vco, PowerOfTwoIsTheCubicBitForBit)
{
    std::vector<float> xs = {0.0f, -0.0f, 1.0f, -1.0f, -3.0f, 0.5f, -0.5f, 126.99f, 127.0f, 127.5f, 128.0f,
                             -125.5f, -126.0f, -126.5f, -127.0f, -149.9f, -150.5f, 299.5f, -299.5f, 1e9f,
                             -1e9f, 2147483520.0f, -2147483648.0f, 3e9f, -3e9f, 1e30f, -1e30f,
                             INFINITY, -INFINITY, NAN};
    for (int k = -20000; k <= 20000; ++k)
        xs.push_back(static_cast<float>(k) * 0.01337f);
    for (float x : xs) {
        SCOPED_TRACE(x);
        const float expected = pow2_as_written(x);
        const float got = vco_pow2(x);
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected));
    }
}

// Voices made twice from one setup, one set run by each voice's own process
// slot and the other by the group pass, on the same inputs and noise seed.
struct TwinVoices {
    std::vector<std::unique_ptr<ModuleKit>> alone, grouped;
    std::vector<t_module*> modules;
    int done = 0;   // samples run before the current block

    template <class Setup>
    TwinVoices(int count, Setup setup)
    {
        for (int v = 0; v < count; ++v)
            for (auto* kits : {&alone, &grouped}) {
                kits->push_back(std::make_unique<ModuleKit>(create_vco("48000 64 osc")));
                setup(*kits->back(), v);
            }
        for (auto& h : grouped)
            modules.push_back(h->m);
    }

    // A block of n samples; input k of voice v at sample i of the run is
    // input(i, k, v).
    template <class Input>
    void Run(int n, Input input)
    {
        for (size_t v = 0; v < alone.size(); ++v)
            for (int k = 1; k <= 3; ++k)
                for (int i = 0; i < n; ++i)
                    alone[v]->in(k)[i] = grouped[v]->in(k)[i] = input(done + i, k, static_cast<int>(v));
        audio_srand(5);
        for (auto& h : alone)
            h->Process(n);
        audio_srand(5);
        vco_type.group(modules.data(), static_cast<int>(modules.size()), n, nullptr);
    }

    // Every voice's samples of the block and its whole state are the same
    // in both sets; then the next block.
    void ExpectSame(int n)
    {
        for (size_t v = 0; v < alone.size(); ++v) {
            SCOPED_TRACE("voice " + std::to_string(v) + ", block at sample " + std::to_string(done));
            const t_vco* a = vco(*alone[v]);
            const t_vco* g = vco(*grouped[v]);
            ASSERT_EQ(std::memcmp(a->buffers[3].samples, g->buffers[3].samples, sizeof(float) * size_t(n)), 0);
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(std::bit_cast<uint32_t>(a->edges[k].position), std::bit_cast<uint32_t>(g->edges[k].position))
                    << "edge " << k;
                ASSERT_EQ(std::bit_cast<uint32_t>(a->edges[k].fraction), std::bit_cast<uint32_t>(g->edges[k].fraction))
                    << "edge " << k;
                ASSERT_EQ(a->edges[k].index, g->edges[k].index) << "edge " << k;
            }
            ASSERT_EQ(a->current_edge - a->edges, g->current_edge - g->edges);
            ASSERT_EQ(a->countdown, g->countdown);
            ASSERT_EQ(std::bit_cast<uint32_t>(a->integrator), std::bit_cast<uint32_t>(g->integrator));
            ASSERT_EQ(std::bit_cast<uint32_t>(a->period), std::bit_cast<uint32_t>(g->period));
            ASSERT_EQ(std::bit_cast<uint32_t>(a->saw_offset_d), std::bit_cast<uint32_t>(g->saw_offset_d));
            ASSERT_EQ(std::bit_cast<uint32_t>(a->gap_pair[0]), std::bit_cast<uint32_t>(g->gap_pair[0]));
            ASSERT_EQ(std::bit_cast<uint32_t>(a->gap_pair[1]), std::bit_cast<uint32_t>(g->gap_pair[1]));
            // The glides too, which a later wave change would hear.
            for (auto ramp : {&t_vco::base_period, &t_vco::pulse_width}) {
                ASSERT_EQ(std::bit_cast<uint32_t>((a->*ramp).current), std::bit_cast<uint32_t>((g->*ramp).current));
                ASSERT_EQ((a->*ramp).count, (g->*ramp).count);
            }
        }
        done += n;
    }
};

// f() under each lane kernel in turn, the widest allowed set restored after.
template <class F>
void for_every_lane_isa(F f)
{
    for (t_lane_isa isa : kEveryLaneIsa) {
        const t_lane_isa previous = lane_isa_limit(isa);
        SCOPED_TRACE("lane kernels up to " + std::to_string(static_cast<int>(isa)));
        f();
        lane_isa_limit(previous);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// The group pass runs pulses and sawtooths side by side in vector lanes: each
// voice's samples and edge state stay what its own process slot gives, for
// every lane kernel, with mixed waves, pitches from a few samples per period
// to sub-audio, modulation on all three inputs (now and then NaN, an
// infinity, -0 or a denormal), modulation gains of +0 and -0 (whose input
// then moves nothing), huge and not finite, control updates due in some
// lanes only, and blocks that end mid-vector.
TEST(Vco, GroupPassKeepsEveryVoiceAsItsOwnProcess)
{
    struct Voice {
        int wave, coarse, fine, width;
        float width_mod;               // positions of rows 8, 5 and 6
        float mod1 = 64.0f, mod2 = 40.0f;
    };
    const Voice kVoices[] = {
        {2, 64, 64, 64, 0},   {1, 64, 64, 64, 0},  {2, 127, 100, 64, 0}, {1, 127, 30, 5, 127},
        {2, 10, 64, 64, 0},   {0, 80, 64, 64, 0},  {1, 90, 64, 120, 60}, {2, 100, 0, 64, 0},
        {3, 64, 64, 64, 0},   {1, 0, 127, 64, 0},  {2, 120, 64, 64, 0},  {4, 70, 64, 64, 0},
        {1, 110, 64, 0, 127}, {2, 64, 70, 64, 0},  {1, 127, 127, 127, 127}, {2, 127, 127, 64, 0},
        {2, 40, 64, 64, 0},   {1, 50, 64, 90, 20}, {2, 75, 64, 64, 0},
        {2, 64, 64, 64, 0, 0.0f, 0.0f},          {1, 70, 64, 64, 0, -0.0f, 0.0f},
        {2, 50, 64, 64, 0, -30.0f, 0.0f},        {1, 80, 64, 100, -0.0f, 0.0f, -0.0f},
        {2, 64, 90, 64, 0, INFINITY, 0.0f},      {1, 64, 64, 64, 127, NAN, 40.0f},
        {2, 30, 64, 64, 0, 1e30f, -0.0f},        {1, 64, 64, 40, INFINITY, 64.0f, 0.0f},
        {1, 64, 20, 64, -1e30f, 0.0f, -INFINITY}, {2, 64, 64, 64, 0, 64.0f, 0.0f},
    };
    const auto input = [](int i, int k, int v) {
        static const float kOdd[] = {std::nanf(""), INFINITY, -INFINITY, -0.0f, 1e-40f};
        if (i % 89 == (7 * v + k) % 89)
            return kOdd[(i / 89 + v + k) % 5];
        return k == 3 ? std::sin(0.01f * float(i + v)) : float((i * (v + 1) + 13 * k) % 97) / 48.0f - 1.0f;
    };
    const int kBlocks[] = {512, 61, 1, 64, 7, 300, 64, 64};
    for_every_lane_isa([&] {
        TwinVoices twins(static_cast<int>(std::size(kVoices)), [&](ModuleKit& h, int v) {
            const Voice& voice = kVoices[v];
            h.Position(4, voice.wave);
            h.Position(1, voice.coarse);
            h.Position(2, voice.fine);
            h.Position(7, voice.width);
            h.PositionFloat(8, voice.width_mod);
            h.PositionFloat(5, voice.mod1);
            h.PositionFloat(6, voice.mod2);
        });
        // Staggered starts: each voice's control updates fall on samples of
        // their own, so lanes come due apart.
        for (size_t v = 0; v < twins.alone.size(); ++v) {
            twins.alone[v]->Process(1 + int(v % 7));
            twins.grouped[v]->Process(1 + int(v % 7));
        }
        for (int round = 0; round < 6; ++round)
            for (int n : kBlocks) {
                twins.Run(n, input);
                ASSERT_NO_FATAL_FAILURE(twins.ExpectSame(n));
            }
    });
}

// Inputs that hold for stretches and then step, the pitch input and the
// width input at different samples, the same in every voice, and glides of
// pitch or width started between blocks: a control update whose inputs and
// glides hold what the one before it had gives what it gave, and the first
// after any of them moves gives its own; every voice stays what its own
// process slot gives.
TEST(Vco, GroupPassFollowsInputsThatHoldAndThenStep)
{
    const int kBlocks[] = {64, 64, 37, 64, 200, 64, 1, 64};
    const auto input = [](int i, int k, int) {
        const int step = k == 3 ? (i + 75) / 150 : i / 150;
        return k == 2 ? 0.0f : float(step % 3) / 2.0f - 0.5f;
    };
    for_every_lane_isa([&] {
        TwinVoices twins(24, [](ModuleKit& h, int v) {
            h.Position(4, v % 2 ? vco_sawtooth : vco_pulse);
            h.PositionFloat(5, 64.0f);
            h.PositionFloat(8, 127.0f);
            h.Position(1, 40 + v);
        });
        for (int round = 0; round < 4; ++round) {
            // A pitch glide, then a width glide (pulses only hear it).
            for (auto* kits : {&twins.alone, &twins.grouped})
                for (auto& h : *kits)
                    h->Position(round % 2 ? 7 : 1, 30 + 20 * round);
            // Long enough for the glide (100 updates) to end and the
            // inputs to hold again.
            for (int repeat = 0; repeat < 5; ++repeat)
                for (int n : kBlocks) {
                    twins.Run(n, input);
                    ASSERT_NO_FATAL_FAILURE(twins.ExpectSame(n));
                }
        }
    });
}

// Voices whose control updates fall on different samples (countdowns 20 down
// to 5, the first lane's the latest), on a pitch input that changes every
// sample: the group pass runs each voice's update at its own sample, so each
// voice reads the input there and keeps its own samples and state.
TEST(Vco, GroupPassRunsEachControlUpdateAtItsVoicesOwnSample)
{
    const int kBlocks[] = {64, 13, 64, 100};
    for_every_lane_isa([&] {
        TwinVoices twins(16, [](ModuleKit& h, int v) {
            h.Position(4, v % 2 ? 1 : 2);
            vco(h)->countdown = 20 - v;
        });
        for (int n : kBlocks) {
            twins.Run(n, [](int i, int k, int) { return k == 1 ? float(i % 37) / 18.0f - 1.0f : 0.0f; });
            ASSERT_NO_FATAL_FAILURE(twins.ExpectSame(n));
        }
    });
}

// An edge left waiting below the table since a wave change (its index climbs
// 32 a sample from about -2^30, so after some 2^25 samples it comes to read)
// sounds where its index passes through the table, and stops when the
// scheduling arms it, whether that falls before, inside or after the samples
// it would read; two such edges read at once. The group pass gives each
// voice's own samples and state, in short and long blocks.
TEST(Vco, GroupPassKeepsAWaitingEdgeThatReachesTheTable)
{
    const int kBlocks[] = {64, 61, 300, 7, 512, 64};
    for_every_lane_isa([&] {
        TwinVoices twins(16, [](ModuleKit& h, int v) {
            h.Position(4, v % 2 ? 1 : 2);
            // Edge 0 arms edge 1 a period (183.5 samples) after the wave
            // change; edges 1 and 2 reach the table 150 + 3 v and
            // 160 + 3 v samples on, at phases that differ by voice.
            t_vco* s = vco(h);
            s->edges[1].index = -32 * (150 + 3 * v) + 5 * v % 32;
            s->edges[2].index = -32 * (160 + 3 * v) + 11 * v % 32;
            s->edges[1].fraction = 0.25f + 0.03f * float(v);
            s->edges[2].fraction = 0.7f;
        });
        for (int n : kBlocks) {
            twins.Run(n, [](int, int, int) { return 0.0f; });
            ASSERT_NO_FATAL_FAILURE(twins.ExpectSame(n));
        }
    });
}

// An edge waiting some 2^25 samples comes to the index cap (2^30), where its
// stored index stops climbing (the first value of its progression at or above
// the cap). Idle edges below, at and above the cap, some crossing it within a
// block: the group pass stores each index where the voice's own process
// slot does, for every lane kernel.
TEST(Vco, GroupPassStopsAnIdleEdgeAtTheIndexCapAsItsOwnProcess)
{
    constexpr int kCap = 1 << 30;
    constexpr int kCount = 16;
    const int kBlocks[] = {64, 61, 1, 512, 64};
    for_every_lane_isa([&] {
        TwinVoices twins(kCount, [](ModuleKit& h, int v) {
            h.Position(4, v % 2 ? 1 : 2);
            h.Position(1, 0);   // about 1 Hz: edges 2 and 3 stay idle throughout
            t_vco* s = vco(h);
            s->edges[2].index = kCap - 32 * (5 * v) - v;
            s->edges[3].index = v % 4 == 0 ? kCap + 31 - v : kCap - 1 - 7 * v;
        });
        for (int n : kBlocks) {
            twins.Run(n, [](int, int, int) { return 0.0f; });
            for (auto& h : twins.alone)
                for (int k = 2; k < 4; ++k)
                    ASSERT_GE(vco(*h)->edges[k].index, kCap - 32 * 5 * kCount - 32) << "the edge was armed";
            ASSERT_NO_FATAL_FAILURE(twins.ExpectSame(n));
        }
    });
}

// The edges that are not current wait in the group pass and are moved on at
// a chunk's end (or where one stops being current) in one sum where that
// gives the bits of the per-sample steps: from 16 up to below 2^21. Waiting
// edges at 1 Hz, their positions just below, at and above the bounds and the
// powers of two between (last bits odd, so a crossing rounds), where one sum
// would round otherwise than the steps (7.40350819 and 8388607.5 moved on by
// 64), far beyond (where +1 rounds back or by two), and not finite: each
// voice's positions
// stay bit for bit what its own process slot steps them to, for every lane
// kernel, in blocks that end inside chunks and span several.
TEST(Vco, GroupPassMovesWaitingEdgesOnAsTheirOwnSteps)
{
    const float kPositions[] = {
        -33554432.0f, -1.5f, 0.25f, 7.40350819f, 15.2f, std::nextafter(16.0f, 0.0f), 16.0f,
        std::nextafter(32.0f, 0.0f), 40.3f, std::nextafter(64.0f, 0.0f), 64.0f, std::nextafter(128.0f, 0.0f),
        127.1f, std::nextafter(1048576.0f, 0.0f),
        2097100.125f, std::nextafter(2097152.0f, 0.0f), 2097152.0f, 2097152.25f, 8388607.5f, 16777219.0f, 5e9f, NAN,
        INFINITY,
    };
    constexpr int kCount = 16;
    const int kBlocks[] = {64, 61, 1, 300, 7, 512, 64};
    for_every_lane_isa([&] {
        TwinVoices twins(kCount, [&](ModuleKit& h, int v) {
            h.Position(4, v % 2 ? 1 : 2);
            h.Position(1, 0);   // about 1 Hz: edge 0 stays current throughout
            t_vco* s = vco(h);
            for (int k = 1; k < 4; ++k)
                s->edges[k].position = kPositions[(3 * v + k) % std::size(kPositions)];
        });
        for (int n : kBlocks) {
            twins.Run(n, [](int, int, int) { return 0.0f; });
            for (auto& h : twins.alone)
                ASSERT_EQ(vco(*h)->current_edge, vco(*h)->edges) << "an edge was armed";
            ASSERT_NO_FATAL_FAILURE(twins.ExpectSame(n));
        }
    });
}
