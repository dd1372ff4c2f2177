// The synth facade over a tree built by hand: sub-blocks, shared buffers,
// the interface queues, value messages, MIDI links and learn, state text,
// start, deferred calls, and the output bus's engine contract.
#include "synth/synth.h"

#include "synth/audio_block.h"

#include "framework/kyt_report.h"
#include "modular/indirection_tables.h"
#include "modular/midi_state.h"
#include "modular/voice_allocator.h"
#include "modular/wires.h"
#include "synth/render_output_bus.h"
#include "synth/synth_gui_writer.h"
#include "tests/modular/engine_test_modules.h"
#include "tests/support/alloc_guard.h"
#include "tests/synth/test_output_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kMaxSubBlocks = 16;

// root
//   src ---+--> voice   (inlet -> amp -> outlet) --> mix input 1
//          +--> voice_b (a voice clone of voice)  --> mix input 2
//               voice_c (a voice clone; no input) --> mix input 3
//   mix --> probe
class TestSynth : public Synth {
public:
    explicit TestSynth(bool clones = true, bool build_ok = true) : clones(clones), build_ok(build_ok) {}

    bool BuildInstrument() override
    {
        if (!build_ok)
            return false;
        KytGuiQueueWriter* gui = GetInterfaceWriter();
        t_indirection_tables* t = Tables();
        root = container_create_from_spec("44100 1024 0 0 patch root");
        test_adopt(t, root, 1, nullptr, gui);
        src = create_test_source("44100 1024 src");
        test_adopt(t, src, 1, root, gui);
        t_module* voices[3];
        const char* names[3] = {"1 1 voice", "1 1 voice_b", "1 1 voice_c"};
        for (int k = 0; k < 3; ++k) {
            voices[k] = container_create(names[k]);
            test_adopt(t, voices[k], 1, root, gui);
            amps[k] = create_test_amp("44100 1024 amp");
            test_adopt(t, amps[k], 1, voices[k], gui);
            module_connect_inlet(voices[k], 1, amps[k], 1);
            module_connect_outlet(amps[k], 1, voices[k], 1);
        }
        if (clones) {
            module_link_clone(voices[0], voices[1]);
            module_link_clone(voices[0], voices[2]);
        }
        mix = create_test_mixer("44100 1024 3 mix");
        test_adopt(t, mix, 1, root, gui);
        probe = create_test_probe("44100 1024 probe");
        test_adopt(t, probe, 1, root, gui);
        module_connect(src, 1, voices[0], 1);
        module_connect(src, 1, voices[1], 1);
        for (int k = 0; k < 3; ++k)
            module_connect(voices[k], 1, mix, k + 1);
        module_connect(mix, 1, probe, 1);
        src->outputs[0]->needs_events = 1;
        module_build_slot_tables(Wires(), root);
        SetModuleList(BuildModuleList(root));
        return true;
    }

    void BeforeRender(t_midi_state*, void*, int n) override { render_sizes[renders++] = n; }
    void BeforeSubBlock(t_midi_state*, void*, int count) override
    {
        if (before < kMaxSubBlocks)
            before_sizes[before++] = count;
    }
    void AfterSubBlock(t_midi_state*, void*, int count) override
    {
        if (after < kMaxSubBlocks)
            after_sizes[after++] = count;
    }
    void DispatchMidi(t_midi_state* midi) override
    {
        dispatch_after_sub_blocks = after;
        ++dispatches;
        Synth::DispatchMidi(midi);
    }
    bool SkipProcessing(int) override { return skip; }

    std::vector<int> SubBlocks() const { return std::vector<int>(before_sizes, before_sizes + before); }

    bool clones, build_ok;
    bool skip = false;
    t_module *root = nullptr, *src = nullptr, *mix = nullptr, *probe = nullptr;
    t_module* amps[3] = {};
    int render_sizes[kMaxSubBlocks] = {};
    int renders = 0;
    int before_sizes[kMaxSubBlocks] = {};
    int after_sizes[kMaxSubBlocks] = {};
    int before = 0, after = 0, dispatches = 0, dispatch_after_sub_blocks = -1;
};

struct Rig {
    KytSimpleGuiQueueWriter gui;
    KytSimpleGuiQueueReader reader{&gui};
    KytSimpleSynthQueue queue;
    t_midi_state* midi = midi_state_new();
    TestSynth synth;

