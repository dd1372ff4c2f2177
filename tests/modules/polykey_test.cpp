// The polyphonic keyboards and the velocity keyboard driven through a real
// MIDI channel state, render call by render call as the synth drives them.
#include "tests/support/module_kit.h"

#include "modular/audio_rand.h"
#include "modular/midi_state.h"
#include "modular/module_tree.h"
#include "modules/analog/polykey.h"
#include "modules/analog/vkeyboard.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <cstdlib>
#include <sstream>

namespace {

// Holds the expected pitch as the bit pattern of a float, so that the comparison is exact. It must
// stand before the include, whose table is made of these entries.
struct KeyPitchCase {
    int note;
    int stretch;
    uint32_t bits;
};
#include "keyboard_reference.inc"

// Lets a unique_ptr release the state through the library's own free function instead of delete.
struct MidiStateDeleter {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};
using MidiState = std::unique_ptr<t_midi_state, MidiStateDeleter>;

// The time is a sample offset from the start of the render call, not from the start of a block.
// Status 0x90 is a note-on for MIDI channel 1, which is slot 0 in the state.
t_timed_event on(uint32_t time, int note, int velocity = 100)
{
    return {time, 0x90, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity), 0, 0};
}
t_timed_event off(uint32_t time, int note) { return {time, 0x80, static_cast<uint8_t>(note), 0, 0, 0}; }
// Controller 123 is MIDI's all notes off.
t_timed_event notes_off(uint32_t time) { return {time, 0xB0, 123, 0, 0, 0}; }
t_timed_event wheel(uint32_t time, int value)
{
    // The 14-bit wheel value is split with its low seven bits first: 8192, the rest position,
    // becomes 0 and 64, and 16383 becomes 127 and 127.
    return {time, 0xE0, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7), 0, 0};
}

// A keyboard on channel 1 (slot 0) of a fresh MIDI state.
class Keys {
public:
    Keys(t_module* (*creator)(const char*), const std::string& text) : state(midi_state_new()), k(creator, text) {}

    // One render call: the events, then blocks of at most `block` samples.
    void call(std::initializer_list<t_timed_event> events, int n, int block = 1024)
    {
        // The order matters: begin the block, queue the events, attach, then process. Attaching
        // happens once per render call while Process may run several times, and some tests depend
        // on that difference.
        midi_state_begin_block(state.get());
        for (const t_timed_event& e : events)
            midi_state_put_event(state.get(), e);
        k.m->slots.attach(k.m, attach_midi_state, state.get(), 0, 0);
        // The last block takes the remainder: 100 samples in blocks of 64 are rendered as 64 and
        // 36.
        for (int done = 0; done < n; done += block) {
            const int b = std::min(block, n - done);
            k.Process(b);
            for (int o = 1; o <= k.m->n_outputs; ++o)
                out[o].insert(out[o].end(), k.out(o), k.out(o) + b);
        }
    }
    // The samples of the last render call on output o.
    const std::vector<float>& output(int o) { return out[o]; }
    // Calls append to the collected samples, so index 0 is the start of the latest call only after
    // a clear. Tests that leave it out get several calls as one continuous run.
    void clear() { out.clear(); }

    // Declared before the kit and so destroyed after it: the module keeps using the state it was
    // attached to and gives its channel slot back to it.
    MidiState state;
    ModuleKit k;
    std::map<int, std::vector<float>> out;
};

// polykey: voice v has gate 2v + 1 and pitch 2v + 2.
class PolykeyTest : public testing::Test {
protected:
    // Two voices on channel 1 with a wheel range of 1 V, the smallest setup in which one voice can
    // be taken while another is held.
    PolykeyTest() : keys(create_polykey, "44100 1 1.0 1 2 kb") {}
    void call(std::initializer_list<t_timed_event> events, int n = 64)
    {
        keys.clear();
        keys.call(events, n);
    }
    float gate(int v, int i) { return keys.output(2 * v + 1)[static_cast<size_t>(i)]; }
    float pitch(int v, int i) { return keys.output(2 * v + 2)[static_cast<size_t>(i)]; }
    // The voice whose gate is high at the last sample of the call and whose
    // pitch is the note's, or -1.
    int voice_of(int note)
    {
        // Looks at sample 63, the last of a default call and past the 16-sample gap of a note
        // struck up to sample 47. A semitone is 1/12 V with note 60 at 0, so 67 is expected at
        // 0.58333.
        for (int v = 0; v < 2; ++v)
            if (gate(v, 63) == 1.0f && std::fabs(pitch(v, 63) - (note - 60) / 12.0f) < 1e-5f)
                return v;
        return -1;
    }
    Keys keys;
};

