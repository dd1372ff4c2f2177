// The instrument synth built from MOM text of test modules: the rendered
// samples, the attachments from the output bus, failed builds, builds on
// several threads at once, and the routing of ids, links and learn between
// the instrument and the bus.
#include "synth/corv_synth.h"

#include "modular/indirection_tables.h"
#include "modular/midi_state.h"
#include "synth/type_repository.h"
#include "tests/modular/engine_test_modules.h"
#include "tests/support/alloc_guard.h"
#include "tests/synth/test_instrument_types.h"
#include "tests/synth/test_output_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

// root
//   src --> v1 (inlet -> amp -> outlet) --> mix 1 --> probe
//       --> v2 (a voice clone of v1)    --> mix 2 --> send (to the bus)
const char kInstrument[] = R"(/* two voices of one sub-patch, mixed */
module voice(1 in, 1 out)(float g)
{
    test_amp amp (1)(44100, 1024);
    wire(in, 1, amp, 1);
    wire(amp, 1, out, 1);
}

module main(0 in, 0 out)(synth_test)
{
    test_source src (1)(44100, 1024);
    voice v1 (1)(1.0);
    voice v2 (0)(1.0);
    test_mixer mix (1)(44100, 1024, 2);
    test_probe probe (0)(44100, 1024);
    test_send send (0)(44100, 1024);
    wire(src, 1, v1, 1);
    wire(src, 1, v2, 1);
    wire(v1, 1, mix, 1);
    wire(v2, 1, mix, 2);
    wire(mix, 1, probe, 1);
    wire(mix, 1, send, 1);
    enslave(v1, v2);
    link_module_ctrl(mix, 1, 1, 7, 0, 1);
}
)";

// Module indices in the order the run creates them.
enum { kRoot = 1, kSrc, kV1, kAmp1, kV2, kAmp2, kMix, kProbe, kSend };

CorvSynthBuildOptions quiet()
{
    CorvSynthBuildOptions o;
    o.log_to_file = false;
    o.alert_first_error = false;
    return o;
}

struct Repository {
    CTypeRepository types;
    Repository() { register_test_instrument_types(types); }
};

struct Rig {
    Repository repository;
    KytSimpleGuiQueueWriter gui;
    KytSimpleGuiQueueReader reader{&gui};
    KytSimpleGuiQueueWriter bus_gui;
    KytSimpleGuiQueueReader bus_reader{&bus_gui};
    t_midi_state* midi = midi_state_new();
    TestOutputBus bus{/*with_transport=*/true, &bus_gui};
    CorvSynth synth;

    explicit Rig(const char* text = kInstrument, bool with_bus = true)
    {
        synth.SetBuildOptions(quiet());
        built = synth.Initialize(std::string_view(text), repository.types, &gui, nullptr, 44100, midi, nullptr,
                                 with_bus ? &bus : nullptr);
    }
    ~Rig()
    {
        synth.Release();
        midi_state_free(midi);
    }
    t_test_module* Test(int index) { return as_test(synth.FindModule(index)); }
    std::vector<t_message> Reports(KytSimpleGuiQueueReader& from)
    {
        std::vector<t_message> out;
        t_message m;
        while (from.Pop(m))
            out.push_back(m);
        return out;
    }
    void Controller(int channel, int controller, int value)
    {
        midi_state_begin_block(midi);
        midi_state_put_event(midi, 0, static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller),
                             static_cast<uint8_t>(value));
        synth.Render(midi, nullptr, 64, nullptr);
    }

    bool built = false;
};

std::vector<int> calls_of(t_module* m)
{
    const t_test_module* t = as_test(m);
    return std::vector<int>(t->calls, t->calls + t->n_calls);
}

