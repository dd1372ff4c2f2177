// The output bus with the real master-chain modules and real instruments.
#include "output_bus/corv_output_bus.h"

#include "catalogue/module_catalogue.h"
#include "modular/indirection_tables.h"
#include "modular/midi_state.h"
#include "modular/module.h"
#include "modules/analog/recorder.h"
#include "modules/effects/sync_ping_pong_delay.h"
#include "output_bus/master_modules.h"
#include "synth/corv_synth.h"
#include "synth/type_repository.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

namespace {

// An owner whose current document's writer records every report.
struct RecordingOwner : KytOutputBusOwner {
    // Receives what the bus reports once a writer is asked for; a test reads it back through
    // Drain.
    KytSimpleGuiQueueWriter queue;
    // Can be set to null to stand for an owner that has no document open.
    KytGuiQueueWriter* current = &queue;
    KytGuiQueueWriter* GetCurrentGuiQueueWriter() override { return current; }

    // Empties the queue and returns the messages in the order they were popped. The texts are
    // freed here, so value.text of a returned message_text_copy dangles: callers may look at kind,
    // module and index, but must not read the text.
    std::vector<t_message> Drain()
    {
        std::vector<t_message> out;
        t_message m;
        while (queue.Queue().Pop(m)) {
            if (m.kind == message_text_copy)
                free(m.value.text);
            out.push_back(m);
        }
        return out;
    }
};

// Lets a unique_ptr release a state made by midi_state_new with the matching C-style call instead
// of delete.
struct MidiStateFree {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};

// Samples of output k, counted from 1. The buffer table holds the inputs first and the outputs
// after them, so with two inputs output 1 is entry 2 and output 2 is entry 3. An index of 0 would
// give the last input.
float* output_of(t_module* m, int k) { return m->buffers[m->n_inputs + k - 1].samples; }

// Gives every test a bus already built at 44100 with an owner and a MIDI state. Members are
// destroyed in reverse order, so the bus goes first, while the owner and the MIDI state it was
// given still exist. Keep bus as the last member.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(bus.Build(&owner, 44100, midi.get(), nullptr), 1); }

    std::unique_ptr<t_midi_state, MidiStateFree> midi{midi_state_new()};
    RecordingOwner owner;
    CorvOutputBus bus;
};

// Kept at file scope because the plain function below has no fixture to count in; a test must
// reset it before use.
int g_recorderDialogs = 0;
// Takes the place of the recorder's file dialog, so the test opens no window and can count how
// often one was asked for.
bool CountRecorderDialog(std::string&, bool&)
{
    ++g_recorderDialogs;
    return false;
}

// The master recorder's file choice waits in the interface queue as a
// deferred call. A chain cleared (a rate change rebuilds it) before the
// interface runs it voids the call, which would run on a freed recorder.
TEST_F(BusTest, TheRecordersFileChoiceIsVoidOnceTheChainIsCleared)
{
    // The dialog hook outlives the test, so the old one is kept and put back at the end.
    const t_recorder_dialog previous = recorder_set_dialog(CountRecorderDialog);
    g_recorderDialogs = 0;
    // Plays the interface thread's part: everything queued so far is taken out and handed to
    // KytRunDeferredCall.
    const auto run_calls = [this] {
        for (const t_message& m : owner.Drain())
            KytRunDeferredCall(m, nullptr);
    };
    bus_send_position(&bus, CorvOutputBus::GetRecorderId(), 11, 0);
    // The call is still in the queue at this point. Clearing before run_calls is the order under
    // test; the other way round, the dialog would be counted.
    bus.Clear();
    run_calls();
    EXPECT_EQ(g_recorderDialogs, 0);
    // The same message on a living chain must reach the dialog once. This shows that the zero
    // above came from Clear and not from a message that does nothing.
    ASSERT_EQ(bus.Build(&owner, 48000, midi.get(), nullptr), 1);
    bus_send_position(&bus, CorvOutputBus::GetRecorderId(), 11, 0);
    run_calls();
    EXPECT_EQ(g_recorderDialogs, 1);
    recorder_set_dialog(previous);
}