TEST_F(PolykeyTest, AllocatorCases)
{
    // 60 and 64 held, then 67: it takes 60's voice (the oldest, all held);
    // 60's later note-off changes nothing.
    call({on(0, 60), on(1, 64)});
    // Which voice a first note gets is not fixed here; it is looked up and the later checks are
    // relative to it.
    const int v60 = voice_of(60);
    ASSERT_GE(v60, 0);
    call({on(0, 67)});
    EXPECT_EQ(voice_of(67), v60);
    call({off(0, 60)});
    EXPECT_EQ(voice_of(67), v60);
    EXPECT_NE(voice_of(64), -1);
}

TEST_F(PolykeyTest, TheVoiceNotHeldIsTakenEvenWhenNewer)
{
    call({on(0, 64)});
    const int v64 = voice_of(64);
    // Note 60 is newer than 64 but already released at sample 10. With two voices, 1 - v64 names
    // the one it used, and 67 must take that one.
    call({on(0, 60), off(10, 60)});
    call({on(0, 67)});
    EXPECT_EQ(voice_of(67), 1 - v64);
    EXPECT_EQ(voice_of(64), v64);
}

TEST_F(PolykeyTest, ReleasedNoteReturnsToItsVoiceAndARestrikeGapsAgain)
{
    call({on(0, 60)});
    const int v60 = voice_of(60);
    call({off(0, 60)});
    EXPECT_EQ(gate(v60, 0), 0.0f);
    EXPECT_NEAR(pitch(v60, 0), 0.0f, 1e-6f);   // the pitch stays
    call({on(5, 60)});
    EXPECT_EQ(voice_of(60), v60);
    // The restrike at sample 7 closes the gate for samples 7 to 22 and opens it at 23. Sample 6
    // still belongs to the earlier strike and stays high.
    call({on(7, 60, 50)});                     // again, without a note-off
    EXPECT_EQ(voice_of(60), v60);
    // The repeated note must not sound on the second voice as well.
    EXPECT_EQ(gate(1 - v60, 63), 0.0f);
    for (int i = 7; i < 23; ++i)
        ASSERT_EQ(gate(v60, i), 0.0f) << i;
    EXPECT_EQ(gate(v60, 23), 1.0f);
    EXPECT_EQ(gate(v60, 6), 1.0f);
}

TEST_F(PolykeyTest, NoteOffOfAnUnplayedNoteChangesNothing)
{
    call({on(0, 60)});
    // Copies, not references, because the next call clears the collected samples. Every new sample
    // is compared with the last old one, since the earlier ones still contain the gap.
    const std::vector<float> before_gate = keys.output(1), before_pitch = keys.output(2);
    call({off(3, 61)});
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(gate(0, i), before_gate[63]) << i;
        ASSERT_EQ(pitch(0, i), before_pitch[63]) << i;
    }
}

TEST_F(PolykeyTest, GateIsZeroForSixteenSamplesFromTheEventThenOne)
{
    call({on(20, 72)}, 128);
    // Falls back to voice 0 when the note is not found, so that a failure shows as a wrong gate
    // below instead of a negative output number.
    const int v = voice_of(72) >= 0 ? voice_of(72) : 0;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(gate(v, i), 0.0f) << i;
    EXPECT_EQ(pitch(v, 19), 0.0f);
    EXPECT_NEAR(pitch(v, 20), 1.0f, 1e-6f);   // the pitch moves at once
    for (int i = 20; i < 36; ++i)
        ASSERT_EQ(gate(v, i), 0.0f) << i;
    for (int i = 36; i < 128; ++i)
        ASSERT_EQ(gate(v, i), 1.0f) << i;
}

TEST_F(PolykeyTest, PitchFollowsStretchAndNote)
{
    for (const KeyPitchCase& c : kPitchCases) {
        SCOPED_TRACE(testing::Message() << "note " << c.note << " stretch " << c.stretch);
        keys.k.Position(2, c.stretch);
        call({on(0, c.note)});
        // The previous note was released, but its voice keeps its pitch, so the gate tells which
        // voice plays. Should both gates be high, the one with the expected bits is chosen.
        int v = gate(0, 63) == 1.0f ? 0 : 1;
        if (gate(0, 63) == 1.0f && gate(1, 63) == 1.0f)
            v = std::bit_cast<uint32_t>(pitch(0, 0)) == c.bits ? 0 : 1;
        EXPECT_EQ(std::bit_cast<uint32_t>(pitch(v, 63)), c.bits) << pitch(v, 63);
        // Releases the note so that the next case starts with no voice held.
        call({off(0, c.note)});
    }
}

