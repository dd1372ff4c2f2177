// First samples of the modules against module_goldens.inc, which
// module_goldens.py computes from the modules' arithmetic apart from the
// engine. The scenarios here and in the script must stay the same.
#include "tests/support/module_kit.h"

#include "modular/midi_state.h"
#include "modules/effects/hold.h"
#include "modules/analog/keyboard.h"
#include "modules/analog/midi_controllers.h"
#include "modules/analog/on_off.h"
#include "modules/effects/panpot.h"
#include "modules/analog/portamento.h"
#include "modules/analog/transport.h"

#include <gtest/gtest.h>

namespace {
#include "module_goldens.inc"

// Runs modules through fixed scenarios and compares their output, as raw 32-bit patterns, with
// stored tables. Each test creates a module from its text, sets positions, fills the inputs and
// calls Process, then appends the output to a vector after every block because the next block is
// read from the same buffer. Tests fed by a MIDI state keep one order: acquire the channel, begin
// the block, enter the events, attach the state, process.
template <size_t N>
void expect_bits(const uint32_t (&golden)[N], const std::vector<float>& got, const char* what)
{
    // Checked first because the loop reads got up to N. A failed ASSERT leaves only this helper,
    // so the calling test goes on.
    ASSERT_EQ(got.size(), N) << what;
    // Comparing patterns tells 0.0 from -0.0 and lets equal NaNs match, which a float compare
    // would not.
    for (size_t i = 0; i < N; ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), golden[i]) << what << " sample " << i << ": " << got[i];
}

struct MidiStateDeleter {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};
using MidiState = std::unique_ptr<t_midi_state, MidiStateDeleter>;