    explicit Rig(bool clones = true) : synth(clones)
    {
        EXPECT_TRUE(synth.Init(nullptr, nullptr, &gui, &queue, 44100, midi, nullptr, nullptr, 0));
    }
    ~Rig()
    {
        synth.Release();
        midi_state_free(midi);
    }
    std::vector<t_message> Reports()
    {
        std::vector<t_message> out;
        t_message m;
        while (reader.Pop(m)) {
            if (m.kind == message_text_copy)
                free(m.value.text);
            out.push_back(m);
        }
        return out;
    }
};

std::vector<int> calls_of(t_module* m)
{
    const t_test_module* t = as_test(m);
    return std::vector<int>(t->calls, t->calls + t->n_calls);
}

}  // namespace

// 2500 samples: sub-blocks of 1024, 1024 and 452, hooks around each,
// DispatchMidi once after the last. The fan-out from src shares one buffer,
// so the probe sees mix gain 0.5 * (0.5 k + 0.5 k + 0) = 0.5 k at sample k.
TEST(Synth, RendersAPortBufferInSubBlocksOverTheTree)
{
    Rig rig;
    TestSynth& s = rig.synth;
    ASSERT_TRUE(s.Render(rig.midi, nullptr, 2500, nullptr));

    const std::vector<int> expected{1024, 1024, 452};
    EXPECT_EQ(s.SubBlocks(), expected);
    EXPECT_EQ(std::vector<int>(s.after_sizes, s.after_sizes + s.after), expected);
    EXPECT_EQ(s.dispatches, 1);
    EXPECT_EQ(s.dispatch_after_sub_blocks, 3);
    for (t_module* m : {s.src, s.amps[0], s.amps[1], s.amps[2], s.mix, s.probe})
        EXPECT_EQ(calls_of(m), expected) << m->name;

    const float* fan_out = s.src->buffers[0].samples;
    EXPECT_EQ(s.amps[0]->buffers[0].samples, fan_out);
    EXPECT_EQ(s.amps[1]->buffers[0].samples, fan_out);
    EXPECT_NE(s.amps[2]->buffers[0].samples, fan_out);

    const t_test_module* probe = as_test(s.probe);
    ASSERT_EQ(probe->recorded, 2500);
    for (int k = 0; k < 2500; ++k)
        ASSERT_EQ(probe->record[k], 0.5f * static_cast<float>(k)) << k;
    EXPECT_EQ(s.ModuleList().front(), s.root);
    EXPECT_EQ(s.ModuleList().size(), 10u);
}

// A new synth's wires read zero until it renders, whatever the synths before
// it rendered into the memory it takes over (a freed synth's buffers are
// cleared for the next only as far as its renders reached), and no render
// writes past its frames. Each case is a run of synths, one after another,
// each rendering blocks of so many frames (0: a reset of the modules, which
// clears the wires).
TEST(Synth, ANewSynthsWiresReadZeroWhateverTheSynthsBeforeRendered)
{
    using Synths = std::vector<std::vector<int>>;
    for (const Synths& run : {Synths{{1024}, {}}, Synths{{64}, {1024}, {}}, Synths{{1024}, {64}, {}},
                              Synths{{2500, 0, 64}, {}}}) {
        std::vector<const float*> before;
        for (size_t k = 0; k < run.size(); ++k) {
            SCOPED_TRACE("synth " + std::to_string(k + 1) + " of a run of " + std::to_string(run.size()));
            Rig rig;
            t_wires* w = rig.synth.Wires();
            ASSERT_NE(w, nullptr);
            std::vector<const float*> buffers;
            for (const t_wire_node* node = w->x_buffers; node; node = node->next)
                buffers.push_back(node->pair.samples);
            ASSERT_FALSE(buffers.empty());
            ASSERT_EQ(w->written, 0);
            EXPECT_TRUE(wires_zero_past_mark(w));   // every byte of every buffer
            // The memory the synth before left is what this one took over, or
            // the case shows nothing.
            if (!before.empty()) {
                EXPECT_NE(std::find(before.begin(), before.end(), buffers.front()), before.end());
            }
            for (int frames : run[k]) {
                if (frames == 0)
                    rig.synth.ResetModules();
                else
                    rig.synth.Render(rig.midi, nullptr, frames, nullptr);
                EXPECT_TRUE(wires_zero_past_mark(w)) << "after " << frames << " frames";
            }
            if (!run[k].empty()) {
                EXPECT_NE(as_test(rig.synth.probe)->record[1], 0.0f);   // something was written
            }
            before = buffers;
        }
    }
}

