// The gain modules gain..gain4, lin_gain, vca and volume/knob: golden first
// samples against module_golden.py, ramps, laws, state forms and reports.
#include "modules/analog/gain.h"
#include "modules/analog/vca.h"
#include "modules/analog/volume.h"
#include "modular/denormal_guard.h"
#include "modular/lane_isa.h"
#include "tests/support/module_kit.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/modules/module_golden.inc"

namespace {

template <size_t N>
std::vector<float> vec(const float (&a)[N]) { return std::vector<float>(a, a + N); }

// Channels count from 1 here and the array from 0. The cast fits only a kit made by one of the
// create_gain creators. lin_gain and volume keep a single ramp in types of their own, so their
// tests cast for themselves.
t_ramp& ramp(ModuleKit& t, int channel = 1)
{
    return t.as<t_gain>()->ramp[channel - 1];
}

// Runs the block process over `n` samples of 1 on every input.
void run(ModuleKit& t, int n)
{
    // The sample value does not matter to the callers: they run audio only to move the ramp on by
    // n steps, since it advances with processed samples and not with messages.
    t.Blocks(n, 1024, [](int, int) { return 1.0f; });
}

}  // namespace

// Golden outputs -------------------------------------------------------------------

TEST(GainGolden, Gain2BlockAndStep)
{
    // block 0: the per-sample step
    for (int block : {0, 1, 40, 64}) {
        SCOPED_TRACE(block);
        // The table and its start index are set afresh for each block length. The index moves on
        // while a module runs, so without this the second length would start at other offsets than
        // the golden run did.
        GuardTable guard(kGuardTable, kGuardStart);
        ModuleKit t(create_gain2("44100 1024 0 g"));
        // Channel c is set by index 2c - 1, so index 1 is the first channel and index 3 the
        // second. The 64 samples cover only the start of a 4000-sample ramp.
        t.Position(1, 100);
        t.Position(3, 127);
        const InputFn inputs = Columns({kGainIn1, kGainIn2});
        const auto out = block == 0 ? t.Ticks(64, inputs) : t.Blocks(64, block, inputs);
        ExpectSamples(out[0], kGain2Out1, 64);
        ExpectSamples(out[1], kGain2Out2, 64);
        // Block and step forms must use up the same number of guard offsets, or whatever runs next
        // would get different ones.
        EXPECT_EQ(denormal_guard_index.load(), kGain2GuardEnd);
    }
}

TEST(GainGolden, GainBlockAndStep)
{
    for (bool tick : {false, true}) {
        SCOPED_TRACE(tick ? "tick" : "process");
        GuardTable guard(kGuardTable, kGuardStart);
        ModuleKit t(create_gain("44100 1024 0 g"));
        t.Position(1, 64);
        ExpectSamples(tick ? t.Ticks(vec(kGainIn2)) : t.Blocks(vec(kGainIn2), 32), kGainOut, 64);
        EXPECT_EQ(denormal_guard_index.load(), kGainGuardEnd);
    }
}

TEST(GainGolden, LinGainVcaVolume)
{
    GuardTable guard(kGuardTable, kGuardStart);
    {
        ModuleKit t(create_lin_gain("44100 1024 -1 3 lg"));
        t.Position(1, 127);
        ExpectSamples(t.Blocks(vec(kGainIn1), 64), kLinGainOut, 64);
        // The ticks need a fresh module, because the first one has already moved 64 samples along
        // its ramp. The guard index is not set back between the two runs, though both are held to
        // the same golden samples.
        ModuleKit s(create_lin_gain("44100 1024 -1 3 lg"));
        s.Position(1, 127);
        ExpectSamples(s.Ticks(vec(kGainIn1)), kLinGainOut, 64);
    }
    {
        // Sets the index back after the lin_gain runs, so that the vca starts at the offset its
        // golden table was made with.
        denormal_guard_index.store(kGuardStart);
        ModuleKit t(create_vca("44100 1024 v"));
        const InputFn inputs = Columns({kGainIn1, kGainIn2});
        ExpectSamples(t.Blocks(64, 64, inputs)[0], kVcaOut, 64);
        // The ticks go on with the same kit, 64 guard offsets after the block. The offsets added
        // are therefore not those of the block, and the ticks have a golden table of their own.
        ExpectSamples(t.Ticks(64, inputs)[0], kVcaTickOut, 64);
    }
    for (bool tick : {false, true}) {
        denormal_guard_index.store(kGuardStart);
        ModuleKit t(create_volume("44100 1024 0.5 vol"));
        t.Position(1, 100);
        ExpectSamples(tick ? t.Ticks(vec(kGainIn1)) : t.Blocks(vec(kGainIn1), 64), kVolumeOut, 64);
    }
}

