// The keyboard and the MIDI controller modules driven through a real MIDI
// channel state.
#include "tests/support/module_kit.h"

#include "modular/audio_rand.h"
#include "modular/midi_state.h"
#include "modular/module_tree.h"
#include "modules/analog/keyboard.h"
#include "modules/analog/midi_controllers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The state is released through midi_state_free, which the default deleter would not call.
struct MidiStateDeleter {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};
using MidiState = std::unique_ptr<t_midi_state, MidiStateDeleter>;

// A keyboard on channel 1 (slot 0) of a fresh MIDI state; each block starts
// with begin_block and attach, as the synth does.
class KeyboardTest : public testing::Test {
protected:
    KeyboardTest() : state(midi_state_new()), k(create_keyboard, "44100 1 1.0 1 kb") {}

    // Event times are sample positions within this block, so they start from 0 again at each call.
    // The events are put before the module attaches and runs.
    void block(std::initializer_list<t_timed_event> events, int n)
    {
        midi_state_begin_block(state.get());
        for (const t_timed_event& e : events)
            midi_state_put_event(state.get(), e);
        k.m->slots.attach(k.m, attach_midi_state, state.get(), 0, 0);
        k.Process(n);
    }
    // 0x90 and 0x80 are note on and note off for the first channel, whose number in the status
    // byte is 0. The velocity of 100 matters for the note on, since by the MIDI standard a
    // velocity of 0 would mean a release.
    static t_timed_event on(uint32_t time, int note) { return {time, 0x90, static_cast<uint8_t>(note), 100, 0, 0}; }
    static t_timed_event off(uint32_t time, int note) { return {time, 0x80, static_cast<uint8_t>(note), 0, 0, 0}; }
    // Both readers look at the last block processed. A value needed later must be copied before
    // the next call of block, as its samples replace these.
    float gate(int i) { return k.out(1)[i]; }
    float pitch(int i) { return k.out(2)[i]; }

    // Declared before the keyboard so that it is destroyed after it: the module is attached to
    // this state.
    MidiState state;
    ModuleKit k;
};