// Audio-thread code allocates nothing, neither with new nor on the C heap:
// queue drain, attachments, the sub-block loop over non-reporting modules,
// the controller pass, learn (its link record is made when it is armed) and
// unlearn (its removed records are freed on the interface thread).
// One audio block: the events reach the state before the synth renders, and
// the state's lists are emptied after it rendered (and dispatched).
TEST(Synth, AudioBlockDeliversRendersThenEnds)
{
    Rig rig;
    struct Events : KytBlockEvents {
        Rig* rig;
        std::vector<std::string> steps;
        t_midi_state* BlockState() override { return rig->midi; }
        int DeliverBlockEvents(int frames) override
        {
            steps.push_back("deliver " + std::to_string(frames) + " after " + std::to_string(rig->synth.renders));
            midi_state_put_event(rig->midi, 3, 0x90, 60, 100);
            return 1;
        }
        void EndBlockEvents() override
        {
            steps.push_back("end after " + std::to_string(rig->synth.renders) + " renders, " +
                            std::to_string(rig->synth.dispatches) + " dispatches");
        }
    } events;
    events.rig = &rig;
    const t_audio_block block = render_audio_block(rig.synth, events, nullptr, 300);
    EXPECT_TRUE(block.rendered);
    EXPECT_EQ(block.events, 1);
    EXPECT_EQ(events.steps, (std::vector<std::string>{"deliver 300 after 0", "end after 1 renders, 1 dispatches"}));
    EXPECT_EQ(rig.synth.render_sizes[0], 300);
}

TEST(Synth, RenderAllocatesNothing)
{
    Rig rig;
    TestSynth& s = rig.synth;
    for (t_module* m : {s.root, s.src, s.amps[0], s.amps[1], s.amps[2], s.mix, s.probe})
        m->commit = 0;
    // The instrument's own modules hold every channel (as keyboards on each
    // would), so giving back the learn references frees no channel slot.
    for (int c = 0; c < 16; ++c)
        midi_state_acquire_channel(rig.midi, c);
    ASSERT_EQ(midi_link_add(s.Tables(), s.mix, 1, 1, 7, 0, 1), 1);
    s.SetSelection(s.amps[2]->index, 1);
    {
        // Arming prepares the learn record on the C heap of the engine's
        // library: the guard sees such calls.
        AllocGuard arming;
        s.ArmMidiLearn(rig.midi);
        EXPECT_EQ(arming.c_allocations(), 1);
    }
    midi_state_begin_block(rig.midi);
    midi_state_put_event(rig.midi, 0, 0xB0, 7, 100);
    t_message m{};
    m.kind = message_int;
    m.index = 1;
    m.module = s.amps[0]->index;
    m.value.i = 100;
    rig.queue.Push(m);

    {
        AllocGuard guard;
        s.Render(rig.midi, nullptr, 2500, nullptr);
        EXPECT_EQ(guard.allocations(), 0);
        EXPECT_EQ(guard.deallocations(), 0);
        EXPECT_EQ(guard.c_allocations(), 0);
        EXPECT_EQ(guard.c_deallocations(), 0);
    }
    EXPECT_EQ(as_test(s.amps[1])->gain.GetPosition(), 100);
    EXPECT_EQ(as_test(s.mix)->gain.GetPosition(), 100);
    EXPECT_FALSE(s.IsMidiLearnArmed());
    EXPECT_TRUE(midi_link_exists(s.Tables(), s.amps[2], 1));

    s.ArmMidiUnlearn(rig.midi);
    midi_state_begin_block(rig.midi);
    {
        AllocGuard guard;
        s.Render(rig.midi, nullptr, 64, nullptr);
        EXPECT_EQ(guard.allocations() + guard.c_allocations(), 0);
        EXPECT_EQ(guard.deallocations() + guard.c_deallocations(), 0);
    }
    EXPECT_FALSE(midi_link_exists(s.Tables(), s.amps[2], 1));
    s.CollectRetiredLinks();
}

