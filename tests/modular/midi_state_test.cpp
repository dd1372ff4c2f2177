/*
 * Checks how MIDI events pass through a t_midi_state during one audio block. An event put into the
 * state lands in a time-ordered block list and, if its channel has a slot, also in that slot's
 * notes or controller fields; in omni mode slot 16 receives it too. Most tests create a state,
 * acquire a channel, begin a block, put events and compare what the list and the slots hold.
 * Others cover the reference counts that keep slots alive, the event list on its own, and the rule
 * that block processing and channel changes do not touch the heap.
 */
#include "modular/midi_state.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Frees the state on every way out of a test, including the early return of a failed ASSERT.
struct StateDeleter {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};
using State = std::unique_ptr<t_midi_state, StateDeleter>;

// A comparable form of an event, so that whole lists can be checked with one EXPECT_EQ against
// literals.
struct Ev {
    uint32_t time;
    int status, data1, data2;
    bool operator==(const Ev&) const = default;
};

// GoogleTest uses this to print mismatches. The status is shown in hex, and std::dec switches back
// so the data bytes stay decimal.
std::ostream& operator<<(std::ostream& os, const Ev& e)
{
    return os << "{" << e.time << ", 0x" << std::hex << e.status << std::dec << ", " << e.data1 << ", " << e.data2 << "}";
}

// Copies only the first count entries, since the list's storage is larger than what is in use.
std::vector<Ev> block_events(const t_midi_state* s)
{
    std::vector<Ev> out;
    for (uint32_t i = 0; i < s->block_events.count; ++i) {
        const t_timed_event& e = s->block_events.events[i];
        out.push_back({e.time, e.status, e.data1, e.data2});
    }
    return out;
}

// A slot's note has no status byte, so status is 0 here; data1 holds the note and data2 the
// velocity.
std::vector<Ev> slot_notes(const t_midi_channel* c)
{
    std::vector<Ev> out;
    for (int i = 0; i < c->note_count; ++i)
        out.push_back({c->notes[i].time, 0, c->notes[i].note, c->notes[i].velocity});
    return out;
}

}  // namespace

TEST(MidiState, NewStateHasSlotsZeroAndSixteen)
{
    State s(midi_state_new());
    ASSERT_TRUE(s);
    for (int c = 0; c < kMidiSlots; ++c) {
        SCOPED_TRACE(c);
        // The state itself holds one reference to its current channel, 0 at first, and one to the
        // omni slot; other channels have no slot until acquired.
        const bool expected = c == 0 || c == kMidiOmniSlot;
        EXPECT_EQ(s->slots[c] != nullptr, expected);
        EXPECT_EQ(s->refs[c], expected ? 1 : 0);
    }
    EXPECT_EQ(s->slots[16]->channel, 16);
    // 8192 is the centre of the 14-bit bend range 0 to 16383, so a new slot is unbent.
    EXPECT_EQ(s->slots[0]->pitch_bend, 8192);
    EXPECT_EQ(midi_state_current_channel(s.get()), 0);
    EXPECT_FALSE(midi_state_is_omni(s.get()));
    EXPECT_EQ(s->block_events.capacity, kMidiBlockEvents);
}