TEST_F(KeyboardTest, PitchIsOneVoltPerOctaveAroundNote60)
{
    // note - 60 semitones times 0.083333336 V; stretch position 127 = 1.0196875
    struct Case {
        int note;
        int stretch;
        float volts;
    } cases[] = {{60, 64, 0.0f}, {72, 64, 1.0f}, {48, 64, -1.0f}, {72, 127, 1.0196875f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Position 64 is the centre, where the stretch is 1. At 127 the 12 semitones of note 72
        // become 1.0196875 V instead of 1 V.
        k.Position(2, c.stretch);
        // The checks read the last of 32 samples because the gate stays closed for the first 16
        // after a new note.
        block({on(0, c.note)}, 32);
        EXPECT_NEAR(pitch(31), c.volts, 1e-6f);
        EXPECT_EQ(gate(31), 1.0f);
        // Each case lets go of its note. Otherwise 72 would still be held when 48 arrives, and the
        // lower note would not be heard.
        block({off(0, c.note)}, 32);
        EXPECT_EQ(gate(0), 0.0f);
    }
}

TEST_F(KeyboardTest, GateGapOnlyOnNewHighestNote)
{
    block({on(0, 60)}, 64);
    EXPECT_EQ(gate(15), 0.0f);   // the first note's gap
    EXPECT_EQ(gate(16), 1.0f);
    block({on(0, 67)}, 64);      // higher: gap
    EXPECT_EQ(gate(0), 0.0f);
    EXPECT_EQ(gate(15), 0.0f);
    EXPECT_EQ(gate(16), 1.0f);
    block({on(0, 62)}, 64);      // lower: no change
    EXPECT_EQ(gate(0), 1.0f);
    // The pitch stays with the highest held note, 67, which is 7 semitones above 60.
    EXPECT_NEAR(pitch(0), 7 * 0.083333336f, 1e-6f);
    block({off(5, 67)}, 64);     // falls back to 62 without a gap
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(gate(i), 1.0f) << i;
    EXPECT_NEAR(pitch(5), 2 * 0.083333336f, 1e-6f);
    // Both releases fall on sample 0, so 60 never sounds alone after 62 is gone. Had it done so,
    // the pitch would have dropped to 0 V.
    block({off(0, 62), off(0, 60)}, 8);
    EXPECT_EQ(gate(0), 0.0f);
    EXPECT_NEAR(pitch(7), 2 * 0.083333336f, 1e-6f);   // the pitch stays
}

TEST_F(KeyboardTest, FifthNoteIsDroppedAndItsReleaseFindsNothing)
{
    // Four notes fill the keyboard. The fifth would be the highest, at 1 V, but the pitch stays at
    // that of 63.
    block({on(0, 60), on(0, 61), on(0, 62), on(0, 63), on(1, 72)}, 32);
    EXPECT_NEAR(pitch(31), 3 * 0.083333336f, 1e-6f);
    // The release of the dropped note must not free one of the four that are held, so pitch and
    // gate stay as they were.
    block({off(0, 72)}, 32);
    EXPECT_NEAR(pitch(31), 3 * 0.083333336f, 1e-6f);
    EXPECT_EQ(gate(31), 1.0f);
}

TEST_F(KeyboardTest, NoteZeroCannotPlay)
{
    block({on(0, 0)}, 32);
    // Sample 31 lies past the 16-sample gap, so a closed gate here means that the note never
    // started.
    EXPECT_EQ(gate(31), 0.0f);
}

// All notes off used to clear on every sample of its block, so a note played
// later in the same block was lost.
TEST_F(KeyboardTest, NoteAfterAllNotesOffInTheSameBlockSounds)
{
    block({on(0, 60)}, 64);
    // 0xB0 with controller 123 is all notes off. It acts at its own sample: the gate is open at 9
    // and closed at 10.
    block({t_timed_event{10, 0xB0, 123, 0, 0, 0}, on(20, 64)}, 64);
    EXPECT_EQ(gate(9), 1.0f);
    EXPECT_EQ(gate(10), 0.0f);
    EXPECT_EQ(gate(36), 1.0f);   // 20 + the gap of 16
    EXPECT_NEAR(pitch(63), 4 * 0.083333336f, 1e-6f);
}

TEST_F(KeyboardTest, ResetClearsHeldNotesAtTheNextSample)
{
    block({on(0, 60)}, 32);
    k.m->slots.reset(k.m);
    // The block brings no events, so the gate closes because of the reset alone.
    block({}, 4);
    EXPECT_EQ(gate(0), 0.0f);
}

TEST_F(KeyboardTest, ErrorIsRandomWithinItsAmountPerNewNote)
{
    k.Position(3, 127);   // 0.02 V
    // A fixed seed makes the draws repeatable, so the last check cannot fail by two chance values
    // being equal.
    audio_srand(3);
    block({on(0, 60)}, 32);
    const float first = pitch(31);
    // 62 is above the held 60 and so counts as a new note, which draws a new error. Taking off its
    // own 2 semitones leaves just that error to compare.
    block({on(0, 62)}, 32);
    const float second = pitch(31) - 2 * 0.083333336f;
    EXPECT_GE(first, 0.0f);
    EXPECT_LE(first, 0.02f);
    EXPECT_GE(second, 0.0f);
    EXPECT_LE(second, 0.02f);
    EXPECT_NE(first, second);
}

// The wheel is sampled when no glide runs and glides there over 500 samples;
// a move during a glide waits for its end. Range 1 V: 16383 gives
// (16383 - 8192) / 8192 = 0.99987793 V, 0 gives -1 V.
TEST_F(KeyboardTest, BendIsSampledOncePerGlideOf500Samples)
{
    // The two 7-bit halves 0x7F and 0x7F make 16383, the top of the wheel. No note has been
    // played, so output 2 shows the bend alone.
    block({t_timed_event{0, 0xE0, 0x7F, 0x7F, 0, 0}}, 100);
    EXPECT_EQ(pitch(0), 0.0f);
    // 50 of the 500 steps are done, a tenth of the way.
    EXPECT_NEAR(pitch(50), 50.0f / 500.0f * 0.99987793f, 1e-5f);
    // The wheel moves to 0 with 400 samples of the first glide still to run, so the output must go
    // on rising until sample 400 of this block.
    block({t_timed_event{0, 0xE0, 0, 0, 0, 0}}, 1000);   // global sample 100
    EXPECT_EQ(pitch(400), 0.99987793f);                  // sample 500: the first glide ends
    EXPECT_EQ(pitch(401), 0.99987793f);                  // the new one starts from there
    // The second glide starts at 401. 250 steps later, at 651, it is halfway between 0.99987793
    // and -1, and at 901 it has arrived.
    EXPECT_NEAR(pitch(651), (0.99987793f - 1.0f) / 2.0f, 1e-4f);
    EXPECT_EQ(pitch(901), -1.0f);
}

TEST_F(KeyboardTest, TickAndProcessAgree)
{
    // A second keyboard with the same settings reads the same events from the same state, one
    // sample at a time, while the first does all 700 in one call.
    ModuleKit t(create_keyboard, "44100 1 1.0 1 kb2");
    midi_state_begin_block(state.get());
    midi_state_put_event(state.get(), on(3, 60));
    midi_state_put_event(state.get(), on(40, 65));
    // The halves 0 and 80 make 80 * 128 = 10240, a bend of (10240 - 8192) / 8192 = 0.25 of the
    // range. Its glide runs while both notes start, and 700 samples also cover its end.
    midi_state_put_event(state.get(), t_timed_event{0, 0xE0, 0, 80, 0, 0});
    k.m->slots.attach(k.m, attach_midi_state, state.get(), 0, 0);
    t.m->slots.attach(t.m, attach_midi_state, state.get(), 0, 0);
    k.Process(700);
    for (int i = 0; i < 700; ++i) {
        t.Tick();
        ASSERT_EQ(std::bit_cast<uint32_t>(t.out(1)[0]), std::bit_cast<uint32_t>(gate(i))) << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(t.out(2)[0]), std::bit_cast<uint32_t>(pitch(i))) << i;
    }
}