TEST(Synth, QueueMessagesReachModulesAndTheirClones)
{
    Rig rig;
    TestSynth& s = rig.synth;
    t_message m{};
    m.kind = message_float;
    m.index = 1;
    m.module = s.amps[0]->index;
    m.value.f = 127.0f;
    rig.queue.Push(m);
    m.kind = 0;   // dropped
    m.module = s.mix->index;
    rig.queue.Push(m);
    s.Render(rig.midi, nullptr, 64, nullptr);
    for (t_module* amp : s.amps)
        EXPECT_FLOAT_EQ(as_test(amp)->gain.GetValue(), 1.0f);
    EXPECT_EQ(as_test(s.mix)->messages, 0);
}

TEST(Synth, TopBitValueMessagesAreDeliveredAsEchoes)
{
    Rig rig;
    TestSynth& s = rig.synth;
    static Synth* synth;
    static std::vector<bool> echoes;
    synth = &s;
    echoes.clear();
    s.mix->slots.handle_message = [](t_module* m, t_message* message) {
        echoes.push_back(synth->IsEchoing());
        return module_default_handle_message(m, message);
    };
    s.SendPosition(static_cast<int>(0x80000000u | static_cast<unsigned>(s.mix->index)), 1, 127);
    s.SendValue(s.mix->index, 1, 0.25f);
    EXPECT_EQ(echoes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(s.IsEchoing());
    EXPECT_FLOAT_EQ(as_test(s.mix)->gain.GetValue(), 0.25f);
    s.SendPositionFloat(s.mix->index, 1, 127.0f);
    EXPECT_FLOAT_EQ(s.GetParameterValue(s.mix->index, 1), 127.0f);
    EXPECT_EQ(s.GetParameterValue(999, 1), 0.0f);
    EXPECT_EQ(s.GetParameterValue(s.mix->index, 9), 0.0f);
    // A display copy of the object, not the object.
    std::unique_ptr<Parameter> gain = s.FindParameter(s.mix->index, 1);
    ASSERT_NE(gain, nullptr);
    EXPECT_NE(gain.get(), &as_test(s.mix)->gain);
    EXPECT_EQ(gain->GetIndex(), 1);
    EXPECT_EQ(gain->GetPosition(), as_test(s.mix)->gain.GetPosition());
    EXPECT_EQ(gain->GetDisplayText(), as_test(s.mix)->gain.GetDisplayText());
}

// Learn takes the first controller of a real channel: channel 2 (0-based),
// controller 7 lands in row 3, column 7 with range 0..1. A controller seen
// only on the shared slot 16 neither learns nor disarms.
TEST(Synth, MidiLearnLinksTheSelectedParameter)
{
    Rig rig;
    TestSynth& s = rig.synth;
    s.SetSelection(s.mix->index, 1);
    s.ArmMidiLearn(rig.midi);
    EXPECT_EQ(rig.midi->refs[5], 1);

    midi_state_begin_block(rig.midi);
    midi_channel_apply(rig.midi->slots[kMidiOmniSlot], t_timed_event{0, 0xB0, 7, 90, 0, 0});
    s.Render(rig.midi, nullptr, 64, nullptr);
    EXPECT_TRUE(s.IsMidiLearnArmed());
    EXPECT_FALSE(midi_link_exists(s.Tables(), s.mix, 1));

    midi_state_begin_block(rig.midi);
    midi_state_put_event(rig.midi, 0, 0xB2, 7, 90);
    s.Render(rig.midi, nullptr, 64, nullptr);
    EXPECT_FALSE(s.IsMidiLearnArmed());
    const t_midi_link* link = midi_link_list_head(s.Tables(), 3, 7);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(midi_link_module(link), s.mix);
    EXPECT_EQ(midi_link_parameter(link), 1);
    EXPECT_FLOAT_EQ(midi_link_position(link, 0), 0.0f);
    EXPECT_FLOAT_EQ(midi_link_position(link, 127), 127.0f);
    EXPECT_EQ(rig.midi->refs[2], 1);   // held by the link
    EXPECT_EQ(rig.midi->refs[5], 0);   // the learn references are back

    // The new link drives the parameter from then on, and the committed
    // module reports the position.
    rig.Reports();
    midi_state_begin_block(rig.midi);
    midi_state_put_event(rig.midi, 0, 0xB2, 7, 32);
    s.Render(rig.midi, nullptr, 64, nullptr);
    EXPECT_FLOAT_EQ(as_test(s.mix)->gain.GetPositionFloat(), 32.0f);
    const std::vector<t_message> reports = rig.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, message_int);
    EXPECT_EQ(reports[0].module, s.mix->index);
    EXPECT_EQ(reports[0].value.i, 32);

    s.ArmMidiUnlearn(rig.midi);
    midi_state_begin_block(rig.midi);
    s.Render(rig.midi, nullptr, 64, nullptr);
    EXPECT_FALSE(s.IsMidiUnlearnArmed());
    EXPECT_FALSE(midi_link_exists(s.Tables(), s.mix, 1));
    EXPECT_EQ(rig.midi->refs[2], 0);
    s.CollectRetiredLinks();

    // A cancel of what is not armed gives back nothing.
    s.CancelMidiLearn(rig.midi);
    EXPECT_EQ(rig.midi->refs[0], 1);
}