// Wheel full down, full up, then at rest (range 1 V), rendered in blocks of
// 64 and of 1024: the offset restarts its 800-step glide at every block.
TEST(PolykeyBend, OffsetSampleBySampleAgainstTheReference)
{
    struct Run {
        int block;
        const uint32_t* expected;
    } runs[] = {{64, kBend64}, {1024, kBend1024}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.block);
        // One voice, so the pitch is on output 2. Each block size gets a fresh keyboard, because
        // the glide carries over from call to call.
        Keys keys(create_polykey, "44100 1 1.0 1 1 kb");
        const int wheels[] = {0, 16383, 8192, 8192};
        for (int c = 0; c < 4; ++c) {
            // The note goes in with the first call and stays held; the later calls just move the
            // wheel.
            if (c == 0)
                keys.call({on(0, 64), wheel(0, wheels[c])}, 1024, r.block);
            else
                keys.call({wheel(0, wheels[c])}, 1024, r.block);
        }
        // The calls were not cleared in between, so the four of 1024 samples make one run of 4096
        // to hold against the reference.
        const std::vector<float>& pitch = keys.output(2);
        ASSERT_EQ(pitch.size(), 4096u);
        int wrong = 0;
        // Counts every mismatch but prints the first four, because the increment is evaluated for
        // each wrong sample and the limit is tested after it.
        for (size_t i = 0; i < pitch.size(); ++i)
            if (std::bit_cast<uint32_t>(pitch[i]) != r.expected[i] && ++wrong < 5)
                ADD_FAILURE() << "sample " << i << ": " << pitch[i];
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PolykeyBend, NegativeRangeInvertsTheWheel)
{
    Keys keys(create_polykey, "44100 1 -1.0 1 1 kb");
    // Wheel 0 is (0 - 8192) / 8192 = -1, and times the range of -1 gives +1 V. The single block of
    // 1024 samples leaves room for the 800-step glide to finish.
    keys.call({on(0, 60), wheel(0, 0)}, 1024);
    EXPECT_NEAR(keys.output(2)[1023], 1.0f, 1e-5f);
}

// polyvkey: velocity (velocity / 128) ^ curve on output 3v + 3.
TEST(Polyvkey, VelocityCurve)
{
    // The exponent is the position / 64. Position 64 gives 1, so 127 / 128 = 0.9921875; position 0
    // gives 0, so each velocity yields 1; position 127 gives 1.984375, and 0.5 to that power is
    // 0.25272.
    struct Case {
        int curve_position;
        int velocity;
        float expected;
    } cases[] = {{64, 127, 0.9921875f}, {64, 64, 0.5f}, {0, 1, 1.0f}, {0, 127, 1.0f}, {127, 64, 0.25272219f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.curve_position << " " << c.velocity);
        Keys keys(create_polyvkey, "44100 1 1.0 1 2 kb");
        keys.k.Position(4, c.curve_position);
        // 32 samples are enough to pass the 16-sample gap, so the last one shows an open gate.
        keys.call({on(0, 60, c.velocity)}, 32);
        EXPECT_NEAR(keys.output(3)[31], c.expected, 1e-6f);
        EXPECT_EQ(keys.output(2)[31], 0.0f);   // note 60: 0 V
        EXPECT_EQ(keys.output(1)[31], 1.0f);
    }
}

// All notes off drops every gate at its time, once per render call: notes
// played after it in the same call, even in a later block, still sound.
TEST(PolykeyNotesOff, ActsOnceAtItsTimeInACallOfSeveralBlocks)
{
    Keys keys(create_polykey, "44100 1 1.0 1 2 kb");
    keys.call({on(0, 60), on(0, 64)}, 64);
    keys.clear();
    // In blocks of 1024 the release at 100 falls into the first block and the note at 2000 into
    // the second. If the release acted again in each block, the third and fourth would silence 67.
    keys.call({notes_off(100), on(2000, 67)}, 4096);
    EXPECT_EQ(keys.output(1)[99], 1.0f);
    EXPECT_EQ(keys.output(1)[100], 0.0f);
    EXPECT_EQ(keys.output(3)[100], 0.0f);
    // Adds the final gates of both voices, so the check holds whichever voice got the note:
    // exactly one must be open.
    float high = 0.0f;
    for (int o : {1, 3})
        high += keys.output(o)[4095];
    EXPECT_EQ(high, 1.0f);   // 67 plays to the end of the call
    // The release frees both voices: 67 takes the oldest, 60's.
}