TEST_F(KeyboardTest, ParameterPositionsRoundTrip)
{
    for (int v : {0, 1, 64, 100, 126, 127}) {
        k.Position(2, v);
        k.Position(3, v);
        EXPECT_EQ(k.Report(2), v);
        EXPECT_EQ(k.Report(3), v);
    }
    // Index 1 has no position to report, which gives -1.
    EXPECT_EQ(k.Report(1), -1);
}

TEST_F(KeyboardTest, StateTextRoundTripsAndReportsWhenCommitted)
{
    k.Position(2, 127);
    k.Position(3, 127);
    std::ostringstream out;
    k.m->slots.write_state(k.m, out, "   ");
    // The stretch of 1.0196875 is written with six digits. The small loss must not move it off
    // position 127 when it is read back below.
    EXPECT_EQ(out.str(), "    stretch           1.01969\n    error             0.02\n");

    ModuleKit other(create_keyboard, "44100 1 1.0 1 kb2");
    // Clears what was posted before, so that the list holds only the posts made by reading the
    // state.
    other.posts.Clear();
    other.m->commit = 1;
    std::istringstream in(out.str() + "  unknown 5\n}\n");
    other.m->slots.read_state(other.m, in);
    EXPECT_EQ(other.posts.Indices(), (std::vector<int>{2, 3}));
    EXPECT_EQ(other.Report(2), 127);
    EXPECT_EQ(other.Report(3), 127);
}

TEST_F(KeyboardTest, StateNumbersThatAreNotFiniteAreRefused)
{
    k.Position(2, 100);
    std::istringstream in("   stretch           nan\n   error             inf\n}\n");
    k.m->slots.read_state(k.m, in);
    EXPECT_EQ(k.Report(2), 100);
    // The error was never set here, so 0 is its starting position and shows that inf left it
    // alone.
    EXPECT_EQ(k.Report(3), 0);
}