TEST_F(BusTest, OwnsTwelveIdsFromTheBase)
{
    EXPECT_TRUE(bus_owns_module_id(&bus, kOutputBusIdBase));
    EXPECT_TRUE(bus_owns_module_id(&bus, kOutputBusIdBase + 11));
    EXPECT_FALSE(bus_owns_module_id(&bus, kOutputBusIdBase + 12));
    // The range includes the base and excludes base + 12, so both neighbours are checked.
    EXPECT_FALSE(bus_owns_module_id(&bus, kOutputBusIdBase - 1));
    EXPECT_STREQ(bus.Stage(CorvOutputBus::kAudioOut)->type_name, "stereo_audio_out");
    EXPECT_STREQ(bus.Stage(CorvOutputBus::kRecorder)->type_name, "recorder2");
    EXPECT_EQ(bus.Stage(CorvOutputBus::kConstant)->commit, 0);
    EXPECT_EQ(bus.Stage(CorvOutputBus::kVcaLeft)->commit, 0);
    EXPECT_EQ(bus.Stage(CorvOutputBus::kVolume)->commit, 1);
}

TEST_F(BusTest, WithoutAnInstrumentPlaysExactZerosAndTheMetersReportUnderOutsideIds)
{
    bus.ClearModuleStates();
    // Filled with ones so that silence has to be written; an output left untouched would fail.
    std::vector<float> left(1500, 1.0f), right(1500, 1.0f);
    KytAudioTarget target{left.data(), right.data(), 1500};
    bus.BeginRender(midi.get(), &target);
    // The two blocks add up to the 1500 frames of the target. The second has to continue at frame
    // 1024, otherwise the last 476 samples would keep their ones.
    for (int n : {1024, 476}) {
        bus.BeginBlock(n);
        bus.EndBlock(n);
    }
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return x == 0.0f; }));
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float x) { return x == 0.0f; }));
    bool left_meter = false, right_meter = false;
    for (const t_message& m : owner.Drain()) {
        EXPECT_TRUE(bus_owns_module_id(&bus, m.module)) << m.module;
        // Other reports may be in the queue too, so only integer reports at index 20 are taken as
        // levels, and the flags gather over the whole loop.
        if (m.kind == message_int && m.index == 20) {
            EXPECT_EQ(m.value.i, 0);
            // The ids are written out as numbers, so a changed base would show up here even though
            // the ownership check would still agree with itself.
            left_meter |= m.module == 0x7FFF0009;
            right_meter |= m.module == 0x7FFF000A;
        }
    }
    EXPECT_TRUE(left_meter);
    EXPECT_TRUE(right_meter);
}

TEST_F(BusTest, AShortBlockStillClearsTheWholeSendBuffers)
{
    // All 1024 samples are made dirty, so a clear limited to the 300 frames of the block would
    // leave ones from sample 300 on.
    for (int b = 0; b < 3; ++b)
        std::fill(bus.Buffer(b), bus.Buffer(b) + 1024, 1.0f);
    bus.BeginBlock(300);
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE(std::all_of(bus.Buffer(b), bus.Buffer(b) + 1024, [](float x) { return x == 0.0f; })) << b;
}

// BeginBlock clears what the sends wrote since the last clear: a long block
// written whole, then a short one, a short one, then a long one again.
TEST_F(BusTest, EveryBlockStartsWithWholeZeroSends)
{
    // The pointers are taken once and used across all blocks, so the buffers must stay where they
    // are between blocks.
    float* sends[3] = {bus.send_pair[0], bus.send_pair[1], bus.send_third};
    // What must be cleared depends on the block before, not on the new one. Going from 1024 to 64
    // frames, a clear of only 64 would leave 960 old samples; going from 300 to 1024 covers the
    // opposite direction.
    for (int frames : {1024, 64, 64, 300, 1024, 1}) {
        SCOPED_TRACE(frames);
        bus.BeginBlock(frames);
        for (float* send : sends) {
            EXPECT_TRUE(std::all_of(send, send + 1024, [](float x) { return x == 0.0f; }));
            std::fill(send, send + frames, 1.0f);   // as an instrument's send writes its block
        }
    }
}