TEST(PolykeyReset, ReleasesAtTheNextBlockAndKeepsTheMapping)
{
    Keys keys(create_polykey, "44100 1 1.0 1 2 kb");
    keys.call({on(0, 60)}, 64);
    // The reset itself renders nothing; the gate is seen to fall at the first sample of the
    // following call, which has no events.
    keys.k.m->slots.reset(keys.k.m);
    keys.clear();
    keys.call({}, 64);
    EXPECT_EQ(keys.output(1)[0], 0.0f);
    keys.clear();
    // 64 arrives first and could have taken voice 0. It goes to voice 1, because voice 0 is still
    // remembered as the one that last played 60.
    keys.call({on(0, 64), on(1, 60)}, 64);   // 60 returns to voice 0
    EXPECT_NEAR(keys.output(2)[63], 0.0f, 1e-6f);
    EXPECT_NEAR(keys.output(4)[63], 4.0f / 12.0f, 1e-6f);
}

// A voice whose buffers hold its values is not written again.
TEST(PolykeySteady, IdleVoicesAreNotRewritten)
{
    Keys keys(create_polykey, "44100 1 1.0 1 4 kb");
    keys.call({on(0, 60)}, 1024);
    // The first call has the gap at its start, so its buffers are not constant. This second one
    // fills them with the steady values, after which there is nothing left to write.
    keys.call({}, 1024);
    // Marks the kit's own buffers, not the collected copies, so that any rewrite of sample 500
    // shows.
    for (int o = 1; o <= 8; ++o)
        keys.k.out(o)[500] = 42.0f;
    keys.call({}, 1024);
    for (int o = 1; o <= 8; ++o)
        EXPECT_EQ(keys.k.out(o)[500], 42.0f) << o;
    // Moving the wheel off its rest position changes the offset shared by the voices, so even
    // those that have not played a note are written.
    keys.call({wheel(0, 9000)}, 1024);   // the wheel rewrites every pitch
    for (int o = 2; o <= 8; o += 2)
        EXPECT_NE(keys.k.out(o)[500], 42.0f) << o;
}

TEST(PolykeyCreation, VoicesChannelsAndTheirSlots)
{
    // Each polykey voice has two outputs. Counts of 0 and -3 are raised to one voice, and 99 is
    // cut to 32, giving 64 outputs. Channel 0 is accepted and asks for slot count 1, while 17 and
    // -1 are refused.
    struct Case {
        const char* text;
        int outputs;   // 0: no module
        int wants;
    } cases[] = {
        {"44100 1 1 1 4 k", 8, 1},     {"44100 1024 1 1 4 k", 8, 1}, {"44100 1 1 16 4 k", 8, 16},
        {"44100 1 1 0 0 k", 2, 1},     {"44100 1 1 0 -3 k", 2, 1},   {"44100 1 1 0 99 k", 64, 1},
        {"44100 1 1 17 4 k", 0, 0},    {"44100 1 1 -1 4 k", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        t_module* m = create_polykey(c.text);
        EXPECT_EQ(m ? m->n_outputs : 0, c.outputs);
        EXPECT_EQ(m ? m->slots.wants(m, attach_midi_state) : 0, c.wants);
        module_free_tree(m);
    }
    // The velocity keyboard has three outputs per voice, so five voices give 15.
    t_module* v = create_polyvkey("44100 1 1 0 5 k");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->n_outputs, 15);
    EXPECT_STREQ(v->type_name, "polyvkey");
    module_free_tree(v);
}