// The volume's blocks against its one-sample form (golden above): through
// the end of its ramp inside a block and then the held gain, blocks of
// lengths no multiple of four, the guard offsets wrapping past the table's
// end more than once.
TEST(Volume, BlocksGiveWhatOneSampleStepsGive)
{
    // 4300 samples are 4000 of ramp and 300 of held gain, so both phases and the change between
    // them are compared.
    std::vector<float> in(4300);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.01f * static_cast<float>(i)) * (1.0f + static_cast<float>(i % 7));
    // None of the lengths divides 4000, so the ramp ends within a block: 57 blocks of 70 reach
    // sample 3990 and it ends 10 samples into the next, 30 blocks of 131 reach 3930, and 1333
    // blocks of 3 reach 3999.
    for (int block : {70, 131, 3}) {
        SCOPED_TRACE(block);
        GuardTable guard(kGuardTable, 100);
        ModuleKit t(create_volume("44100 1024 0.5 vol"));
        t.Position(1, 100);
        const std::vector<float> blocks = t.Blocks(in, block);
        // A finished ramp proves that the run got as far as the held gain.
        EXPECT_EQ(t.as<t_volume>()->ramp.count, 0);
        // The end index is kept before the index goes back to 100 for the step run, which has to
        // start from the same offset for the samples to compare.
        const int32_t end = denormal_guard_index.load();
        denormal_guard_index.store(100);
        ModuleKit s(create_volume("44100 1024 0.5 vol"));
        s.Position(1, 100);
        const std::vector<float> ticks = s.Ticks(in);
        ExpectSamples(blocks, ticks.data(), ticks.size());
        EXPECT_EQ(end, denormal_guard_index.load());
    }
}

// Square-law gains ------------------------------------------------------------------

TEST(Gain, PositionsAndUnity)
{
    // The 1 before the name does not set the gain, as the next check shows: the module still
    // begins at 0 and needs a position or a state to be heard.
    ModuleKit t(create_gain("44100 1024 1 g"));
    EXPECT_EQ(ramp(t).current, 0.0f);   // starts silent
    EXPECT_EQ(ramp(t).length, 4000);
    t.Position(1, 127);
    // The law is 2 * (v / 127)^2, so the top position gives a gain of 2.
    EXPECT_EQ(ramp(t).target, 2.0f);
    EXPECT_EQ(t.Report(1), 127);
    // Index 2 is a command without a position to read back, and -1 stands for no report.
    EXPECT_EQ(t.Report(2), -1);
    // One step short of the ramp's length the gain must still be below 2, and step 4000 must land
    // on it exactly, without rounding left over from the added steps.
    run(t, 3999);
    EXPECT_LT(ramp(t).current, 2.0f);
    run(t, 1);
    EXPECT_EQ(ramp(t).current, 2.0f);
    t.Position(2, 0);   // unity: the position is not used
    run(t, 4000);
    EXPECT_EQ(ramp(t).current, 1.0f);
    t.Position(1, 0);
    EXPECT_EQ(ramp(t).target, 0.0f);
    t.Position(1, 90);
    // 2 * (90 / 127)^2 is about 1.0044, and position 89 gives about 0.982. No position hits 1
    // exactly, only the unity index does.
    EXPECT_NEAR(ramp(t).target, 1.0f, 0.005f);
}