TEST_F(BusTest, ABlockAllocatesNothing)
{
    std::vector<float> left(1024), right(1024);
    KytAudioTarget target{left.data(), right.data(), 1024};
    // The first block runs unguarded, so anything set up once on first use is not counted.
    bus.BeginRender(midi.get(), &target);
    bus.BeginBlock(1024);
    bus.EndBlock(1024);
    // Starts the target again from its beginning, since the first block used up all 1024 frames.
    // It comes before the guard, so only BeginBlock and EndBlock are measured.
    bus.BeginRender(midi.get(), &target);
    AllocGuard guard;
    bus.BeginBlock(1024);
    bus.EndBlock(1024);
    // Both counters are needed: one alone would miss allocations made through the other route, new
    // or malloc.
    EXPECT_EQ(guard.allocations() + guard.c_allocations(), 0);
}

// An instrument's sine, sent into A and B, reaches the delay; what leaves the
// port is the reverb's output at the master volume of 0.7 (a level the soft
// curve leaves alone).
TEST_F(BusTest, AnInstrumentPlaysThroughDelayReverbAndTheMasterVolume)
{
    CTypeRepository types;
    register_builtin_module_types(types);
    // The oscillator is multiplied by the constant 0.3 in the vca, and the result goes to both
    // inputs of the send, so A and B carry the same signal.
    const char* text =
        "module main(0 in, 0 out)(sine)\n{\n"
        "    vco               osc(1)(44100, 1024);\n"
        "    constant          loud(0)(44100, 1024, 0.3);\n"
        "    vca               amp(1)(44100, 1024);\n"
        "    stereo_audio_out  send(1)(44100, 1024);\n"
        "    wire(osc, 1, amp, 1);\n    wire(loud, 1, amp, 2);\n"
        "    wire(amp, 1, send, 1);\n    wire(amp, 1, send, 2);\n}\n";
    KytSimpleGuiQueueWriter gui;
    CorvSynth synth;
    CorvSynthBuildOptions options;
    // A failed build must not open a dialog or write a file in a test run; the first error is
    // printed by the assertion instead.
    options.alert_first_error = false;
    options.log_to_file = false;
    synth.SetBuildOptions(options);
    ASSERT_TRUE(synth.Initialize(text, types, &gui, nullptr, 44100, midi.get(), nullptr, &bus))
        << (synth.BuildErrors().empty() ? "" : synth.BuildErrors().front());
    synth.Start();
    t_module* osc = synth.FindModuleByPath({"osc"});
    ASSERT_NE(osc, nullptr);
    synth.SendPosition(osc->index, 4, 0);   // the sine
    std::vector<float> left(1024), right(1024);
    // Twenty blocks are 20480 frames, about 0.46 s at 44100, which gives the delay and the reverb
    // time to fill. Each block overwrites the same vectors, so the checks below see the last one
    // only.
    for (int block = 0; block < 20; ++block) {
        KytAudioTarget target{left.data(), right.data(), 1024};
        synth.Render(midi.get(), &target, 1024, nullptr);
    }
    // The sends are cleared when a block begins, not when it ends, so after Render the buffer
    // still holds the last block. A full-scale sine times 0.3 peaks at 0.3; the tolerance allows
    // for samples that miss the crest.
    const float peak = *std::max_element(bus.Buffer(0), bus.Buffer(0) + 1024);
    EXPECT_NEAR(peak, 0.3f, 0.01f);
    t_module* reverb = bus.Stage(CorvOutputBus::kReverb);
    t_module* delay = bus.Stage(CorvOutputBus::kDelay);
    double delayed = 0, reverb_energy = 0;
    for (int i = 0; i < 1024; ++i) {
        // Absolute values are summed because a sine's positive and negative halves would cancel. A
        // sum above 10 over 1024 samples means an average level of about 0.01 or more.
        delayed += std::fabs(output_of(delay, 1)[i]);
        reverb_energy += std::fabs(output_of(reverb, 1)[i]) + std::fabs(output_of(reverb, 2)[i]);
        EXPECT_NEAR(left[i], 0.7f * output_of(reverb, 1)[i], 1e-5f) << i;
        EXPECT_NEAR(right[i], 0.7f * output_of(reverb, 2)[i], 1e-5f) << i;
    }
    EXPECT_GT(delayed, 10.0);
    EXPECT_GT(reverb_energy, 10.0);
    // Released while the types, the writer and the bus it plays into are all still alive.
    synth.Release();
}