TEST(MidiState, NoteScriptFillsBlockEventsAndSlotInTimeOrder)
{
    State s(midi_state_new());
    t_midi_channel* ch1 = midi_state_acquire_channel(s.get(), 1);
    ASSERT_TRUE(ch1);
    midi_state_begin_block(s.get());
    midi_state_put_event(s.get(), 10, 0x91, 60, 100);
    midi_state_put_event(s.get(), 5, 0x91, 62, 0);     // zero-velocity note on
    midi_state_put_event(s.get(), 5, 0x81, 64, 40);    // same time: after the previous one
    midi_state_put_event(s.get(), 3, 0x91, 65, 80);    // earlier than all: goes first
    midi_state_put_event(s.get(), 5, 0x90, 70, 0);     // channel 0, exactly 0x90

    // Sorted by time, with equal times in order of arrival. A note on with velocity 0 is stored as
    // a note off with velocity 64, so 0x91 62 0 becomes 0x81 62 64, while a real note off keeps
    // its own velocity of 40.
    EXPECT_EQ(block_events(s.get()), (std::vector<Ev>{{3, 0x91, 65, 80},
                                                      {5, 0x81, 62, 64},
                                                      {5, 0x81, 64, 40},
                                                      {5, 0x80, 70, 64},
                                                      {10, 0x91, 60, 100}}));
    // In the slot both kinds of note off carry velocity 0.
    EXPECT_EQ(slot_notes(ch1), (std::vector<Ev>{{3, 0, 65, 80}, {5, 0, 62, 0}, {5, 0, 64, 0}, {10, 0, 60, 100}}));
    EXPECT_EQ(ch1->has_events, 1);
    // Channel 0 gets just its own event, and none of those sent to channel 1.
    EXPECT_EQ(slot_notes(s->slots[0]), (std::vector<Ev>{{5, 0, 70, 0}}));
    EXPECT_EQ(s->slots[16]->has_events, 0);   // omni is off

    midi_state_begin_block(s.get());
    // A block start empties both the block list and the slots.
    EXPECT_EQ(s->block_events.count, 0u);
    EXPECT_EQ(ch1->note_count, 0);
    EXPECT_EQ(ch1->has_events, 0);
}

TEST(MidiState, ControllerScriptSetsChannelFields)
{
    // The member pointer lets each row name the slot field its message should set, so one loop
    // checks them all.
    struct Step {
        int status, data1, data2;
        int t_midi_channel::*field;
        int expected;
    };
    // Sustain switches between 63 (off) and 64 (on). Pitch bend is data1 + 128 * data2: 0x00 0x40
    // gives 8192 and 0x7F 0x7F gives 127 + 16256 = 16383.
    const Step script[] = {
        {0xB2, 1, 90, &t_midi_channel::modulation, 90},
        {0xB2, 2, 33, &t_midi_channel::breath, 33},
        {0xB2, 64, 63, &t_midi_channel::sustain, 0},
        {0xB2, 64, 64, &t_midi_channel::sustain, 1},
        {0xB2, 64, 0, &t_midi_channel::sustain, 0},
        {0xD2, 55, 0, &t_midi_channel::pressure, 55},
        {0xE2, 0x00, 0x40, &t_midi_channel::pitch_bend, 8192},
        {0xE2, 0x7F, 0x7F, &t_midi_channel::pitch_bend, 16383},
        {0xE2, 0x00, 0x00, &t_midi_channel::pitch_bend, 0},
        {0xB2, 120, 0, &t_midi_channel::all_sound_off, 1},
        {0xB2, 123, 0, &t_midi_channel::all_notes_off, 1},
        {0xC2, 5, 0, &t_midi_channel::note_count, 0},        // program change: ignored
        {0xA2, 60, 10, &t_midi_channel::note_count, 0},      // poly pressure: ignored
    };
    State s(midi_state_new());
    t_midi_channel* ch = midi_state_acquire_channel(s.get(), 2);
    midi_state_begin_block(s.get());
    uint32_t time = 0;
    for (const Step& step : script) {
        SCOPED_TRACE(testing::Message() << std::hex << step.status << " " << step.data1 << " " << step.data2);
        // Time advances by one per row, so an event's time is its row number in the script.
        midi_state_put_event(s.get(), time++, step.status, step.data1, step.data2);
        EXPECT_EQ(ch->*step.field, step.expected);
    }
    // All sound off is row 9 and all notes off is row 10, counted from 0.
    EXPECT_EQ(ch->all_sound_off_time, 9u);
    EXPECT_EQ(ch->all_notes_off_time, 10u);
    // Values 0 to 127 are the controllers themselves; 128 holds channel pressure and 129 pitch
    // bend, which the last bend message left at 0.
    EXPECT_EQ(ch->values[1], 90);
    EXPECT_EQ(ch->values[128], 55);
    EXPECT_EQ(ch->values[129], 0);
    // Each controller listed once, in the order of its first change.
    EXPECT_EQ(std::vector<int>(ch->changed_list, ch->changed_list + ch->changed_count),
              (std::vector<int>{1, 2, 64, 128, 129, 120, 123}));
}