TEST(Gain, EveryPositionReadsBack)
{
    ModuleKit t(create_gain4("44100 1024 0 g"));
    // The odd indices are the amplitudes of the four channels. Reading back has to undo the square
    // with a root and round to the nearest position, for each of the 128 values.
    for (int index : {1, 3, 5, 7})
        for (int v = 0; v <= 127; ++v) {
            t.Position(index, v);
            ASSERT_EQ(t.Report(index), v) << index;
        }
}

TEST(Gain, ChannelsAreAddressedByPairs)
{
    // The number before the name is left out here, and the name check shows that "g" is not taken
    // for it.
    ModuleKit t(create_gain2("44100 1024 g"));   // the short form
    EXPECT_STREQ(t.m->name, "g");
    t.Position(3, 127);
    // A count of 0 means that no ramp was started: channel 2's message must not touch channel 1.
    EXPECT_EQ(ramp(t, 1).count, 0);
    EXPECT_EQ(ramp(t, 2).target, 2.0f);
    // Index 4 is channel 2's unity command. Its value 5 is ignored, and the target goes to 1.
    t.Position(4, 5);
    EXPECT_EQ(ramp(t, 2).target, 1.0f);
    EXPECT_EQ(ramp(t, 1).target, 0.0f);
    t.Position(5, 100);   // no third channel
    EXPECT_EQ(t.Report(5), -1);
}

TEST(Gain, PositionalStateRampsKeywordStateJumps)
{
    ModuleKit t(create_gain("44100 1024 0 g"));
    // A bare number sets the target and leaves the ramp to get there, while the keyword form below
    // sets the current gain at once.
    t.ReadState("  0.5\n}\n");
    EXPECT_EQ(ramp(t).current, 0.0f);
    EXPECT_EQ(ramp(t).target, 0.5f);
    EXPECT_EQ(ramp(t).count, 4000);

    ModuleKit u(create_gain("44100 1024 0 g"));
    u.ReadState("  amplitude 0.5\n}\n");
    EXPECT_EQ(ramp(u).current, 0.5f);
    EXPECT_EQ(ramp(u).count, 0);

    ModuleKit g3(create_gain3("44100 1024 0 g"));
    // With commit set, the module posts the values it takes from the state, which the posts below
    // rely on.
    g3.m->commit = 1;
    // Five numbers meet three channels, so they wrap round: 0.25, 0.5 and 0.75 fill channels 1 to
    // 3, then 1 and 1.5 replace the first two. Reading stops right after the brace and leaves the
    // rest of the stream.
    EXPECT_EQ(g3.ReadState("0.25 0.5 0.75 1 1.5\n}\nrest"), "\nrest");
    EXPECT_EQ(ramp(g3, 1).target, 1.0f);   // the second group
    EXPECT_EQ(ramp(g3, 2).target, 1.5f);
    EXPECT_EQ(ramp(g3, 3).target, 0.75f);
    // There is one post for each channel, not for each number read. The last carries index 5, the
    // amplitude of channel 3.
    ASSERT_EQ(g3.posts.posts.size(), 3u);
    EXPECT_EQ(g3.posts.posts[2].index, 5);

    ModuleKit g4(create_gain4("44100 1024 0 g"));
    // An unknown word is skipped together with its value, and the keywords may come in any order.
    // Plain "amplitude" means channel 1.
    g4.ReadState("colour red amplitude3 0.125 amplitude nan amplitude4 2 }");
    EXPECT_EQ(ramp(g4, 3).current, 0.125f);
    EXPECT_EQ(ramp(g4, 4).current, 2.0f);
    EXPECT_EQ(ramp(g4, 1).current, 0.0f);   // the non-finite value is refused
}

TEST(Gain, StateLines)
{
    ModuleKit t(create_gain2("44100 1024 0 g"));
    t.Position(1, 127);
    t.Position(4, 0);
    // No sample has run, so both current gains are still 0. The text must therefore hold the
    // targets, or saving during a ramp would store a value on the way.
    EXPECT_EQ(t.WriteState("  "), "  amplitude    2\n  amplitude2   1\n");
    ModuleKit u(create_gain2("44100 1024 0 g"));
    // The written text has no closing brace of its own, so one is added for the reader.
    u.ReadState(t.WriteState("  ") + "}");
    EXPECT_EQ(ramp(u, 1).current, 2.0f);
    EXPECT_EQ(ramp(u, 2).current, 1.0f);
}