TEST(Synth, ControllersFollowTheChannelRows)
{
    Rig rig;
    TestSynth& s = rig.synth;
    midi_state_acquire_channel(rig.midi, 3);
    midi_state_set_channel(rig.midi, 3);
    ASSERT_EQ(midi_link_add(s.Tables(), s.amps[0], 1, 4, 1, 0, 1), 1);    // channel 3
    ASSERT_EQ(midi_link_add(s.Tables(), s.mix, 1, 17, 1, 0, 1), 1);       // the current channel
    midi_state_begin_block(rig.midi);
    midi_state_put_event(rig.midi, 0, 0xB3, 1, 127);
    s.Render(rig.midi, nullptr, 64, nullptr);
    EXPECT_FLOAT_EQ(as_test(s.amps[0])->gain.GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(as_test(s.mix)->gain.GetValue(), 1.0f);

    s.SetLinksEnabled(false);
    midi_state_begin_block(rig.midi);
    midi_state_put_event(rig.midi, 0, 0xB3, 1, 0);
    s.Render(rig.midi, nullptr, 64, nullptr);
    EXPECT_FLOAT_EQ(as_test(s.mix)->gain.GetValue(), 1.0f);
}

TEST(Synth, LinkEditingByPathKeepsChannelReferences)
{
    Rig rig;
    TestSynth& s = rig.synth;
    const std::vector<std::string> path{"voice", "amp"};
    s.AddMidiLink(rig.midi, path, 1, 74, 6, 0, 1);
    EXPECT_EQ(rig.midi->refs[5], 1);
    s.AddMidiLink(rig.midi, path, 1, 74, 40, 0, 1);   // refused: no reference taken
    s.SetSelection(s.amps[0]->index, 1);
    EXPECT_TRUE(s.SelectionHasLink());
    std::ostringstream text;
    s.WriteMidiLinks(text);
    EXPECT_EQ(text.str(), "{ voice amp 1 6 74 0 1 } \n");

    std::istringstream in("{ voice amp 1 6 74 0 1 } mix 1 17 2 0.5 1 ");
    EXPECT_TRUE(s.ReadMidiLinks(rig.midi, in));
    EXPECT_EQ(rig.midi->refs[5], 2);
    EXPECT_EQ(rig.midi->refs[0], 1);    // the current channel: its own reference only
    EXPECT_EQ(rig.midi->refs[16], 2);   // the shared slot, for row 17
    s.RemoveMidiLink(rig.midi, path, 1, 6, 74);
    EXPECT_EQ(rig.midi->refs[5], 1);
    EXPECT_FALSE(s.SelectionHasLink());

    // Removing the row-17 link read from text gives back the reference the
    // reading took: the shared slot stays, and omni notes still reach it.
    s.RemoveMidiLink(rig.midi, {"mix"}, 1, 17, 2);
    EXPECT_EQ(rig.midi->refs[16], 1);
    ASSERT_NE(rig.midi->slots[kMidiOmniSlot], nullptr);
    s.SetSelection(s.mix->index, 1);
    std::istringstream again("mix 1 17 2 0 1");
    EXPECT_TRUE(s.ReadMidiLinks(rig.midi, again));
    s.ArmMidiUnlearn(rig.midi);
    midi_state_begin_block(rig.midi);
    s.Render(rig.midi, nullptr, 64, nullptr);
    EXPECT_FALSE(midi_link_exists(s.Tables(), s.mix, 1));
    EXPECT_EQ(rig.midi->refs[16], 1);
    EXPECT_NE(rig.midi->slots[kMidiOmniSlot], nullptr);
}

TEST(Synth, ReadStateResetsOnlyForTheTopModule)
{
    Rig rig;
    TestSynth& s = rig.synth;
    std::ostringstream out;
    ASSERT_EQ(s.WriteState(s.amps[0]->index, out), 0);
    EXPECT_EQ(out.str(), "amp amp version 1\n{\n   gain 0.5\n}\n");
    std::istringstream again(out.str());
    EXPECT_EQ(s.ReadState(s.amps[0]->index, again, true), 0);
    EXPECT_EQ(as_test(s.mix)->resets, 0);

    std::istringstream text("patch root version 1 {\n  mixer mix version 1 {\n     gain 0.25\n  }\n}\n");
    EXPECT_EQ(s.ReadState(1, text, true), 0);
    EXPECT_FLOAT_EQ(as_test(s.mix)->gain.GetValue(), 0.25f);
    for (t_module* m : {s.src, s.amps[2], s.mix, s.probe})
        EXPECT_EQ(as_test(m)->resets, 1) << m->name;
    std::istringstream none("x");
    EXPECT_EQ(s.ReadState(999, none, true), -1);
    EXPECT_EQ(s.WriteState(999, out), -1);

    // A text past 16 MiB is refused before a word of it is read, and the
    // stream is left where it stood.
    const std::string gain = "patch root version 1 {\n  mixer mix version 1 {\n     gain 0.75\n  }\n}\n";
    std::string reported;
    {
        KytErrorCapture capture([&reported](const std::string& message) { reported += message; });
        std::istringstream text(gain + std::string(16 * 1024 * 1024 + 1 - gain.size(), ' '));
        EXPECT_EQ(s.ReadState(1, text, false), -1);
        EXPECT_EQ(text.tellg(), 0);
    }
    EXPECT_EQ(reported, "a state text of 16777217 bytes: at most 16777216 bytes are read\n");
    EXPECT_FLOAT_EQ(as_test(s.mix)->gain.GetValue(), 0.25f);
}

// Start: one report per parameter of each committed module (the amps and
// the mixer, each position 64 for 0.5), and no value changes.
TEST(Synth, StartReportsEveryParameterOnce)
{
    Rig rig(/*clones=*/false);
    TestSynth& s = rig.synth;
    rig.Reports();
    s.Start();
    const std::vector<t_message> reports = rig.Reports();
    std::vector<int> modules;
    for (const t_message& m : reports) {
        EXPECT_EQ(m.kind, message_int);
        EXPECT_EQ(m.index, 1);
        EXPECT_EQ(m.value.i, 64);
        modules.push_back(m.module);
    }
    EXPECT_EQ(modules, (std::vector<int>{s.amps[0]->index, s.amps[1]->index, s.amps[2]->index, s.mix->index}));
    for (t_module* amp : s.amps)
        EXPECT_FLOAT_EQ(as_test(amp)->gain.GetValue(), 0.5f);
    EXPECT_EQ(s.amps[0]->state_guard, 1);
}

// A skipped sub-block leaves the modules alone but still moves the wire
// events on: an event at 1500 is gone after 2500 samples.
TEST(Synth, SkippedSubBlocksStillAdvanceWireEvents)
{
    Rig rig;
    TestSynth& s = rig.synth;
    s.skip = true;
    t_event_list* events = s.src->outputs[0]->binding->events;
    ASSERT_NE(events, nullptr);
    event_list_push(events, 1500, 0x90, 60, 100, 0, 0);
    s.Render(rig.midi, nullptr, 2500, nullptr);
    EXPECT_EQ(as_test(s.src)->n_calls, 0);
    EXPECT_EQ(events->count, 0u);
    EXPECT_EQ(s.SubBlocks(), (std::vector<int>{1024, 1024, 452}));
}

TEST(Synth, ModulesOfSilentVoicesRunIdleWhileIdleSkipIsOn)
{
    Rig rig;
    TestSynth& s = rig.synth;
    t_voice_activity silent{}, sounding{};
    sounding.active = 1;
    s.amps[0]->voice = &silent;
    s.amps[1]->voice = &sounding;
    s.SetIdleSkip(true);
    s.Render(rig.midi, nullptr, 100, nullptr);
    EXPECT_EQ(as_test(s.amps[0])->n_calls, 0);
    EXPECT_EQ(as_test(s.amps[0])->idle_calls, 1);
    EXPECT_EQ(as_test(s.amps[1])->n_calls, 1);
    EXPECT_EQ(as_test(s.mix)->n_calls, 1);   // no voice record: always processed
    EXPECT_EQ(as_test(s.mix)->idle_calls, 0);
}

TEST(Synth, ResourcesReachTheModulesThatWantThem)
{
    KytSimpleGuiQueueWriter gui;
    KytSimpleSynthQueue queue;
    t_midi_state* midi = midi_state_new();
    // The modules say what they want before Init sorts them into its lists.
    class Wanting : public TestSynth {
    public:
        bool BuildInstrument() override
        {
            if (!TestSynth::BuildInstrument())
                return false;
            as_test(probe)->wants_kinds = (1 << 2) | (1 << 3);
            as_test(mix)->wants_kinds = 1 << 0;
            as_test(mix)->midi_channel = 4;
            as_test(src)->wants_kinds = 1 << 0;
            as_test(src)->midi_channel = 40;   // no such channel: refused
            return true;
        }
    } s;
    ASSERT_TRUE(s.Init(nullptr, nullptr, &gui, &queue, 48000, midi, nullptr, nullptr, 0));
    EXPECT_EQ(s.SampleRate(), 48000);
    EXPECT_EQ(midi->refs[4], 1);
    EXPECT_EQ(as_test(s.mix)->attached[0], midi);
    EXPECT_EQ(as_test(s.src)->attached[0], nullptr);
    int data = 0, value = 0;
    s.Render(midi, &data, 16, &value);
    EXPECT_EQ(as_test(s.probe)->attached[3], &data);
    EXPECT_EQ(as_test(s.probe)->attached[2], &value);
    s.Release();
    midi_state_free(midi);
}

TEST(Synth, AFailedBuildFailsInit)
{
    KytSimpleGuiQueueWriter gui;
    TestSynth s(true, /*build_ok=*/false);
    EXPECT_FALSE(s.Init(nullptr, nullptr, &gui, nullptr, 44100, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(s.Tables(), nullptr);
    EXPECT_EQ(s.Wires(), nullptr);
}

namespace {

int deferred_runs = 0;
void* deferred_argument = nullptr;

void deferred_load(void* argument, void*)
{
    ++deferred_runs;
    deferred_argument = argument;
}

// Posts a deferred call naming the module itself, as a sample player posts
// its file load.
void posting_process(t_module* m, int)
{
    t_message message{};
    message.kind = message_deferred_call;
    message.index = 12;
    message.module = m->index;
    message.value.call = deferred_load;
    message.extra.p = m;
    m->gui->Push(message);
}

}  // namespace

// A deferred call queued by a module runs while its synth lives and becomes
// a no-op once the synth is destroyed, so it never touches a freed module.
TEST(Synth, DeferredCallsOfADestroyedSynthDoNothing)
{
    KytSimpleGuiQueueWriter gui;
    KytSimpleGuiQueueReader reader(&gui);
    auto run_all = [&reader] {
        t_message m;
        while (reader.Pop(m))
            KytRunDeferredCall(m, nullptr);
    };
    deferred_runs = 0;
    const int pending_before = SynthGuiQueueWriter::PendingDeferredCalls();
    {
        TestSynth s;
        ASSERT_TRUE(s.Init(nullptr, nullptr, &gui, nullptr, 44100, nullptr, nullptr, nullptr, 0));
        s.probe->slots.process = posting_process;
        s.Render(nullptr, nullptr, 64, nullptr);
        run_all();
        EXPECT_EQ(deferred_runs, 1);
        EXPECT_EQ(deferred_argument, s.probe);
        s.Render(nullptr, nullptr, 64, nullptr);
        EXPECT_EQ(SynthGuiQueueWriter::PendingDeferredCalls(), pending_before + 1);
    }
    EXPECT_EQ(SynthGuiQueueWriter::PendingDeferredCalls(), pending_before);
    run_all();
    EXPECT_EQ(deferred_runs, 1);
}

TEST(OutputBus, EngineReachesTheBusModulesByOutsideId)
{
    KytSimpleGuiQueueWriter gui;
    KytSimpleGuiQueueReader reader(&gui);
    TestOutputBus bus(/*with_transport=*/true, &gui);
    const int amp_id = kOutputBusIdBase + bus.amp->index;
    EXPECT_EQ(bus.amp->index, 2);
    EXPECT_TRUE(bus_owns_module_id(&bus, kOutputBusIdBase));
    EXPECT_TRUE(bus_owns_module_id(&bus, kOutputBusIdBase + 3));
    EXPECT_FALSE(bus_owns_module_id(&bus, kOutputBusIdBase + 4));
    EXPECT_FALSE(bus_owns_module_id(&bus, kOutputBusIdBase - 1));
    EXPECT_FALSE(bus_owns_module_id(nullptr, kOutputBusIdBase));

    bus_send_position(&bus, amp_id, 1, 127);
    EXPECT_FLOAT_EQ(bus_get_parameter_value(&bus, amp_id, 1), 127.0f);
    bus_send_position_float(&bus, amp_id, 1, 63.5f);
    EXPECT_FLOAT_EQ(as_test(bus.amp)->gain.GetPositionFloat(), 63.5f);
    EXPECT_EQ(bus_get_parameter_value(&bus, amp_id, 7), 0.0f);
    EXPECT_EQ(bus_get_parameter_value(&bus, kOutputBusIdBase + 9, 1), 0.0f);
    bus_send_position(&bus, 5, 1, 0);   // an instrument id: nothing reaches the bus
    EXPECT_EQ(as_test(bus.amp)->messages, 2);

    void* buffers = nullptr;
    intptr_t a = 0, b = 0;
    bus_get_transport_buffers(&bus, &buffers, &a, &b);
    EXPECT_EQ(buffers, bus.transport_outputs);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, kEngineBlockSize);
    TestOutputBus plain(false, &gui);
    bus_get_transport_buffers(&plain, &buffers, &a, &b);
    EXPECT_EQ(buffers, nullptr);
    EXPECT_EQ(a, 0);

    // Render start keeps the MIDI state and hands the audio target to the
    // audio output module as kind 3; block start clears the sends and runs
    // the transport; block end runs the rest of the chain.
    t_midi_state* midi = midi_state_new();
    int target = 0;
    bus.BeginRender(midi, &target);
    EXPECT_EQ(bus.midi, midi);
    EXPECT_EQ(as_test(bus.audio_out)->attached[attach_host_data], &target);
    bus.sends[2][5] = 1.0f;
    bus.BeginBlock(256);
    EXPECT_EQ(bus.sends[2][5], 0.0f);
    EXPECT_EQ(calls_of(bus.transport), std::vector<int>{256});
    EXPECT_EQ(as_test(bus.amp)->n_calls, 0);
    bus.EndBlock(256);
    EXPECT_EQ(calls_of(bus.transport), std::vector<int>{256});
    EXPECT_EQ(calls_of(bus.amp), std::vector<int>{256});
    EXPECT_EQ(calls_of(bus.audio_out), std::vector<int>{256});
    midi_state_free(midi);
    t_message m;
    while (reader.Pop(m)) {
    }
    bus.ClearModuleStates();
    int reports = 0;
    while (reader.Pop(m))
        reports += m.module == bus.amp->index;
    EXPECT_EQ(reports, 1);
    bus.Reset();
    EXPECT_EQ(as_test(bus.transport)->resets, 1);
}

// The offline bus hands on exactly the block's frames, after those already
// delivered in the render call, for lengths that are and are not whole rows
// of 16; what lies beyond stays as it was.
TEST(RenderOutputBus, EndBlockAppendsExactlyTheBlocksFrames)
{
    constexpr float kUntouched = 1234.5f;
    for (int frames : {1, 2, 7, 15, 16, 17, 31, 37, 64, kEngineBlockSize - 1, kEngineBlockSize}) {
        SCOPED_TRACE(frames);
        RenderOutputBus bus;
        std::vector<float> left(2 * kEngineBlockSize + 8, kUntouched), right(left);
        RenderTarget target{left.data(), right.data(), 0};
        bus.BeginRender(nullptr, &target);
        for (int block = 0; block < 2; ++block) {
            bus.BeginBlock(frames);
            for (int i = 0; i < frames; ++i) {
                bus.send_pair[0][i] = static_cast<float>(1000 * block + i + 1);
                bus.send_pair[1][i] = -static_cast<float>(1000 * block + i + 1);
            }
            bus.EndBlock(frames);
        }
        EXPECT_EQ(target.written, 2 * frames);
        int wrong = 0;
        for (size_t k = 0; k < left.size(); ++k) {
            const int at = static_cast<int>(k);
            const float want = at < 2 * frames ? static_cast<float>(1000 * (at / frames) + at % frames + 1) : kUntouched;
            wrong += left[k] != want || right[k] != (at < 2 * frames ? -want : kUntouched);
        }
        EXPECT_EQ(wrong, 0);
    }
}