TEST(MidiState, ChangedControllerWalkListsEachOnceWithLastValueAndOmniSlot)
{
    State s(midi_state_new());
    midi_state_acquire_channel(s.get(), 3);
    // Omni mode makes each event reach slot 16 as well as its own channel's slot.
    s->omni = 1;
    midi_state_begin_block(s.get());
    midi_state_put_event(s.get(), 0, 0xB3, 7, 10);
    midi_state_put_event(s.get(), 1, 0xB3, 7, 20);
    midi_state_put_event(s.get(), 2, 0xB3, 10, 64);
    midi_state_put_event(s.get(), 3, 0xB3, 7, 30);

    struct Changed {
        int channel, controller, value;
        bool operator==(const Changed&) const = default;
    };
    std::vector<Changed> seen;
    int ch, ctl, val;
    // Each call yields one changed controller; false marks the end and also rewinds the walk.
    while (midi_state_next_changed_controller(s.get(), &ch, &ctl, &val))
        seen.push_back({ch, ctl, val});
    // Slots come in ascending order, and within a slot controllers come in order of first change.
    // Controller 7 was sent 10, 20 and 30, so it appears once with 30, ahead of controller 10.
    const std::vector<Changed> expected{{3, 7, 30}, {3, 10, 64}, {16, 7, 30}, {16, 10, 64}};
    EXPECT_EQ(seen, expected);
    // The walk restarted: it runs again from the start.
    ASSERT_TRUE(midi_state_next_changed_controller(s.get(), &ch, &ctl, &val));
    EXPECT_EQ((Changed{ch, ctl, val}), (Changed{3, 7, 30}));

    // A new block clears the flags, so the controller is listed again.
    midi_state_begin_block(s.get());
    // The walk was left after its first entry; with the lists emptied by the block start there is
    // nothing further to report.
    EXPECT_FALSE(midi_state_next_changed_controller(s.get(), &ch, &ctl, &val));
    midi_state_put_event(s.get(), 0, 0xB3, 7, 11);
    // A changed flag surviving from the last block would keep controller 7 off the new list and
    // leave this at 0.
    EXPECT_EQ(s->slots[3]->changed_count, 1);
    EXPECT_EQ(s->slots[3]->values[7], 11);
}