// lin_gain ----------------------------------------------------------------------------

TEST(LinGain, LawsReportsAndReset)
{
    ModuleKit t(create_lin_gain("44100 1024 0 1 lg"));
    EXPECT_EQ(t.as<t_lin_gain>()->ramp.current, 0.0f);
    t.Position(1, 127);
    // The gain law divides by 128, so position 127 gives 127 / 128 and stays just below 1. The
    // ratio further down uses steps of 1 / 127 instead.
    EXPECT_EQ(t.as<t_lin_gain>()->ramp.target, 0.9921875f);
    EXPECT_EQ(t.Report(1), 127);
    t.Position(2, 127);
    t.Position(3, 64);
    EXPECT_EQ(t.as<t_lin_gain>()->ratio, 127 * 0.007874016f);
    EXPECT_EQ(t.Report(2), 127);
    EXPECT_EQ(t.Report(3), 64);
    EXPECT_EQ(t.Report(4), -1);
    // Reset ends the ramp at once: no sample has run since the position was set, yet the current
    // gain becomes the target.
    t.m->slots.reset(t.m);
    EXPECT_EQ(t.as<t_lin_gain>()->ramp.current, 0.9921875f);
    for (int v = 0; v <= 127; ++v) {
        t.Position(1, v);
        ASSERT_EQ(t.Report(1), v);
    }
}

TEST(LinGain, StateText)
{
    ModuleKit t(create_lin_gain("44100 1024 0 1 lg"));
    t.m->commit = 1;
    EXPECT_EQ(t.WriteState(""), " gain         0\n ratio        0.2356\n granularity  0.1204\n");
    t.ReadState("gain 0.5 ratio 0.25 granularity 0.75 pan 3 }");
    EXPECT_EQ(t.as<t_lin_gain>()->ramp.target, 0.5f);
    EXPECT_EQ(t.as<t_lin_gain>()->ramp.count, 4000);   // the gain ramps from its state
    EXPECT_EQ(t.as<t_lin_gain>()->ratio, 0.25f);
    EXPECT_EQ(t.as<t_lin_gain>()->granularity, 0.75f);
    ASSERT_EQ(t.posts.posts.size(), 1u);   // index 1 only
    EXPECT_EQ(t.posts.posts[0].index, 1);
    // The gain is also read under the name "amplitude", besides the "gain" that is written.
    t.ReadState("amplitude 0.25 }");
    EXPECT_EQ(t.as<t_lin_gain>()->ramp.target, 0.25f);
}

// vca -----------------------------------------------------------------------------------

TEST(Vca, NoParametersNoState)
{
    ModuleKit t(create_vca("44100 1024 v"));
    EXPECT_EQ(t.m->n_inputs, 2);
    EXPECT_EQ(t.m->n_outputs, 1);
    t.Position(1, 50);
    EXPECT_EQ(t.Report(1), -1);
    EXPECT_EQ(t.WriteState(), "");
    // A module without state still has to read past its words to the brace, or the next reader
    // would start in the wrong place.
    EXPECT_EQ(t.ReadState("a b c d }x"), "x");
}