// set_midi_channel takes 1..17 only and gives back the slot it held.
TEST(KeyboardsChannel, SetMidiChannelReleasesThePreviousSlot)
{
    for (auto creator : {create_polykey, create_vkeyboard}) {
        // The text for polykey has a voice count before the name; the one for vkeyboard does not.
        const char* text = creator == create_polykey ? "44100 1 1 3 2 k" : "44100 1 1 3 k";
        MidiState state(midi_state_new());
        t_module* m = creator(text);
        ASSERT_NE(m, nullptr);
        // Channel 3 is slot 2. The test takes its own hold on it first, so the count stays above
        // zero once the module lets go.
        midi_state_acquire_channel(state.get(), 2);
        m->slots.attach(m, attach_midi_state, state.get(), 0, 0);
        // Read after attaching, so the module's own hold is included and must be the one that
        // disappears.
        const int refs = state->refs[2];
        m->slots.set_midi_channel(m, 5);
        EXPECT_EQ(m->slots.get_midi_channel(m), 5);
        EXPECT_EQ(state->refs[2], refs - 1);
        EXPECT_EQ(state->refs[4], 1);
        // 0, 18 and -1 lie outside the accepted range and must leave channel 5 as it was.
        for (int bad : {0, 18, -1})
            m->slots.set_midi_channel(m, bad);
        EXPECT_EQ(m->slots.get_midi_channel(m), 5);
        module_free_tree(m);
    }
}