// The probe and the bus sends see 0.5 * (0.5 k + 0.5 k) = 0.5 k at sample k.
void expect_renders(CorvSynth& synth, TestOutputBus* bus)
{
    ASSERT_TRUE(synth.Render(nullptr, nullptr, 2500, nullptr));
    const t_test_module* probe = as_test(synth.FindModule(kProbe));
    ASSERT_EQ(probe->recorded, 2500);
    for (int k = 0; k < 2500; ++k)
        ASSERT_EQ(probe->record[k], 0.5f * static_cast<float>(k)) << k;
    if (!bus)
        return;
    // The last sub-block (2048 .. 2499) is what the sends hold.
    for (int i = 0; i < 452; ++i) {
        const float expected = 0.5f * static_cast<float>(2048 + i);
        ASSERT_EQ(bus->sends[0][i], expected) << i;
        ASSERT_EQ(bus->sends[1][i], -expected) << i;
        ASSERT_EQ(bus->sends[2][i], 2.0f * expected) << i;
    }
}

}  // namespace

TEST(CorvSynth, BuildsAndRendersTheInstrumentOfTheText)
{
    Rig rig;
    ASSERT_TRUE(rig.built) << (rig.synth.BuildErrors().empty() ? "" : rig.synth.BuildErrors()[0]);
    CorvSynth& s = rig.synth;

    // Pre-order: root, src, v1, its amp, v2, its amp, mix, probe, send.
    std::vector<std::string> names;
    for (t_module* m : s.ModuleList())
        names.push_back(m->name);
    EXPECT_EQ(names, (std::vector<std::string>{"synth_test", "src", "v1", "amp", "v2", "amp", "mix", "probe", "send"}));
    for (int index = kRoot; index <= kSend; ++index)
        EXPECT_EQ(s.FindModule(index), s.ModuleList()[static_cast<size_t>(index - 1)]) << index;
    EXPECT_EQ(s.FindModule(kV2)->commit, 0);
    EXPECT_EQ(s.FindModule(kAmp1)->gui, s.GetInterfaceWriter());
    EXPECT_STREQ(s.FindModule(kRoot)->type_name, "compiled_main");

    // Kinds 4, 5 and 9 from the bus.
    auto* send = static_cast<t_test_send*>(s.FindModule(kSend));
    EXPECT_EQ(send->pair, rig.bus.send_pair);
    EXPECT_EQ(send->third, rig.bus.send_third);
    EXPECT_EQ(send->transport, rig.bus.transport_outputs);
    EXPECT_EQ(send->transport_a, 3);
    EXPECT_EQ(send->transport_b, kEngineBlockSize);

    expect_renders(s, &rig.bus);

    // The clone follows its master; the text's link drives the mixer.
    s.SendPosition(kAmp1, 1, 127);
    EXPECT_FLOAT_EQ(rig.Test(kAmp2)->gain.GetValue(), 1.0f);
    rig.Controller(0, 7, 127);
    EXPECT_FLOAT_EQ(rig.Test(kMix)->gain.GetValue(), 1.0f);
}

// Kind 9 reaches the modules that want it also when the bus has no
// transport (null buffers); without a bus kinds 4 and 5 are not attached.
TEST(CorvSynth, AttachmentsWithoutTransportOrBus)
{
    {
        Repository repository;
        KytSimpleGuiQueueWriter gui;
        TestOutputBus bus(/*with_transport=*/false, &gui);
        CorvSynth s;
        s.SetBuildOptions(quiet());
        ASSERT_TRUE(s.Initialize(std::string_view(kInstrument), repository.types, &gui, nullptr, 44100, nullptr,
                                 nullptr, &bus));
        auto* send = static_cast<t_test_send*>(s.FindModule(kSend));
        EXPECT_EQ(send->transport_attaches, 1);
        EXPECT_EQ(send->transport, nullptr);
        EXPECT_EQ(send->pair, bus.send_pair);
    }
    Rig rig(kInstrument, /*with_bus=*/false);
    ASSERT_TRUE(rig.built);
    auto* send = static_cast<t_test_send*>(rig.synth.FindModule(kSend));
    EXPECT_EQ(send->pair, nullptr);
    EXPECT_EQ(send->third, nullptr);
    EXPECT_EQ(send->transport_attaches, 1);
    expect_renders(rig.synth, nullptr);
    // Every id is the instrument's.
    EXPECT_EQ(rig.synth.FindModuleById(kOutputBusIdBase + 2), nullptr);
    EXPECT_EQ(rig.synth.TablesForId(kOutputBusIdBase + 2), rig.synth.Tables());
}