// Under every lane kernel, inside a render (which copies the guard table
// once) and outside, for blocks around the vector widths and the table's
// length from several guard positions, alone and three in a group pass:
// each sample is input 1 x input 2 plus the next guard offset, the vcas one
// after another.
TEST(Vca, EveryKernelAddsTheNextGuardOffsetToEachProduct)
{
    denormal_guard_init_seeded(5);
    // The expected values are worked out from a plain copy of the table, taken before any kernel
    // runs.
    float table[kDenormalGuardSize];
    for (int k = 0; k < kDenormalGuardSize; ++k)
        table[k] = denormal_guard_table[k].load();
    // Every fifth sample a product of 0, so the guard offset shows.
    const auto value = [](int i, int k) {
        if (i % 5 == 0 && k % 2 == 0)
            return 0.0f;
        // The factors are whole numbers from -9 to 9 times a power of two, so each product is
        // exact in a float. Only the addition of the offset rounds, and a fused multiply-add gives
        // the same bits as two separate steps.
        return static_cast<float>((i * 13 + k * 7) % 19 - 9) * std::ldexp(1.0f, (i * 5 + k) % 31 - 15);
    };
    for (t_lane_isa isa : kEveryLaneIsa) {
        // The limit is global to the kernels, so the earlier one is kept and put back after each
        // round.
        const t_lane_isa previous = lane_isa_limit(isa);
        for (bool render : {false, true})
            for (int vcas : {1, 3})
                for (int n : {1, 3, 8, 13, 61, 64, 127, 128, 129, 300})
                    for (int start : {0, 60, 127}) {
                        SCOPED_TRACE("kernels " + std::to_string(static_cast<int>(isa)) +
                                     (render ? ", in a render" : "") + ", " + std::to_string(vcas) + " vcas, " +
                                     std::to_string(n) + " samples from " + std::to_string(start));
                        // The kits own the modules, and the second vector only lends their
                        // pointers to the group call.
                        std::vector<std::unique_ptr<ModuleKit>> kits;
                        std::vector<t_module*> modules;
                        for (int v = 0; v < vcas; ++v) {
                            kits.push_back(std::make_unique<ModuleKit>(create_vca("44100 1024 v")));
                            modules.push_back(kits.back()->m);
                            for (int i = 0; i < n; ++i) {
                                // The inputs depend on the vca's number, so samples swapped
                                // between vcas would show.
                                kits.back()->in(1)[i] = value(i + v, 1);
                                kits.back()->in(2)[i] = value(i, 2 + v);
                            }
                        }
                        denormal_guard_index.store(start);
                        {
                            // The copy is declared before the render block that uses it and so
                            // outlives it. The inner scope ends the render before the shared index
                            // is checked.
                            float copy[kDenormalGuardRunViewSize];
                            std::optional<DenormalGuardBlock> block;
                            if (render)
                                block.emplace(copy);
                            if (vcas == 1)
                                kits[0]->Process(n);
                            else
                                vca_type.group(modules.data(), vcas, n, nullptr);
                        }
                        for (int v = 0; v < vcas; ++v)
                            for (int i = 0; i < n; ++i) {
                                // The index moves before it is read, so the first sample takes
                                // start + 1. With start 60 and 64 samples, the second vca begins
                                // at entry 60 + 1 + 64 = 125.
                                const float g = table[(start + 1 + v * n + i) % kDenormalGuardSize];
                                const float want = value(i + v, 1) * value(i, 2 + v) + g;
                                // The bits are compared because == would let 0 and -0 pass as
                                // equal.
                                ASSERT_EQ(std::bit_cast<uint32_t>(kits[size_t(v)]->out(1)[i]),
                                          std::bit_cast<uint32_t>(want))
                                    << "vca " << v << " sample " << i;
                            }
                        EXPECT_EQ(denormal_guard_index.load(), (start + vcas * n) % kDenormalGuardSize);
                    }
        lane_isa_limit(previous);
    }
}

// volume and knob ----------------------------------------------------------------------

TEST(Volume, ParameterDrivesTheRamp)
{
    ModuleKit t(create_volume("44100 1024 0.5 vol"));
    t_volume* v = t.as<t_volume>();
    EXPECT_STREQ(t.m->type_name, "volume");
    // Unlike the gains, a volume starts at its created value, with no ramp to run.
    EXPECT_EQ(v->ramp.current, 0.5f);
    EXPECT_EQ(v->ramp.count, 0);
    EXPECT_EQ(t.Report(1), 64);   // the square law: 0.5 of 2 is position 64
    t.Position(1, 127);
    EXPECT_EQ(v->amplitude.GetValue(), 2.0f);
    EXPECT_EQ(v->ramp.target, 2.0f);
    EXPECT_EQ(v->ramp.count, 4000);
    EXPECT_EQ(t.WriteState("  "), "   amplitude 2\n");
}