TEST_F(BusTest, ARateChangeKeepsStateAndLinksAndResizesTheLines)
{
    // 2^21 samples last about 47.6 s at 44100 but only 21.8 s at 96000, so the higher rate needs
    // the next power of two, which gives 43.7 s.
    EXPECT_EQ(bus.DelayLineLength(), 1 << 21);
    // A wet level and a volume of our own, and two links.
    bus_send_position(&bus, CorvOutputBus::GetDelayId(), 10, 100);
    bus_send_position(&bus, CorvOutputBus::GetVolumeId(), 1, 40);
    ASSERT_EQ(midi_link_add(bus.tables, bus.Stage(CorvOutputBus::kDelay), 10, 3, 7, 0.0f, 1.0f), 1);
    ASSERT_EQ(midi_link_add(bus.tables, bus.Stage(CorvOutputBus::kVolume), 1, 17, 11, 0.25f, 0.5f), 1);
    std::ostringstream state, links;
    // Id 0 here and the base id further down both select the whole chain, so the two texts can be
    // compared directly.
    bus.WriteStageState(state, 0);
    bus.WriteMidiLinks(links);
    const float wet = bus_get_parameter_value(&bus, CorvOutputBus::GetDelayId(), 10);

    // This rebuilds the chain, so stage pointers taken earlier are no longer good; the checks
    // below go through ids or fetch the stage again.
    bus.SetSampleRate(96000);
    EXPECT_EQ(bus.SampleRate(), 96000);
    EXPECT_EQ(bus.DelayLineLength(), 1 << 22);
    std::ostringstream state_after, links_after;
    bus.WriteStageState(state_after, kOutputBusIdBase);
    bus.WriteMidiLinks(links_after);
    EXPECT_EQ(state_after.str(), state.str());
    EXPECT_EQ(links_after.str(), links.str());
    // Two empty texts would also compare equal; this makes sure there were links to keep.
    EXPECT_NE(links.str().find("Delay"), std::string::npos);
    EXPECT_EQ(bus_get_parameter_value(&bus, CorvOutputBus::GetDelayId(), 10), wet);
    EXPECT_EQ(bus.module_count, 12);

    // A rate whose chain cannot be made keeps the chain at the rate it had.
    bus.SetCreatorForTest(CorvOutputBus::kDelay, [](const char* text) -> t_module* {
        // The creation text starts with the rate. The seven characters compared include the space,
        // so only the rate 192000 is refused and other rates still get a real delay.
        return strncmp(text, "192000 ", 7) == 0 ? nullptr : create_sync_ping_pong_delay(text);
    });
    bus.SetSampleRate(192000);
    EXPECT_EQ(bus.SampleRate(), 96000);
    std::ostringstream state_kept, links_kept;
    bus.WriteStageState(state_kept, 0);
    bus.WriteMidiLinks(links_kept);
    EXPECT_EQ(state_kept.str(), state.str());
    EXPECT_EQ(links_kept.str(), links.str());
}