struct KeyboardNote {
    uint32_t time;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

// The keyboard scenario of the script: channel 2 (status nibble 1), blocks of
// 256 samples, the bend put at each block's start.
TEST(ModuleGolden, KeyboardThroughMidiState)
{
    // Declared before the module, so it is destroyed after the module it is attached to.
    MidiState state(midi_state_new());
    ModuleKit k(create_keyboard, "44100 1024 2.0 2 kb");
    ASSERT_TRUE(k.m && state);
    // The slot answers one above the channel index: the 2 in the text becomes index 1, the low
    // nibble of 0x91.
    const int channel = k.m->slots.wants(k.m, attach_midi_state) - 1;
    ASSERT_EQ(channel, 1);
    midi_state_acquire_channel(state.get(), channel);
    k.Position(2, 100);   // stretch
    k.Position(3, 0);     // error

    // Times are sample offsets within the block, in rising order. Bend data 0, 96 is 96 * 128 =
    // 12288, halfway from the centre 8192 to the top; 0, 32 is 4096, halfway down. A note-on with
    // velocity 0 is a release, and controller 123 releases all notes.
    const std::vector<std::vector<KeyboardNote>> blocks = {
        {{10, 0x91, 60, 100}, {50, 0x91, 64, 90}},
        {{0, 0xE1, 0, 96}, {20, 0x81, 64, 0}, {100, 0x91, 67, 80}},
        {{30, 0x81, 67, 0}, {30, 0x91, 60, 0}, {40, 0x91, 72, 70}, {41, 0x91, 62, 70}},
        {{0, 0xE1, 0, 32}, {100, 0x91, 65, 60}, {128, 0xB1, 123, 0}, {200, 0x91, 69, 60}},
    };
    std::vector<float> gate, pitch;
    for (const auto& block : blocks) {
        midi_state_begin_block(state.get());
        for (const KeyboardNote& e : block)
            midi_state_put_event(state.get(), e.time, e.status, e.data1, e.data2);
        // Repeated for each block, once its events are in and before Process.
        k.m->slots.attach(k.m, attach_midi_state, state.get(), 0, 0);
        k.Process(256);
        gate.insert(gate.end(), k.out(1), k.out(1) + 256);
        pitch.insert(pitch.end(), k.out(2), k.out(2) + 256);
    }
    expect_bits(kKeyboardGate, gate, "gate");
    expect_bits(kKeyboardPitch, pitch, "pitch");
}

struct PortamentoCase {
    const char* name;
    int prop_cst, legato, on_off;
    // A pointer to the whole array keeps the length in the type, so expect_bits can deduce N =
    // 400.
    const uint32_t (*golden)[400];
};

// Inputs of the script's portamento scenario.
void portamento_inputs(float* x, float* g, float* l, int n)
{
    // Each level lasts 80 samples; the gate is high for 80 and low for 40. The level therefore
    // changes as the gate falls (80, 320), while it is high (160) and as it rises (240).
    const float levels[5] = {0.0f, 1.0f, 0.25f, 2.0f, -0.5f};
    for (int i = 0; i < n; ++i) {
        x[i] = levels[(i / 80) % 5];
        g[i] = (i / 40) % 3 != 2 ? 1.0f : 0.0f;
        l[i] = (i < 50 || (i >= 260 && i < 270)) ? 1.0f : 0.0f;
    }
}

TEST(ModuleGolden, PortamentoEveryMode)
{
    const PortamentoCase cases[] = {
        {"constant, gated", 1, 0, 0, &kPortamentoConstGate},
        {"constant, always", 1, 0, 1, &kPortamentoConstAlways},
        {"constant, legato, always", 1, 1, 1, &kPortamentoConstLegatoAlways},
        {"constant, legato, gated", 1, 1, 0, &kPortamentoConstLegatoGated},
        {"proportional, always", 0, 0, 1, &kPortamentoPropAlways},
        {"proportional, gated", 0, 0, 0, &kPortamentoPropGate},
        {"proportional, legato, always", 0, 1, 1, &kPortamentoPropLegatoAlways},
        {"proportional, legato, gated", 0, 1, 0, &kPortamentoPropLegatoGated},
    };
    std::vector<float> x(400), g(400), l(400);
    portamento_inputs(x.data(), g.data(), l.data(), 400);
    for (const PortamentoCase& c : cases) {
        // All sizes share one table, so the result must not depend on how the run is cut: 64
        // leaves a last block of 16 samples, 7 leaves one of 1.
        for (int block : {400, 64, 7}) {
            SCOPED_TRACE(testing::Message() << c.name << ", block " << block);
            // A new module for each size, so no glide state carries over from the run before.
            ModuleKit p(create_portamento, "1000 1024 0.01 glide");
            ASSERT_TRUE(p.m);
            p.Position(1, c.on_off);
            p.Position(3, c.prop_cst);
            p.Position(4, c.legato);
            std::vector<float> out;
            for (int at = 0; at < 400; at += block) {
                const int n = std::min(block, 400 - at);
                std::copy_n(g.data() + at, n, p.in(1));
                std::copy_n(x.data() + at, n, p.in(2));
                std::copy_n(l.data() + at, n, p.in(3));
                p.Process(n);
                out.insert(out.end(), p.out(1), p.out(1) + n);
            }
            expect_bits(*c.golden, out, c.name);
        }
    }
}

// Controller values per block of 500 samples, as the script's.
std::vector<float> run_controller(t_module* (*creator)(const char*), const std::vector<int>& values,
                                  void (*set)(t_midi_channel*, int))
{
    MidiState state(midi_state_new());
    ModuleKit c(creator, "44100 1024 3 ctrl");
    // Index 2 matches the 3 in the module text and the low nibble of the status bytes 0xB2 and
    // 0xE2.
    midi_state_acquire_channel(state.get(), 2);
    std::vector<float> out;
    for (int v : values) {
        midi_state_begin_block(state.get());
        set(state->slots[2], v);
        c.m->slots.attach(c.m, attach_midi_state, state.get(), 0, 0);
        c.Process(500);
        out.insert(out.end(), c.out(1), c.out(1) + 500);
    }
    return out;
}

TEST(ModuleGolden, ControllersGlideOver1000Samples)
{
    expect_bits(kModWheel,
                run_controller(create_mod_wheel, {127, 64, 64, 64},
                               [](t_midi_channel* s, int v) {
                                   midi_channel_apply(s, t_timed_event{0, 0xB2, 1, static_cast<uint8_t>(v), 0, 0});
                               }),
                "mod wheel");
    // The 14-bit value is split into 7-bit halves, low first: 8192 gives 0 and 64, 16383 gives 127
    // and 127. A value listed twice is held for 1000 samples.
    expect_bits(kPitchWheel,
                run_controller(create_pitch_wheel, {8192, 0, 0, 16383, 16383, 8192, 8192},
                               [](t_midi_channel* s, int v) {
                                   midi_channel_apply(s, t_timed_event{0, 0xE2, static_cast<uint8_t>(v & 0x7F),
                                                                       static_cast<uint8_t>(v >> 7), 0, 0});
                               }),
                "pitch wheel");
}

TEST(ModuleGolden, SwitchFadesInThenPassesBitForBit)
{
    ModuleKit s(create_on_off, "44100 1024 sw");
    s.Position(1, 1);
    std::vector<float> out;
    for (int at = 0; at < 4100; at += 512) {
        const int n = std::min(512, 4100 - at);
        // Each value is (2048 + i) / 8192 for the overall sample i, exact in a float, so the cast
        // rounds nothing and a misplaced sample shows up.
        for (int i = 0; i < n; ++i)
            s.in(1)[i] = static_cast<float>(0.25 + (at + i) / 8192.0);
        s.Process(n);
        out.insert(out.end(), s.out(1), s.out(1) + n);
    }
    expect_bits(kSwitchOn, out, "on_off");
}

TEST(ModuleGolden, PanpotGainsFromAngleAndModulation)
{
    ModuleKit p(create_panpot, "44100 1024 0.25 0 pan");
    p.Position(2, 127);
    std::fill_n(p.in(1), 320, 1.0f);
    std::fill_n(p.in(2), 320, 0.5f);
    p.Process(320);
    expect_bits(kPanLeft, std::vector<float>(p.out(1), p.out(1) + 320), "left");
    expect_bits(kPanRight, std::vector<float>(p.out(2), p.out(2) + 320), "right");
}

TEST(ModuleGolden, HoldSamplesOnRisingTriggerAndByHand)
{
    ModuleKit h(create_hold, "1024 sh");
    for (int i = 0; i < 48; ++i) {
        h.in(1)[i] = ((i >= 5 && i < 9) || i == 12 || (i >= 20 && i < 26)) ? 1.0f : 0.0f;
        h.in(2)[i] = static_cast<float>(i);
    }
    // As a double, 0.1f lies just above 0.1, so this sample shows whether the trigger threshold is
    // compared in float or in double.
    h.in(1)[14] = 0.1f;
    std::vector<float> out;
    h.Process(30);
    out.insert(out.end(), h.out(1), h.out(1) + 30);
    h.Position(1, 1);
    // The slots move on to sample 30 so the second block continues the same inputs. The trigger
    // stays low from there, leaving the position sent by hand as the only new cause of a change.
    h.m->buffers[0].samples = h.in(1) + 30;
    h.m->buffers[1].samples = h.in(2) + 30;
    h.Process(18);
    out.insert(out.end(), h.out(1), h.out(1) + 18);
    expect_bits(kHold, out, "hold");
}

TEST(ModuleGolden, TransportClockAt120And133Bpm)
{
    ModuleKit t(create_transport, "48000 1024 master");
    std::vector<float> out;
    t.Process(300);
    out.insert(out.end(), t.out(1), t.out(1) + 300);
    t.Position(2, 132);
    // Runs on the same module, so the table covers a tempo change in mid-run, not a fresh start.
    t.Process(300);
    out.insert(out.end(), t.out(1), t.out(1) + 300);
    expect_bits(kTransportClock, out, "clock");
}

}  // namespace