TEST(Volume, UnityLeavesTheParameter)
{
    ModuleKit t(create_volume("44100 1024 0.25 1 vol"));   // the long form
    EXPECT_STREQ(t.m->name, "vol");
    t.m->commit = 1;
    t.Position(2, 0);
    // Unity moves only the ramp. The parameter keeps 0.25, so the two differ on purpose from here
    // on.
    EXPECT_EQ(t.as<t_volume>()->ramp.target, 1.0f);
    EXPECT_EQ(t.as<t_volume>()->amplitude.GetValue(), 0.25f);
    ASSERT_EQ(t.posts.posts.size(), 1u);
    // The post names the amplitude's index 1, not the unity index that was sent, and carries the
    // same position a report gives.
    EXPECT_EQ(t.posts.posts[0].index, 1);
    EXPECT_EQ(t.posts.posts[0].value.i, t.Report(1));
    run(t, 4000);
    EXPECT_EQ(t.as<t_volume>()->ramp.current, 1.0f);
}

TEST(Volume, StateJumpsResetJumps)
{
    ModuleKit t(create_volume("44100 1024 0 vol"));
    t.ReadState(" amplitude 1.5\n}");
    EXPECT_EQ(t.as<t_volume>()->ramp.current, 1.5f);
    t.ReadState(" amplitude inf\n}");
    EXPECT_EQ(t.as<t_volume>()->ramp.current, 1.5f);
    t.ReadState(" amplitude 7\n}");   // clamped by the parameter
    EXPECT_EQ(t.as<t_volume>()->ramp.current, 2.0f);
    // This starts a ramp from 2 down to 0, which the reset below cuts short by jumping to its
    // target.
    t.Position(1, 0);
    EXPECT_EQ(t.as<t_volume>()->ramp.count, 4000);
    t.m->slots.reset(t.m);
    EXPECT_EQ(t.as<t_volume>()->ramp.current, 0.0f);
}

TEST(Volume, KnobIsAVolumeNamedKnob)
{
    ModuleKit t(create_knob("44100 1024 1 k"));
    EXPECT_STREQ(t.m->type_name, "knob");
    EXPECT_EQ(t.as<t_volume>()->ramp.current, 1.0f);
}

// Creators and audio path ----------------------------------------------------------------

TEST(GainCreate, RefusesUnusableValues)
{
    // Creators answer a sample rate of 0, below 0 or nan, and an amplitude that is not finite,
    // with a null pointer instead of a module.
    EXPECT_EQ(create_gain("0 1024 0 g"), nullptr);
    EXPECT_EQ(create_lin_gain("44100 1024 nan 1 g"), nullptr);
    EXPECT_EQ(create_vca("-1 1024 v"), nullptr);
    EXPECT_EQ(create_volume("44100 1024 inf v"), nullptr);
    EXPECT_EQ(create_knob("nan 1024 1 k"), nullptr);
}

TEST(GainAudio, ProcessTickAndMessagesAllocateNothing)
{
    t_module* (*creators[])(const char*) = {create_gain, create_gain2, create_gain3, create_gain4,
                                            create_lin_gain, create_vca, create_volume, create_knob};
    for (auto create : creators) {
        ModuleKit t(create("44100 1024 0 1 g"));
        SCOPED_TRACE(t.m->type_name);
        t.m->commit = 1;
        // Counting starts only after the module is built, since creating it may allocate. From
        // here on the calls belong to the audio path.
        AllocGuard guard;
        t.Position(1, 100);
        t.Position(2, 3);
        t.Send(message_float, 3, 20.5f);
        t.m->slots.process(t.m, 1024);
        for (int i = 0; i < 50; ++i)
            t.m->slots.tick(t.m);
        t_message report{};
        t.m->slots.get_parameter_message(t.m, 1, &report);
        EXPECT_EQ(guard.allocations(), 0);
        EXPECT_EQ(guard.deallocations(), 0);
    }
}