TEST_F(BusTest, StageStateOfOneStageAndUnknownIds)
{
    std::ostringstream one, none;
    bus.WriteStageState(one, CorvOutputBus::GetReverbId());
    EXPECT_NE(one.str().find("Reverb"), std::string::npos);
    EXPECT_EQ(one.str().find("Delay"), std::string::npos);
    // The first id past the chain and a small id far outside it both write nothing, unlike id 0,
    // which stands for all stages.
    bus.WriteStageState(none, kOutputBusIdBase + 12);
    bus.WriteStageState(none, 40);
    EXPECT_EQ(none.str(), "");
}

TEST_F(BusTest, LinkTextMarksTheChannelsItUses)
{
    // Channel 3 (row 4) and the current channel (row 17).
    std::ostringstream text;
    ASSERT_EQ(midi_link_add(bus.tables, bus.Stage(CorvOutputBus::kDelay), 10, 4, 7, 0.0f, 1.0f), 1);
    ASSERT_EQ(midi_link_add(bus.tables, bus.Stage(CorvOutputBus::kVolume), 1, 17, 11, 0.0f, 1.0f), 1);
    bus.WriteMidiLinks(text);
    // Row 17 follows whichever channel is current, so the channel has to be set before the links
    // are read for the count to land on 5.
    midi_state_set_channel(midi.get(), 5);
    // Taken after the links were added and the channel was set, so the differences below come from
    // ReadMidiLinks alone.
    const int refs3 = midi->refs[3], refs5 = midi->refs[5];
    std::istringstream in(text.str());
    bus.ReadMidiLinks(in);
    EXPECT_EQ(midi->refs[3], refs3 + 1);
    EXPECT_EQ(midi->refs[5], refs5 + 1);
}

TEST(Bus, ABusThatCannotMakeAStageUndoesTheRest)
{
    for (int stage : {CorvOutputBus::kTransport, CorvOutputBus::kDelay, CorvOutputBus::kReverb,
                      CorvOutputBus::kRecorder}) {
        CorvOutputBus bus;
        // The creator must be replaced before Build, which is where the stages are made.
        bus.SetCreatorForTest(stage, [](const char*) -> t_module* { return nullptr; });
        EXPECT_EQ(bus.Build(nullptr, 44100, nullptr, nullptr), 0) << stage;
        EXPECT_EQ(bus.module_count, 0);
        EXPECT_FALSE(bus.IsBuilt());
        EXPECT_EQ(bus.tables, nullptr);
        // Blocks on the failed bus touch nothing.
        bus.BeginBlock(64);
        bus.EndBlock(64);
        // Null brings back the built-in creator. The same bus object must then build fully, so a
        // failed Build may leave nothing behind that blocks the next one.
        bus.SetCreatorForTest(stage, nullptr);
        EXPECT_EQ(bus.Build(nullptr, 44100, nullptr, nullptr), 1);
        EXPECT_EQ(bus.module_count, 12);
        bus.Clear();
    }
}

TEST(Bus, DroppedReportsFreeTheirTexts)
{
    CorvOutputBus bus;
    ASSERT_EQ(bus.Build(nullptr, 44100, nullptr, nullptr), 1);
    t_module* volume = bus.Stage(CorvOutputBus::kVolume);
    // With no owner there is nobody to pass the report to, and the push says so by returning
    // false.
    EXPECT_FALSE(bus.gui_writer->PushText(volume, 1, "no owner"));
    RecordingOwner owner;
    owner.current = nullptr;
    bus.Clear();
    ASSERT_EQ(bus.Build(&owner, 44100, nullptr, nullptr), 1);
    EXPECT_FALSE(bus.gui_writer->PushText(bus.Stage(CorvOutputBus::kVolume), 1, "no document"));
    // Changed without a new Build: the bus asks the owner for its writer at each report, so a
    // document opened later gets reports at once.
    owner.current = &owner.queue;
    EXPECT_TRUE(bus.gui_writer->PushText(bus.Stage(CorvOutputBus::kVolume), 1, "kept"));
    const std::vector<t_message> got = owner.Drain();
    // Just the last text arrived; the two refused ones were not held back for later delivery.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].module, CorvOutputBus::GetVolumeId());
}