// The instrument reads its text from a stream, which the synth closes.
TEST(CorvSynth, BuildsFromAStream)
{
    Repository repository;
    KytSimpleGuiQueueWriter gui;
    FILE* stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    fputs(kInstrument, stream);
    rewind(stream);
    CorvSynth s;
    s.SetBuildOptions(quiet());
    ASSERT_TRUE(s.Initialize(stream, repository.types, &gui, nullptr, 48000, nullptr, nullptr, nullptr));
    EXPECT_EQ(s.SampleRate(), 48000);
    expect_renders(s, nullptr);
}

// A text that does not compile or whose run fails builds nothing: Initialize
// is false, the errors say why, and the synth can be destroyed.
TEST(CorvSynth, FailedBuildsMakeInitializeFail)
{
    struct Case {
        const char* text;
        const char* first_error;
        bool ran;   // compiled, and the run failed
    } cases[] = {
        {"module main(0 in, 0 out)(m) { test_source src (1)(44100, 1024) }\n",
         "some_mom_file:1: parse error before `}'\n", false},
        {"module main(0 in, 0 out)(m) { no_such_type x (1)(44100, 1024); }\n", nullptr, false},
        // The mixer's creator refuses 100 inputs with no reason of its own:
        // named by its line, and the argument outside its range named.
        {"module main(0 in, 0 out)(m) { test_source src (1)(44100, 1024); test_mixer mix (1)(44100, 1024, 100); }\n",
         "some_mom_file:1: mix test_mixer: cannot be made with these arguments: argument 3, Inputs, is 100, outside 0 .. 64\n",
         true},
        {"module main(0 in, 0 out)(m) { int x; x = 1 / 0; }\n", "run error : integer division by zero\n", true},
        {"", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> log;
        Repository repository;
        KytSimpleGuiQueueWriter gui;
        TestOutputBus bus(true, &gui);
        CorvSynth s;
        CorvSynthBuildOptions options = quiet();
        options.log = [&log](const std::string& line) { log.push_back(line); };
        s.SetBuildOptions(options);
        EXPECT_FALSE(s.Initialize(std::string_view(c.text), repository.types, &gui, nullptr, 44100, nullptr,
                                  nullptr, &bus));
        ASSERT_FALSE(s.BuildErrors().empty());
        if (c.first_error) {
            EXPECT_EQ(s.BuildErrors()[0], c.first_error);
        }
        EXPECT_TRUE(s.ModuleList().empty());
        EXPECT_EQ(s.Tables(), nullptr);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "begin parse \n");
        if (c.ran) {
            EXPECT_EQ(log.back(), "end   run \n");
        } else {
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[log.size() - 2], "end   parse   but  parse error(s)\n");
            EXPECT_EQ(log.back(), "no run, correct error(s) first\n");
        }
    }
}

namespace {

// Creators that note how many builds are inside a creator at once.
std::atomic<int> creators_running{0};
std::atomic<int> creators_overlapping{0};

t_module* create_exclusive_probe(const char* spec)
{
    if (creators_running.fetch_add(1) > 0)
        creators_overlapping.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    creators_running.fetch_sub(1);
    return create_test_probe(spec);
}

}  // namespace