// Whatever wrote a slot in one block, through the state or straight to the
// slot, the next block start leaves every slot with no notes, flags or
// changed controllers, and only those.
TEST(MidiState, BlockStartClearsEverySlotABlockWrote)
{
    // The lambdas capture nothing, so they convert to plain function pointers and each row carries
    // its own way of writing to the state.
    struct Case {
        const char* name;
        void (*write)(t_midi_state*);
    };
    const Case cases[] = {
        {"note on channel 3", [](t_midi_state* s) { midi_state_put_event(s, 7, 0x93, 60, 100); }},
        {"controller in omni mode", [](t_midi_state* s) {
             s->omni = 1;
             midi_state_put_event(s, 2, 0xB9, 74, 5);
         }},
        {"all sound and notes off", [](t_midi_state* s) {
             midi_state_put_event(s, 9, 0xB3, 120, 0);
             midi_state_put_event(s, 11, 0xB3, 123, 0);
         }},
        {"straight to the omni slot", [](t_midi_state* s) {
             // This bypasses midi_state_put_event, so clearing cannot depend on that function
             // alone to note which slots were written.
             midi_channel_apply(s->slots[kMidiOmniSlot], t_timed_event{4, 0xE0, 1, 2, 0, 0});
         }},
        {"controller reset", [](t_midi_state* s) { midi_state_reset_controllers(s); }},
        {"slot taken back and taken again", [](t_midi_state* s) {
             // The release drops the only reference to channel 3 in mid-block, so this covers both
             // what the slot held before and what it gets after being taken again.
             midi_state_put_event(s, 1, 0x93, 61, 90);
             midi_state_release_channel(s, 3);
             midi_state_acquire_channel(s, 3);
             midi_state_put_event(s, 3, 0xD3, 40, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State s(midi_state_new());
        midi_state_acquire_channel(s.get(), 3);
        // The first block start gives a known beginning; the second, after the write, is the one
        // under test.
        midi_state_begin_block(s.get());
        c.write(s.get());
        midi_state_begin_block(s.get());
        EXPECT_EQ(s->block_events.count, 0u);
        for (int k = 0; k < kMidiSlots; ++k) {
            const t_midi_channel* slot = s->slots[k];
            // Channels that nobody has acquired have no slot to check.
            if (!slot)
                continue;
            SCOPED_TRACE(k);
            EXPECT_EQ(slot->note_count, 0);
            EXPECT_EQ(slot->has_events, 0);
            // The OR is 0 only if both flags are 0; the times below are checked the same way.
            EXPECT_EQ(slot->all_sound_off | slot->all_notes_off, 0);
            EXPECT_EQ(slot->all_sound_off_time | slot->all_notes_off_time, 0u);
            EXPECT_EQ(slot->changed_count, 0);
            for (int n = 0; n < kMidiControllers; ++n)
                EXPECT_EQ(slot->changed[n], 0) << n;
        }
    }
}

TEST(MidiState, EventsForChannelWithoutSlotStayInBlockEvents)
{
    State s(midi_state_new());
    midi_state_begin_block(s.get());
    // Status 0x95 addresses channel 5, which nobody acquired. The event is still listed for the
    // block, but it neither creates a slot nor spills into slot 0.
    midi_state_put_event(s.get(), 0, 0x95, 60, 100);
    EXPECT_EQ(s->block_events.count, 1u);
    EXPECT_EQ(s->slots[5], nullptr);
    EXPECT_EQ(s->slots[0]->note_count, 0);
}

TEST(MidiState, ReleasingLastReferenceFreesSlotAndReacquireIsFresh)
{
    State s(midi_state_new());
    t_midi_channel* a = midi_state_acquire_channel(s.get(), 4);
    // A second acquire returns the same slot and only raises its count.
    EXPECT_EQ(midi_state_acquire_channel(s.get(), 4), a);
    EXPECT_EQ(s->refs[4], 2);
    // Moves the bend away from its default, so that a slot reused without being reset would show 0
    // instead of 8192 further down.
    midi_state_put_event(s.get(), 0, 0xE4, 0, 0);
    EXPECT_EQ(a->pitch_bend, 0);
    midi_state_release_channel(s.get(), 4);
    // One reference is left, so the slot must survive the first release.
    EXPECT_EQ(s->slots[4], a);
    midi_state_release_channel(s.get(), 4);
    EXPECT_EQ(s->slots[4], nullptr);
    EXPECT_EQ(s->refs[4], 0);
    t_midi_channel* b = midi_state_acquire_channel(s.get(), 4);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pitch_bend, 8192);
    EXPECT_EQ(b->channel, 4);

    // Valid slots run from 0 to 16; anything outside gives null.
    EXPECT_EQ(midi_state_acquire_channel(s.get(), 17), nullptr);
    EXPECT_EQ(midi_state_acquire_channel(s.get(), -1), nullptr);
}

TEST(MidiState, SetChannelMovesTheStateReference)
{
    State s(midi_state_new());
    // Takes a reference to channel 9 and gives back the one to channel 0.
    midi_state_set_channel(s.get(), 9);
    EXPECT_EQ(midi_state_current_channel(s.get()), 9);
    EXPECT_EQ(s->slots[0], nullptr);   // the state held the only reference
    EXPECT_EQ(s->refs[0], 0);
    ASSERT_TRUE(s->slots[9]);
    EXPECT_EQ(s->refs[9], 1);
}

TEST(MidiState, ResetControllersQueuesSixteenAllNotesOffAtTimeZero)
{
    State s(midi_state_new());
    t_midi_channel* ch = s->slots[0];
    midi_state_begin_block(s.get());
    midi_state_put_event(s.get(), 0, 0x90, 60, 100);
    midi_state_put_event(s.get(), 0, 0xB0, 1, 100);
    midi_state_put_event(s.get(), 0, 0xB0, 64, 127);
    midi_state_put_event(s.get(), 0, 0xE0, 1, 2);
    // An event later than time 0 shows that the reset inserts its messages in time order and does
    // not merely append them.
    midi_state_put_event(s.get(), 7, 0x80, 60, 0);
    midi_state_reset_controllers(s.get());

    const std::vector<Ev> events = block_events(s.get());
    // Five events put above plus one all notes off for each of the 16 channels. Indices 0 to 3 are
    // the events at time 0, 4 to 19 the queued messages, and 20 the event at time 7.
    ASSERT_EQ(events.size(), 21u);
    for (int c = 0; c < 16; ++c)   // after the events at time 0, before the later one
        EXPECT_EQ(events[4 + c], (Ev{0, 0xB0 | c, 123, 0})) << c;
    EXPECT_EQ(events[20].time, 7u);
    EXPECT_EQ(ch->all_notes_off, 1);
    EXPECT_EQ(ch->all_notes_off_time, 0u);
    // The controller fields return to their defaults directly; the only messages queued for this
    // are the all notes off ones.
    EXPECT_EQ(ch->modulation, 0);
    EXPECT_EQ(ch->sustain, 0);
    EXPECT_EQ(ch->pitch_bend, 8192);
    // The omni slot is told as well, although omni mode is off here.
    EXPECT_EQ(s->slots[16]->all_notes_off, 1);
}

TEST(MidiState, FullBlockNeverGrowsTheBlockEventList)
{
    State s(midi_state_new());
    const t_timed_event* events = s->block_events.events;
    midi_state_begin_block(s.get());
    // Times run down from 1023 to 0, so each event has to be inserted ahead of all the earlier
    // ones.
    for (uint32_t i = 0; i < 1024; ++i)
        midi_state_put_event(s.get(), 1023 - i, 0xB0, i & 0x7F, 1);
    midi_state_reset_controllers(s.get());
    // 1024 events and the 16 from the reset fill the list exactly to its capacity.
    EXPECT_EQ(s->block_events.count, kMidiBlockEvents);
    // An unchanged address shows that the list was not reallocated.
    EXPECT_EQ(s->block_events.events, events);
    EXPECT_EQ(s->block_events.capacity, kMidiBlockEvents);
    for (uint32_t i = 1; i < s->block_events.count; ++i)
        ASSERT_LE(s->block_events.events[i - 1].time, s->block_events.events[i].time);
}

TEST(MidiState, SlotDropsNotesBeyondItsRoom)
{
    State s(midi_state_new());
    midi_state_begin_block(s.get());
    // Each note's time is its own number, so the time of the last kept note shows which ones were
    // dropped.
    for (int i = 0; i < kMidiChannelNotes + 10; ++i)
        midi_state_put_event(s.get(), i, 0x90, 60, 1);
    EXPECT_EQ(s->slots[0]->note_count, kMidiChannelNotes);
    // The earliest notes stay and the ten that came after the slot was full are lost.
    EXPECT_EQ(s->slots[0]->notes[kMidiChannelNotes - 1].time, uint32_t(kMidiChannelNotes - 1));
}

TEST(EventList, GrowsPastInlineRoomAndKeepsOrder)
{
    // The list's events pointer aims at the room inside the list itself, so the list has to stay
    // at one address after init.
    auto list = std::make_unique<t_event_list>();
    // A request for 16 fits the inline room, so the capacity is that room's size and nothing
    // larger.
    event_list_init(list.get(), 16);
    EXPECT_EQ(list->capacity, kEventListInline);
    EXPECT_EQ(list->events, list->room);
    // One event more than the inline room forces a move to other storage. i / 2 gives each time to
    // two neighbours, and the unique value i tells them apart.
    for (uint32_t i = 0; i < kEventListInline + 1; ++i)
        ASSERT_TRUE(event_list_push(list.get(), i / 2, 0xB0, i & 0x7F, 0, 0, i));
    // Growing doubles the capacity.
    EXPECT_EQ(list->capacity, 2 * kEventListInline);
    EXPECT_NE(list->events, list->room);
    for (uint32_t i = 0; i < list->count; ++i)
        ASSERT_EQ(list->events[i].value, i);   // equal times keep arrival order
    event_list_release(list.get());
    // After release the list is back on its inline room.
    EXPECT_EQ(list->events, list->room);
}

TEST(EventList, DropBeforeShiftsTheRest)
{
    auto list = std::make_unique<t_event_list>();
    event_list_init(list.get(), 0);
    for (uint32_t t : {2u, 5u, 5u, 9u})
        event_list_push(list.get(), t, 0xB0, 1, 2, 3, t);
    // Events before 5 go, and the rest have 5 taken off their times: 2, 5, 5, 9 becomes 0, 0, 4.
    event_list_drop_before(list.get(), 5);
    ASSERT_EQ(list->count, 3u);
    EXPECT_EQ(list->events[0].time, 0u);
    EXPECT_EQ(list->events[2].time, 4u);
    // The other fields move along with their event.
    EXPECT_EQ(list->events[2].extra, 3);
    event_list_drop_before(list.get(), 5);   // last event (time 4) earlier than 5
    EXPECT_EQ(list->count, 0u);
    event_list_drop_before(list.get(), 5);   // empty stays empty
    EXPECT_EQ(list->count, 0u);
}

TEST(MidiState, TakingAndGivingBackAChannelNeitherAllocatesNorFrees)
{
    // MIDI learn and unlearn do this on the audio thread, on channels nobody
    // listened to before.
    State s(midi_state_new());
    // Starts after the state is built, so only the work on channels is counted.
    AllocGuard guard;
    // An ordinary channel, the omni slot, the state's own channel and the highest MIDI channel.
    for (int channel : {5, 16, 0, 15}) {
        t_midi_channel* slot = midi_state_acquire_channel(s.get(), channel);
        ASSERT_NE(slot, nullptr);
        // A status byte has four channel bits, so for slot 16 these events go to channel 0.
        midi_state_put_event(s.get(), 0, uint8_t(0xE0 | (channel & 0x0F)), 0, 0);
        midi_state_put_event(s.get(), 0, uint8_t(0xB0 | (channel & 0x0F)), 7, 99);
        midi_state_release_channel(s.get(), channel);
    }
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.deallocations(), 0);
    EXPECT_EQ(s->slots[5], nullptr);
    EXPECT_NE(s->slots[0], nullptr);  // the state's own reference keeps channel 0

    // A slot taken again starts fresh, as a new one would.
    t_midi_channel* again = midi_state_acquire_channel(s.get(), 5);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->channel, 5);
    // The bend was set to 0 and controller 7 to 99 before the release; both being back at their
    // defaults shows that the slot was reset.
    EXPECT_EQ(again->pitch_bend, 8192);
    EXPECT_EQ(again->values[7], 0);
    EXPECT_EQ(again->changed_count, 0);
}