// The master output's two forms, against values worked out by hand.
TEST(MasterAudioOut, SoftCurveFilterAndOnSwitch)
{
    // At the bend itself the value passes unchanged, hence the exact comparison.
    EXPECT_EQ(master_soft_curve(0.7f), 0.7f);
    EXPECT_NEAR(master_soft_curve(1.6f), 0.9625f, 1e-6f);     // t = 2: 1 - 0.3 / 8
    EXPECT_NEAR(master_soft_curve(-1.6f), -0.9625f, 1e-6f);
    EXPECT_EQ(master_soft_curve(-0.25f), -0.25f);

    t_module* m = create_master_stereo_audio_out("48000 1024 out");
    ASSERT_NE(m, nullptr);
    auto* o = static_cast<t_master_audio_out*>(m);
    // K = 2 pi 22000 / 48000
    const double k = 2.0 * M_PI * 22000.0 / 48000.0;
    // With k about 2.8798 this gives b0 near 0.2951 and a1 near 0.1803; at 96000 k halves and b1
    // becomes about 0.2093.
    EXPECT_NEAR(o->b0, 0.5 * k / (k + 2.0), 1e-6);
    EXPECT_NEAR(o->a1, (k - 2.0) / (k + 2.0), 1e-6);
    m->slots.set_sample_rate(m, 96000);
    const double k2 = 2.0 * M_PI * 22000.0 / 96000.0;
    EXPECT_NEAR(o->b1, 0.5 * k2 / (k2 + 2.0), 1e-6);

    // The left samples are one below the bend, one beyond it, one under the 1e-9 floor and one
    // beyond the bend on the negative side.
    float in_l[4] = {0.5f, 1.6f, 1e-10f, -2.0f}, in_r[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    t_slot_buffer table[2] = {{in_l, 0}, {in_r, 0}};
    m->buffers = table;
    float out_l[8] = {}, out_r[8] = {};
    // Room for two blocks of four: the module keeps its place in the target, so the second process
    // call writes frames 4 to 7.
    KytAudioTarget target{out_l, out_r, 8};
    EXPECT_EQ(m->slots.attach(m, attach_host_data, &target, 0, 0), 1);
    m->slots.process(m, 4);
    EXPECT_EQ(out_l[0], 0.5f);
    EXPECT_NEAR(out_l[1], 0.9625f, 1e-6f);
    EXPECT_EQ(out_l[2], 0.0f);
    EXPECT_EQ(out_r[3], 0.4f);
    // "on" at 0: the next block writes zeros after the first; and no block
    // writes past the frames the target gave.
    t_message off{};
    off.kind = message_int;
    off.index = 1;
    off.value.i = 0;
    m->slots.handle_message(m, &off);
    std::fill(out_l + 4, out_l + 8, 5.0f);
    m->slots.process(m, 4);
    EXPECT_TRUE(std::all_of(out_l + 4, out_l + 8, [](float x) { return x == 0.0f; }));
    // The arrays hold one frame more than the target declares. The 7 in the third place shows
    // whether a block of 4 stops after the 2 frames it was given.
    float small_l[3] = {7, 7, 7}, small_r[3] = {7, 7, 7};
    KytAudioTarget two{small_l, small_r, 2};
    m->slots.attach(m, attach_host_data, &two, 0, 0);
    m->slots.process(m, 4);
    // Zero because the switch is still off; attaching a new target does not turn it on again.
    EXPECT_EQ(small_l[1], 0.0f);
    EXPECT_EQ(small_l[2], 7.0f);
    EXPECT_EQ(small_r[2], 7.0f);
    // The table lives on this function's stack, so it is detached before the module is freed.
    m->buffers = nullptr;
    module_free_tree(m);
}

// A block whose groups of four samples a side mix levels below the bend,
// at the floor and beyond the bend, on either side, with a tail of two: every
// sample as the curve and the floor give it, worked out in double (t = 1 +
// (|x| - 0.7) / 0.9, 1 - 0.3 / t^3 with x's sign; 0 at or below 1e-9; a NaN
// passes), and to the bit as the one-sample curve gives it.
TEST(MasterAudioOut, EverySampleOfABlockTakesTheCurveAndTheFloor)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The reference in double. For -2.5, t = 1 + 1.8 / 0.9 = 3, so the result is -(1 - 0.3 / 27),
    // about -0.9889; an infinity makes the fraction vanish and gives 1 with its sign.
    const auto curve = [](double x) {
        if (std::fabs(x) <= 0.7)
            return std::fabs(x) <= 1e-9 ? 0.0 : x;
        const double t = 1.0 + (std::fabs(x) - 0.7) / 0.9;
        return std::copysign(1.0 - 0.3 / (t * t * t), x);
    };
    struct Case {
        float left, right;
    };
    // The order matters: each row of four fills one group, so moving or inserting a case changes
    // which side of which group bends. Several values sit right at the limits, such as 0.7 against
    // 0.70001 and 1e-9 against 2e-9.
    const Case cases[] = {
        {0.5f, -0.25f},   {-0.0f, 1e-10f},  {-1e-9f, 0.7f},    {nan, -0.7f},       // no bend
        {0.1f, 0.2f},     {1.6f, 0.3f},     {2e-9f, -1e-12f},  {0.6f, 0.0f},       // a bend on the left
        {-0.5f, 0.69f},   {0.4f, 0.70001f}, {0.3f, -inf},      {1e-9f, 0.25f},     // bends on the right
        {-0.9f, 5.0f},    {100.0f, -0.71f}, {0.8f, -2.5f},     {-1e30f, 0.95f},    // bends everywhere
        {-1.6f, 0.05f},   {inf, -3e-10f},                                          // the tail
    };
    constexpr int n = static_cast<int>(std::size(cases));
    float in_l[n], in_r[n], out_l[n], out_r[n];
    for (int i = 0; i < n; ++i)
        in_l[i] = cases[i].left, in_r[i] = cases[i].right;
    t_module* m = create_master_stereo_audio_out("48000 1024 out");
    ASSERT_NE(m, nullptr);
    t_slot_buffer table[2] = {{in_l, 0}, {in_r, 0}};
    m->buffers = table;
    KytAudioTarget target{out_l, out_r, n};
    ASSERT_EQ(m->slots.attach(m, attach_host_data, &target, 0, 0), 1);
    m->slots.process(m, n);
    for (int i = 0; i < n; ++i)
        for (auto [x, y] : {std::pair{in_l[i], out_l[i]}, std::pair{in_r[i], out_r[i]}}) {
            // NaN compares unequal even to itself, so it is checked apart and skips the numeric
            // comparisons.
            if (std::isnan(x)) {
                EXPECT_TRUE(std::isnan(y)) << i;
                continue;
            }
            const double want = curve(x);
            EXPECT_NEAR(y, want, 1e-6) << "sample " << i << " in " << x;
            // Unbent: exactly x, or +0; bent: the one-sample curve's float.
            const float exact = std::fabs(x) <= 0.7f ? static_cast<float>(want) : master_soft_curve(x);
            // Comparing bits tells +0 from -0, which a float comparison treats as equal: the input
            // -0.0 must come out as +0.
            EXPECT_EQ(std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(exact)) << "sample " << i << " in " << x;
        }
    m->buffers = nullptr;
    module_free_tree(m);
}

}  // namespace