TEST(KeyboardsState, LiteralsRoundTripAndUnclampedAnswers)
{
    struct Case {
        t_module* (*creator)(const char*);
        const char* text;
        const char* state;
    } cases[] = {
        {create_polykey, "44100 1 1 1 2 k", "   stretch           1.5\n   error             0.02\n"},
        {create_polyvkey, "44100 1 1 1 2 k",
         "   stretch           1.5\n   error             0.02\n   velocity_curve    1.98438\n"},
        {create_vkeyboard, "44100 1 1 1 k",
         "   stretch           1.5\n   error             0.02\n   velocity_curve    1.98438\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModuleKit k(c.creator, c.text);
        // Drops what creation posted, so that the later count covers the reading alone.
        k.posts.Clear();
        k.m->commit = 1;
        // The unknown key is skipped with its value, and the closing brace ends the block. The
        // text written back must equal the input without that key.
        std::istringstream in(std::string(c.state) + "  other 7\n}\n");
        k.m->slots.read_state(k.m, in);
        EXPECT_EQ(k.Report(2), 1664);   // not clamped
        EXPECT_EQ(k.Report(3), 127);
        EXPECT_EQ(k.Report(5), -1);
        std::ostringstream out;
        k.m->slots.write_state(k.m, out, "  ");
        EXPECT_EQ(out.str(), c.state);
        // Reading ends with one post per parameter row, so the panel is brought up to date as a
        // whole.
        EXPECT_EQ(k.posts.posts.size(), k.m->type->rows.size());
        // Values that are not finite are ignored, and the reports stay at what the first text set.
        std::istringstream bad("   stretch nan\n   error inf\n}\n");
        k.m->slots.read_state(k.m, bad);
        EXPECT_EQ(k.Report(2), 1664);
        EXPECT_EQ(k.Report(3), 127);
    }
}

TEST(KeyboardsPositions, LawsAtTheirAnchors)
{
    ModuleKit k(create_polyvkey, "44100 1 1 1 2 k");
    // Setting a position and asking for it must give the same number back, both at the ends of the
    // range and at points between, so that a knob does not creep when its value is reported.
    for (int p : {0, 1, 64, 100, 127}) {
        k.Position(2, p);
        k.Position(3, p);
        k.Position(4, p);
        EXPECT_EQ(k.Report(2), p);
        EXPECT_EQ(k.Report(3), p);
        EXPECT_EQ(k.Report(4), p);
    }
    EXPECT_EQ(k.Report(1), -1);
}

// Notes, a wheel, all notes off and a reset: nothing allocated while rendering.
TEST(KeyboardsRendering, AllocatesNothing)
{
    for (auto creator : {create_polykey, create_polyvkey, create_vkeyboard}) {
        const char* text = creator == create_vkeyboard ? "44100 1 1 1 k" : "44100 1 1 1 8 k";
        MidiState state(midi_state_new());
        ModuleKit k(creator, text);
        // The second of the three calls adds a reset, so that path is covered too, with notes left
        // over from the call before.
        for (int call = 0; call < 3; ++call) {
            midi_state_begin_block(state.get());
            // Every third event releases note 40; the others strike rising notes, more than the
            // eight voices can hold, so voices must be taken over. The last time is 39 * 20 = 780,
            // inside the 1024 samples rendered.
            for (uint32_t t = 0; t < 40; ++t)
                midi_state_put_event(state.get(), t % 3 ? on(t * 20, 40 + static_cast<int>(t)) : off(t * 20, 40));
            midi_state_put_event(state.get(), wheel(5, 100 * call));
            midi_state_put_event(state.get(), notes_off(300));
            // Starts after the events are queued, so the count covers attaching, resetting and
            // processing but not the test's own preparation.
            AllocGuard guard;
            k.m->slots.attach(k.m, attach_midi_state, state.get(), 0, 0);
            if (call == 1)
                k.m->slots.reset(k.m);
            for (int b = 0; b < 4; ++b)
                k.Process(256);
            EXPECT_EQ(guard.allocations() + guard.c_allocations(), 0);
        }
    }
}

// vkeyboard ---------------------------------------------------------------------

class VkeyboardTest : public testing::Test {
protected:
    // One voice, with the gate on output 1, the pitch on 2 and the velocity on 3.
    VkeyboardTest() : keys(create_vkeyboard, "44100 1 1.0 1 vk") {}
    void call(std::initializer_list<t_timed_event> events, int n = 64)
    {
        keys.clear();
        keys.call(events, n);
    }
    float gate(int i) { return keys.output(1)[static_cast<size_t>(i)]; }
    float pitch(int i) { return keys.output(2)[static_cast<size_t>(i)]; }
    float velocity(int i) { return keys.output(3)[static_cast<size_t>(i)]; }
    float error() { return static_cast<t_vkeyboard*>(keys.k.m)->error; }
    // Length of the closed gate from a given sample. It stops at the end of the 64-sample call, so
    // a gate that stays closed from 10 on gives 54.
    int gap_at(int from)
    {
        int n = 0;
        while (from + n < 64 && gate(from + n) == 0.0f)
            ++n;
        return n;
    }
    Keys keys;
};

// The pitch of a new note: r from rand() as the engine's generator draws it.
float expected_pitch(int note, float error, int r)
{
    // The factor is about 1 / 2^31, which brings a 31-bit number into the range 0 to 1. It is
    // multiplied as a double and then narrowed; the tests compare exactly, so the order of the
    // steps counts.
    const float e = static_cast<float>(r * 4.656612870908988e-10);
    return e * error + static_cast<float>(note - 60) * (1.0f / 12.0f);
}

TEST_F(VkeyboardTest, HighestNoteWithGapsAndANewErrorOnReturn)
{
    keys.k.Position(3, 127);
    // The module's generator and the C library's get the same seed. The test then calls rand()
    // once for each draw it expects, so one extra or missing draw in the module would shift all
    // later pitches.
    audio_srand(11);
    srand(11);
    call({on(0, 60)});
    const int r1 = rand();
    EXPECT_EQ(gap_at(0), 16);
    EXPECT_EQ(pitch(63), expected_pitch(60, error(), r1));
    call({on(0, 64)});
    const int r2 = rand();
    EXPECT_EQ(gap_at(0), 16);
    EXPECT_EQ(pitch(63), expected_pitch(64, error(), r2));
    // Releasing the top note at sample 10 returns to 60, which is still held. That counts as a new
    // note: the gate closes for samples 10 to 25 and a third error is drawn.
    call({off(10, 64)});
    const int r3 = rand();
    EXPECT_EQ(gate(9), 1.0f);
    EXPECT_EQ(gap_at(10), 16);
    EXPECT_EQ(pitch(63), expected_pitch(60, error(), r3));
    EXPECT_NE(pitch(63), expected_pitch(60, error(), r1));
}

TEST_F(VkeyboardTest, LowerNoteKeepsPitchAndGate)
{
    call({on(0, 64)});
    // The lower note is softer as well, so a wrongly taken velocity would show as 20 / 128 instead
    // of 100 / 128.
    call({on(5, 60, 20)});
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(gate(i), 1.0f) << i;
    EXPECT_NEAR(pitch(63), 4.0f / 12.0f, 1e-6f);
    EXPECT_NEAR(velocity(63), 100.0f / 128.0f, 1e-6f);
}

TEST_F(VkeyboardTest, FifthNoteIsDroppedForGood)
{
    // Four notes fill the list, so 72 finds no place although it is the highest. Freeing an entry
    // afterwards does not bring it back.
    call({on(0, 60), on(0, 61), on(0, 62), on(0, 63), on(1, 72)});
    EXPECT_NEAR(pitch(63), 3.0f / 12.0f, 1e-6f);
    call({off(0, 61)});
    EXPECT_NEAR(pitch(63), 3.0f / 12.0f, 1e-6f);
    call({off(0, 63)});
    EXPECT_NEAR(pitch(63), 2.0f / 12.0f, 1e-6f);   // 62, not 72
}

TEST_F(VkeyboardTest, ReleaseAllThenTheSameNoteRisesAtOnceWithItsOldPitch)
{
    keys.k.Position(3, 127);
    call({on(0, 67)});
    // Includes the random error of the first strike. The exact comparison below shows that no new
    // error is drawn when the same note returns after a full release.
    const float old = pitch(63);
    call({off(0, 67)});
    EXPECT_EQ(gate(0), 0.0f);
    call({on(4, 67, 127)});
    EXPECT_EQ(gate(3), 0.0f);
    // No gap this time: the gate was already closed, so it opens at the event itself. The velocity
    // is still taken from the new strike, 127 / 128.
    EXPECT_EQ(gate(4), 1.0f);
    EXPECT_EQ(pitch(4), old);
    EXPECT_EQ(velocity(4), 0.9921875f);
}

TEST_F(VkeyboardTest, NoteZeroNeverPlays)
{
    call({on(0, 0)});
    EXPECT_EQ(gate(63), 0.0f);
    call({on(0, 0), on(0, 62), on(0, 0), on(0, 0), on(0, 0)});   // zeros take no entry
    // 61 is below the held 62, so the pitch must remain at 62's 2 / 12 V.
    call({on(0, 61)});
    EXPECT_NEAR(pitch(63), 2.0f / 12.0f, 1e-6f);
}

TEST_F(VkeyboardTest, NotesOffActsOnceSoALaterNoteSounds)
{
    call({on(0, 60)});
    call({notes_off(10), on(20, 64)});
    EXPECT_EQ(gate(9), 1.0f);
    EXPECT_EQ(gate(10), 0.0f);
    // The new note at 20 has its own gap of 16 samples, so the gate opens at 36.
    EXPECT_EQ(gate(36), 1.0f);
    EXPECT_EQ(gate(63), 1.0f);
    EXPECT_NEAR(pitch(63), 4.0f / 12.0f, 1e-6f);
}

// The wheel is taken only when the previous 500-sample segment has ended.
TEST_F(VkeyboardTest, WheelSegmentsOf500Samples)
{
    // Goes through the Keys object directly, because the fixture's call would clear the samples.
    // The two calls form one run of 1000, with indices counted from the first.
    keys.call({wheel(0, 16383)}, 300);
    // This wheel arrives at sample 300, in the middle of the rise, and has to wait. The fall
    // starts from 501, is halfway at 751, and at 999 has two of its 500 steps left.
    keys.call({wheel(0, 8192)}, 700);
    const std::vector<float>& p = keys.output(2);
    const float full = 8191.0f / 8192.0f;
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_NEAR(p[250], full / 2, 1e-5f);
    EXPECT_EQ(p[500], full);
    EXPECT_EQ(p[501], full);
    EXPECT_NEAR(p[751], full / 2, 1e-4f);
    EXPECT_NEAR(p[999], full * 2 / 500, 1e-5f);   // lands on 0 at sample 1001
}

TEST_F(VkeyboardTest, TickAndProcessAgree)
{
    // The second keyboard is driven sample by sample through Tick, with the same settings as the
    // one driven by blocks.
    ModuleKit t(create_vkeyboard, "44100 1 1.0 1 vk2");
    keys.k.Position(3, 127);
    t.Position(3, 127);
    audio_srand(5);
    call({on(3, 60), on(40, 65, 30), wheel(0, 3000)}, 64);
    // Seeds again so that both keyboards draw the same errors.
    audio_srand(5);
    // Attaches to the same state without beginning a new block, so the events queued by the call
    // above are still there to be read.
    t.m->slots.attach(t.m, attach_midi_state, keys.state.get(), 0, 0);
    for (int i = 0; i < 64; ++i) {
        t.Tick();
        // Tick leaves its sample at index 0 of each output. It is compared bit for bit with the
        // sample at the same place in the block.
        for (int o = 1; o <= 3; ++o)
            ASSERT_EQ(std::bit_cast<uint32_t>(t.out(o)[0]), std::bit_cast<uint32_t>(keys.output(o)[static_cast<size_t>(i)])) << i;
    }
}

}  // namespace