// Four loads at once, as plug-in hosts do: the build lock lets one compile
// and run through at a time (no two creators ever overlap), and every synth
// comes out whole.
TEST(CorvSynth, BuildsOnFourThreadsAtOnce)
{
    Repository repository;
    KYTModuleTypeFill* type = repository.types.GetCategory("Test")->CreateModuleType("test_exclusive_probe");
    type->AddIntArgument("Sampling Rate", 44100, 4000, 44100, false);
    type->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
    type->AddInlet("in");
    type->SetCreator(create_exclusive_probe);
    std::string text = kInstrument;
    text.replace(text.find("test_probe probe"), 10, "test_exclusive_probe");

    constexpr int kThreads = 4;
    std::latch start(kThreads);
    bool built[kThreads] = {};
    size_t modules[kThreads] = {};
    float last_sample[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            KytSimpleGuiQueueWriter gui;
            CorvSynth s;
            s.SetBuildOptions(quiet());
            start.arrive_and_wait();
            built[t] = s.Initialize(std::string_view(text), repository.types, &gui, nullptr, 44100, nullptr,
                                    nullptr, nullptr);
            if (!built[t])
                return;
            modules[t] = s.ModuleList().size();
            s.Render(nullptr, nullptr, 1000, nullptr);
            const t_test_module* probe = as_test(s.FindModule(kProbe));
            last_sample[t] = probe->recorded == 1000 ? probe->record[999] : -1.0f;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(creators_overlapping.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(built[t]);
        EXPECT_EQ(modules[t], 9u);
        EXPECT_EQ(last_sample[t], 499.5f);   // 0.5 * 999
    }
}

// Ids from kOutputBusIdBase to the bus's module count are the bus's (the
// test bus has 4: container, transport, amp, audio out); the next is the
// instrument's.
TEST(CorvSynth, BusIdsReachTheBusModules)
{
    Rig rig;
    ASSERT_TRUE(rig.built);
    CorvSynth& s = rig.synth;
    const int amp = kOutputBusIdBase + 2;
    EXPECT_EQ(s.FindModuleById(amp), rig.bus.amp);
    EXPECT_EQ(s.FindModuleById(kOutputBusIdBase), rig.bus.container);
    EXPECT_EQ(s.FindModuleById(kOutputBusIdBase + 4), nullptr);
    EXPECT_EQ(s.FindModuleById(kMix), s.FindModule(kMix));
    EXPECT_EQ(s.TablesForId(amp), rig.bus.tables);
    EXPECT_EQ(s.TablesForId(kOutputBusIdBase + 4), s.Tables());

    s.SendPosition(amp, 1, 127);
    EXPECT_FLOAT_EQ(as_test(rig.bus.amp)->gain.GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(s.GetParameterValueById(amp, 1), 127.0f);
    s.SendPositionFloat(amp, 1, 31.75f);
    EXPECT_FLOAT_EQ(as_test(rig.bus.amp)->gain.GetPositionFloat(), 31.75f);
    s.SendPosition(kMix, 1, 0);
    EXPECT_FLOAT_EQ(rig.Test(kMix)->gain.GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(s.GetParameterValueById(kMix, 1), 0.0f);
    EXPECT_EQ(as_test(rig.bus.amp)->messages, 2);
    EXPECT_EQ(s.GetParameterValueById(kOutputBusIdBase + 3, 1), 0.0f);   // the probe reports nothing
}

// Per render the bus gets the MIDI state and the audio target, per
// sub-block its block start and end; start and reset reach it too.
TEST(CorvSynth, BusBlocksFollowTheSubBlocks)
{
    Rig rig;
    ASSERT_TRUE(rig.built);
    CorvSynth& s = rig.synth;
    int target = 0;
    {
        AllocGuard guard;
        s.Render(rig.midi, &target, 2500, nullptr);
        EXPECT_EQ(guard.allocations(), 0);
    }
    const std::vector<int> expected{1024, 1024, 452};
    EXPECT_EQ(calls_of(rig.bus.transport), expected);
    EXPECT_EQ(calls_of(rig.bus.amp), expected);
    EXPECT_EQ(calls_of(rig.bus.audio_out), expected);
    EXPECT_EQ(rig.bus.midi, rig.midi);
    EXPECT_EQ(as_test(rig.bus.audio_out)->attached[attach_host_data], &target);

    rig.Reports(rig.bus_reader);
    s.Start();
    int amp_reports = 0;
    for (const t_message& m : rig.Reports(rig.bus_reader))
        amp_reports += m.module == rig.bus.amp->index;
    EXPECT_EQ(amp_reports, 1);

    s.ResetModules();
    EXPECT_EQ(as_test(rig.bus.transport)->resets, 1);
    EXPECT_EQ(rig.Test(kSrc)->resets, 1);
}

// A controller on channel 3 while 3 is the current channel drives rows 4
// and 17, in the instrument's and in the bus's link tables; omni drives
// every row.
TEST(CorvSynth, ControllersDriveInstrumentAndBusLinks)
{
    Rig rig;
    ASSERT_TRUE(rig.built);
    CorvSynth& s = rig.synth;
    midi_state_acquire_channel(rig.midi, 3);
    midi_state_set_channel(rig.midi, 3);
    ASSERT_EQ(midi_link_add(s.Tables(), s.FindModule(kAmp1), 1, 4, 20, 0, 1), 1);
    ASSERT_EQ(midi_link_add(rig.bus.tables, rig.bus.amp, 1, 17, 20, 0, 1), 1);
    ASSERT_EQ(midi_link_add(rig.bus.tables, rig.bus.transport, 1, 9, 20, 0, 1), 1);   // channel 8: not driven
    rig.Reports(rig.bus_reader);
    rig.Reports(rig.reader);

    rig.Controller(3, 20, 127);
    EXPECT_FLOAT_EQ(rig.Test(kAmp1)->gain.GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(rig.Test(kAmp2)->gain.GetValue(), 1.0f);   // the clone
    EXPECT_FLOAT_EQ(as_test(rig.bus.amp)->gain.GetValue(), 1.0f);
    EXPECT_EQ(as_test(rig.bus.transport)->messages, 0);
    // Each table reports through its own writer.
    const std::vector<t_message> bus_reports = rig.Reports(rig.bus_reader);
    ASSERT_EQ(bus_reports.size(), 1u);
    EXPECT_EQ(bus_reports[0].module, rig.bus.amp->index);
    EXPECT_EQ(bus_reports[0].value.i, 127);
    bool instrument_reported = false;
    for (const t_message& m : rig.Reports(rig.reader))
        instrument_reported |= m.module == kAmp1 && m.value.i == 127;
    EXPECT_TRUE(instrument_reported);

    rig.midi->omni = 1;
    rig.Controller(3, 20, 0);
    EXPECT_FLOAT_EQ(as_test(rig.bus.transport)->gain.GetValue(), 0.0f);
    rig.midi->omni = 0;

    s.SetLinksEnabled(false);
    rig.Controller(3, 20, 127);
    EXPECT_FLOAT_EQ(as_test(rig.bus.amp)->gain.GetValue(), 0.0f);
}

// Learn and unlearn work on the tables of the selected id: a bus module's
// links live in the bus's tables. The shared slot (channel 16) learns
// nothing and leaves learn armed.
TEST(CorvSynth, LearnAndUnlearnUseTheSelectedModulesTables)
{
    Rig rig;
    ASSERT_TRUE(rig.built);
    CorvSynth& s = rig.synth;
    const int amp = kOutputBusIdBase + 2;
    s.SetSelection(amp, 1);
    EXPECT_FALSE(s.SelectionHasLink());
    s.ArmMidiLearn(rig.midi);

    midi_state_begin_block(rig.midi);
    midi_channel_apply(rig.midi->slots[kMidiOmniSlot], t_timed_event{0, 0xB0, 10, 90, 0, 0});
    s.Render(rig.midi, nullptr, 64, nullptr);
    EXPECT_TRUE(s.IsMidiLearnArmed());

    rig.Controller(2, 10, 90);
    EXPECT_FALSE(s.IsMidiLearnArmed());
    const t_midi_link* link = midi_link_list_head(rig.bus.tables, 3, 10);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(midi_link_module(link), rig.bus.amp);
    EXPECT_EQ(midi_link_list_head(s.Tables(), 3, 10), nullptr);
    EXPECT_TRUE(s.SelectionHasLink());
    EXPECT_EQ(rig.midi->refs[2], 1);
    EXPECT_EQ(rig.midi->refs[5], 0);

    // The link's minimum follows the control: x = 64 / 127, offset 127 x + 0.4.
    s.SendPosition(amp, 1, 64);
    s.SetLinkMinimumFromControl();
    EXPECT_NEAR(midi_link_position(link, 0), 64.4f, 1e-3);

    // Unlearn waits for a selection, then removes the bus link.
    s.SetSelection(0, 0);
    s.ArmMidiUnlearn(rig.midi);
    rig.Controller(0, 1, 1);
    EXPECT_TRUE(s.IsMidiUnlearnArmed());
    s.SetSelection(amp, 1);
    rig.Controller(0, 1, 2);
    EXPECT_FALSE(s.IsMidiUnlearnArmed());
    EXPECT_FALSE(s.SelectionHasLink());
    EXPECT_EQ(rig.midi->refs[2], 0);
    s.CollectRetiredLinks();
}