TEST(MidiState, ProcessingABlockAllocatesNothing)
{
    State s(midi_state_new());
    midi_state_acquire_channel(s.get(), 1);
    s->omni = 1;
    for (int block = 0; block < 3; ++block) {
        // A new guard for each block, so a failure names the block that allocated.
        AllocGuard guard;
        midi_state_begin_block(s.get());
        for (uint32_t i = 0; i < 1024; ++i) {
            // A third of the events go to channel 0 and the rest to channel 1, so both slots are
            // written, and the omni slot with them.
            const uint8_t ch = i % 3 == 0 ? 0 : 1;
            switch (i % 5) {
            // These arrive with falling times and the other cases with rising ones, so events are
            // inserted in the middle as well as at the end. Odd i gives velocity 0, which is
            // treated as a note off.
            case 0: midi_state_put_event(s.get(), 1023 - i, 0x90 | ch, i & 0x7F, i % 2 ? 0 : 100); break;
            case 1: midi_state_put_event(s.get(), i, 0x80 | ch, i & 0x7F, 64); break;
            case 2: midi_state_put_event(s.get(), i / 2, 0xB0 | ch, i & 0x7F, i & 0x7F); break;
            case 3: midi_state_put_event(s.get(), i, 0xE0 | ch, 1, 2); break;
            default: midi_state_put_event(s.get(), i, 0xD0 | ch, 9, 0); break;
            }
        }
        // Its 16 messages bring the 1024 events up to the list's full capacity, the largest block
        // that must not allocate.
        midi_state_reset_controllers(s.get());
        int c, ctl, v, changed = 0;
        while (midi_state_next_changed_controller(s.get(), &c, &ctl, &v))
            ++changed;
        // Shows that the walk had entries to visit while being measured.
        EXPECT_GT(changed, 0);
        EXPECT_EQ(guard.allocations(), 0) << block;
        EXPECT_EQ(guard.deallocations(), 0) << block;
    }
    // The guard does see the list grow when a block overflows it.
    AllocGuard guard;
    // The last block was not cleared, so the list is still full and one more event makes it grow.
    midi_state_put_event(s.get(), 0, 0xB0, 1, 1);
    EXPECT_EQ(guard.allocations(), 1);
}