// Channels: 0 follows, 1..16 are fixed, anything else makes no module.
TEST(KeyboardChannel, CreatorTakesChannels0To16Only)
{
    struct Case {
        const char* text;
        int wants;   // channel + 1, 0 for no module
    } cases[] = {
        {"44100 1 1 0 k", 1},    {"44100 1 1 1 k", 1},  {"44100 1024 1 1 k", 1}, {"44100 1 1 16 k", 16},
        {"44100 1 1 -1 k", 0},   {"44100 1 1 17 k", 0}, {"44100 1 1 999 k", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (auto creator : {create_keyboard}) {
            t_module* m = creator(c.text);
            EXPECT_EQ(m ? m->slots.wants(m, attach_midi_state) : 0, c.wants);
            module_free_tree(m);
        }
    }
    // The controllers read one value less.
    EXPECT_EQ(create_mod_wheel("44100 1 17 c"), nullptr);
    // The controllers refuse channels outside the range just as the keyboard does, with a null
    // pointer.
    EXPECT_EQ(create_damper("44100 1 -2 c"), nullptr);
}

TEST(KeyboardChannel, FollowingTakesTheInstrumentChannelAtAttach)
{
    MidiState state(midi_state_new());
    for (auto creator : {create_keyboard, create_pitch_wheel, create_damper}) {
        const bool keyboard = creator == create_keyboard;
        // The two texts differ only in the second number. The module made with 1024 takes the
        // channel of the state when it attaches, and the one made with 1 keeps its own.
        ModuleKit follow(creator, keyboard ? "44100 1024 1 1 k" : "44100 1024 1 c");
        ModuleKit fixed(creator, keyboard ? "44100 1 1 1 k" : "44100 1 1 c");
        // The state counts channels from 0 and the modules from 1, so 5 here is reported as 6.
        midi_state_set_channel(state.get(), 5);
        follow.m->slots.attach(follow.m, attach_midi_state, state.get(), 0, 0);
        fixed.m->slots.attach(fixed.m, attach_midi_state, state.get(), 0, 0);
        EXPECT_EQ(follow.m->slots.get_midi_channel(follow.m), 6);
        EXPECT_EQ(fixed.m->slots.get_midi_channel(fixed.m), 1);
        // In omni mode a following module reports 17, one past the 16 real channels.
        state->omni = 1;
        follow.m->slots.attach(follow.m, attach_midi_state, state.get(), 0, 0);
        EXPECT_EQ(follow.m->slots.get_midi_channel(follow.m), 17);
        // The state is shared by all the creators in the loop, so omni is switched off for the
        // next one.
        state->omni = 0;
    }
}

TEST(KeyboardChannel, SetMidiChannelIgnoresBadValues)
{
    MidiState state(midi_state_new());
    for (auto creator : {create_keyboard, create_after_touch}) {
        ModuleKit k(creator, creator == create_keyboard ? "44100 1 1 3 k" : "44100 1 3 c");
        k.m->slots.attach(k.m, attach_midi_state, state.get(), 0, 0);
        // 1 to 17 are accepted. For anything else the call returns 0 and the module stays on
        // channel 3.
        for (int bad : {0, -1, 18, 1000}) {
            EXPECT_EQ(k.m->slots.set_midi_channel(k.m, bad), 0);
            EXPECT_EQ(k.m->slots.get_midi_channel(k.m), 3);
        }
        EXPECT_EQ(k.m->slots.set_midi_channel(k.m, 9), 1);
        EXPECT_EQ(k.m->slots.get_midi_channel(k.m), 9);
        // Channel 9 is slot 8, which must exist once a module listens to it.
        EXPECT_NE(state->slots[8], nullptr);
        EXPECT_EQ(k.m->slots.set_midi_channel(k.m, 17), 1);   // the shared omni slot
        EXPECT_EQ(k.m->slots.get_midi_channel(k.m), 17);
    }
}

TEST(MidiControllers, GlidingMembersCarryTheModWheelTypeName)
{
    struct Case {
        t_module* (*creator)(const char*);
        const char* type;
    } cases[] = {{create_damper, "damper"},
                 {create_after_touch, "mod_wheel"},
                 {create_breath_ctrl, "mod_wheel"},
                 {create_mod_wheel, "mod_wheel"},
                 {create_pitch_wheel, "mod_wheel"}};
    for (const Case& c : cases) {
        ModuleKit h(c.creator, "44100 1 2 ctl");
        ASSERT_TRUE(h.m);
        EXPECT_STREQ(h.m->type_name, c.type);
        EXPECT_STREQ(h.m->name, "ctl");
        EXPECT_EQ(h.m->n_inputs, 0);
        EXPECT_EQ(h.m->n_outputs, 1);
    }
}

TEST(MidiControllers, EachReadsItsOwnFieldAndDamperFollowsAtOnce)
{
    MidiState state(midi_state_new());
    // Slot 1 is channel 2, the one in the creator texts and in the status bytes ending in 1. It is
    // acquired by hand because the events are put before any module attaches.
    midi_state_acquire_channel(state.get(), 1);
    ModuleKit pressure(create_after_touch, "44100 1 2 a");
    ModuleKit breath(create_breath_ctrl, "44100 1 2 b");
    ModuleKit damper(create_damper, "44100 1 2 d");
    midi_state_begin_block(state.get());
    midi_state_put_event(state.get(), 0, 0xD1, 127, 0);     // pressure
    midi_state_put_event(state.get(), 0, 0xB1, 2, 127);     // breath
    midi_state_put_event(state.get(), 0, 0xB1, 64, 100);    // pedal down
    for (ModuleKit* h : {&pressure, &breath, &damper}) {
        h->m->slots.attach(h->m, attach_midi_state, state.get(), 0, 0);
        // The first sample sets the target and 1000 steps follow, so index 1000 is the first to
        // hold the end value.
        h->Process(1001);
    }
    EXPECT_EQ(damper.out(1)[0], 1.0f);
    EXPECT_EQ(pressure.out(1)[0], 0.0f);
    EXPECT_EQ(pressure.out(1)[1000], 127 * 0.007874016f);
    EXPECT_EQ(breath.out(1)[1000], 127 * 0.007874016f);
    // No new block is begun and nothing is attached again: the next tick must see the pedal in the
    // state it already has.
    midi_state_put_event(state.get(), 0, 0xB1, 64, 0);      // pedal up
    damper.Tick();
    EXPECT_EQ(damper.out(1)[0], 0.0f);
}

// Regression: a pitch wheel already at 0 when the module started stayed at 0
// V, since its first value matched the initial "last value" of 0.
TEST(MidiControllers, PitchWheelEndsAndCentreAfterTheGlide)
{
    // (v - 8192) / 8192: 0 -> -1, 16383 -> 0.99987793, 8192 -> 0.
    struct Case {
        int value;
        float expected;
    } cases[] = {{0, -1.0f}, {16383, 8191.0f / 8192.0f}, {8192, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MidiState state(midi_state_new());
        midi_state_acquire_channel(state.get(), 1);
        ModuleKit wheel(create_pitch_wheel, "44100 1 2 w");
        midi_state_begin_block(state.get());
        // The low 7 bits go first, then the high 7. 16383 splits into 127 and 127, 8192 into 0 and
        // 64.
        midi_state_put_event(state.get(), 0, 0xE1, static_cast<uint8_t>(c.value & 0x7F),
                             static_cast<uint8_t>(c.value >> 7));
        wheel.m->slots.attach(wheel.m, attach_midi_state, state.get(), 0, 0);
        wheel.Process(1001);
        EXPECT_EQ(wheel.out(1)[0], 0.0f);   // the glide starts from where the output is
        EXPECT_FLOAT_EQ(wheel.out(1)[1000], c.expected);
    }
}

// A change in the middle of a glide restarts it from the present value and
// lasts another 1000 samples.
TEST(MidiControllers, SecondChangeGlidesFromTheHalfWayValue)
{
    MidiState state(midi_state_new());
    midi_state_acquire_channel(state.get(), 1);
    ModuleKit wheel(create_mod_wheel, "44100 1 2 m");
    midi_state_begin_block(state.get());
    midi_state_put_event(state.get(), 0, 0xB1, 1, 127);
    wheel.m->slots.attach(wheel.m, attach_midi_state, state.get(), 0, 0);
    wheel.Process(500);
    // 499 steps of 127/127/1000 after the sample that set the target.
    EXPECT_NEAR(wheel.out(1)[499], 0.499, 1e-4);
    midi_state_begin_block(state.get());
    midi_state_put_event(state.get(), 0, 0xB1, 1, 0);
    wheel.m->slots.attach(wheel.m, attach_midi_state, state.get(), 0, 0);
    wheel.Process(1001);
    // The first sample after the change still holds the old value, so the output does not jump.
    EXPECT_NEAR(wheel.out(1)[0], 0.499, 1e-4);
    // 500 of the 1000 steps take half of 0.499 away. The glide's length is fixed and not its
    // slope: each step is now 0.000499 instead of 0.001.
    EXPECT_NEAR(wheel.out(1)[500], 0.2495, 1e-4);
    // The value is still above 0 one step before the end, so the second glide really lasts the
    // full 1000 steps.
    EXPECT_GT(wheel.out(1)[999], 0.0f);
    EXPECT_EQ(wheel.out(1)[1000], 0.0f);
}

}  // namespace