TEST(MidiState, UntouchedSparesAreFreshWhenTaken)
{
    // Heap blocks of a record's size, written over and freed, so that the
    // untouched spares are likely to land on dirty memory.
    {
        std::vector<std::unique_ptr<unsigned char[]>> dirt;
        for (int k = 0; k < kMidiSlots; ++k) {
            dirt.emplace_back(new unsigned char[sizeof(t_midi_channel)]);
            std::memset(dirt.back().get(), 0xAB, sizeof(t_midi_channel));
        }
    }
    State s(midi_state_new(false));
    ASSERT_TRUE(s);
    // Slots 0 and 16 are in use from the start, so they must be ready without an acquire.
    EXPECT_EQ(s->slots[0]->pitch_bend, 8192);
    EXPECT_EQ(s->slots[kMidiOmniSlot]->channel, kMidiOmniSlot);
    // Taken as on the audio thread: from the spares, not the heap.
    std::array<const t_midi_channel*, kMidiSlots> taken{};
    {
        AllocGuard guard;
        // Channels 1 to 15, since 0 and 16 already have slots. The pointers are kept so that the
        // checks can run after the guard has ended.
        for (int channel = 1; channel < kMidiOmniSlot; ++channel)
            taken[channel] = midi_state_acquire_channel(s.get(), channel);
        EXPECT_EQ(guard.allocations(), 0);
    }
    for (int channel = 1; channel < kMidiOmniSlot; ++channel) {
        SCOPED_TRACE(channel);
        const t_midi_channel* slot = taken[channel];
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->channel, channel);
        EXPECT_EQ(slot->pitch_bend, 8192);
        EXPECT_EQ(slot->note_count, 0);
        EXPECT_EQ(slot->has_events, 0);
        EXPECT_EQ(slot->changed_count, 0);
        EXPECT_EQ(slot->sustain + slot->modulation + slot->pressure + slot->breath, 0);
        EXPECT_EQ(slot->all_notes_off + slot->all_sound_off, 0);
        // Every entry must be 0; leftover 0xAB bytes would lower the count.
        EXPECT_EQ(std::count(slot->values, slot->values + kMidiControllers, 0), kMidiControllers);
        EXPECT_EQ(std::count(slot->changed, slot->changed + kMidiControllers, 0), kMidiControllers);
        // Its writes reach the state's touched word, as a made slot's do.
        midi_state_put_event(s.get(), 0, uint8_t(0xB0 | channel), 7, 99);
        EXPECT_EQ(slot->values[7], 99);
        // The touched word has one bit per slot, bit 3 for channel 3.
        EXPECT_NE(s->touched & (1u << channel), 0u);
    }
}
