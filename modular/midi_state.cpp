// MIDI channel state and the time-sorted event list.
#include "modular/midi_state.h"

#include <bit>
#include <cstring>
#include <new>

// Keeps MIDI events in time order and turns them into per-channel state for one audio block at a
// time. midi_state_begin_block empties the block's list and resets the channel slots touched since
// the last block; each event put after that goes into the list, into its channel's slot and, in
// omni mode, into the omni slot. Slots are reference counted and mark their own bit in the state's
// touched word, which lets resets and the walk over changed controllers skip idle channels. A list
// starts in its inline room and uses the heap for larger capacities, staying inline when that
// allocation fails.
void event_list_init(t_event_list* list, uint32_t capacity)
{
    list->reserved[0] = list->reserved[1] = list->reserved[2] = 0;
    list->count = 0;
    list->events = list->room;
    list->capacity = kEventListInline;
    if (capacity > kEventListInline) {
        auto* events = new (std::nothrow) t_timed_event[capacity]();
        if (events) {
            list->events = events;
            list->capacity = capacity;
        }
    }
}

// Doubles the capacity of a full list; false when the larger array cannot be had.
static bool event_list_grow(t_event_list* list)
{
    // Above half the 32-bit range, doubling would wrap to a small capacity and the copy would
    // overrun the new array.
    if (list->capacity > UINT32_MAX / 2)
        return false;
    const uint32_t capacity = list->capacity * 2;
    auto* events = new (std::nothrow) t_timed_event[capacity]();
    // Failure leaves the old array, count and capacity as they were, so the list stays usable and
    // only the new event is lost.
    if (!events)
        return false;
    memcpy(events, list->events, list->count * sizeof(t_timed_event));
    // The inline room is part of the list record itself and must not be deleted; only a heap array
    // is.
    if (list->events != list->room)
        delete[] list->events;
    list->events = events;
    list->capacity = capacity;
    return true;
}

bool event_list_push(t_event_list* list, uint32_t time, uint8_t status, uint8_t data1, uint8_t data2,
                     uint8_t extra, uint32_t value)
{
    if (list->count >= list->capacity && !event_list_grow(list))
        return false;
    // A note-on with velocity 0 means note-off in MIDI, so the list stores it as one with velocity
    // 64: 0x93, 60, 0 becomes 0x83, 60, 64. Readers of the list need to test for one form only.
    if ((status & 0xF0) == 0x90 && data2 == 0) {
        status = static_cast<uint8_t>(0x80 | (status & 0x0F));
        data2 = 64;
    }
    uint32_t at = list->count;
    // Searches from the end, since events mostly arrive in order. The strict comparison keeps
    // equal times in arrival order: pushing time 5 into 5, 9 stops at index 1, giving 5, 5, 9.
    while (at > 0 && list->events[at - 1].time > time)
        --at;
    t_timed_event* e = list->events;
    memmove(e + at + 1, e + at, (list->count - at) * sizeof(t_timed_event));
    e[at] = t_timed_event{time, status, data1, data2, extra, value};
    list->count++;
    return true;
}

bool event_list_push_copy(t_event_list* list, const t_timed_event& event)
{
    return event_list_push(list, event.time, event.status, event.data1, event.data2, event.extra, event.value);
}

// Keeps the array and its capacity, so refilling up to that size allocates nothing.
void event_list_clear(t_event_list* list)
{
    list->count = 0;
}

// Drops the events earlier than n and makes the remaining times relative to n. With n = 64, the
// times 10, 64, 100 become 0, 36.
void event_list_drop_before(t_event_list* list, uint32_t n)
{
    if (list->count == 0)
        return;
    if (list->events[list->count - 1].time < n) {
        list->count = 0;
        return;
    }
    uint32_t first = 0;
    // Needs no bounds check: the test above has shown that the last event's time is at least n, so
    // the scan stops there at the latest.
    while (list->events[first].time < n)
        ++first;
    const uint32_t kept = list->count - first;
    memmove(list->events, list->events + first, kept * sizeof(t_timed_event));
    for (uint32_t i = 0; i < kept; ++i)
        list->events[i].time -= n;
    list->count = kept;
}

// Leaves a valid empty list on its inline room, so it can be filled or released again.
void event_list_release(t_event_list* list)
{
    if (list->events != list->room)
        delete[] list->events;
    list->events = list->room;
    list->capacity = kEventListInline;
    list->count = 0;
}

t_midi_channel* midi_channel_new(int channel)
{
    auto* slot = new (std::nothrow) t_midi_channel{};
    if (!slot)
        return nullptr;
    slot->channel = channel;
    slot->pitch_bend = 8192;
    return slot;
}

void midi_channel_free(t_midi_channel* slot)
{
    delete slot;
}

static void mark_touched(t_midi_channel* slot)
{
    if (slot->touched)
        *slot->touched |= slot->touched_bit;
}

// The flag lets a controller enter the list once per block however often it moves. The list holds
// numbers only; the value is read from values later, so the block's last one counts.
static void mark_changed(t_midi_channel* slot, int controller)
{
    if (!slot->changed[controller]) {
        slot->changed[controller] = 1;
        slot->changed_list[slot->changed_count++] = controller;
    }
}

// Keeps the note list in time order; equal times stay in arrival order.
static void insert_note(t_midi_channel* slot, uint32_t time, int note, int velocity)
{
    if (slot->note_count >= kMidiChannelNotes)
        return;   // more notes than a block can hold: drop
    int at = slot->note_count;
    while (at > 0 && slot->notes[at - 1].time > time)
        --at;
    memmove(slot->notes + at + 1, slot->notes + at, (slot->note_count - at) * sizeof(t_note_event));
    slot->notes[at] = t_note_event{time, note, velocity};
    slot->note_count++;
}

// Folds one event into the slot. Note-ons and note-offs share the note list, a note-off being
// velocity 0; since the list's rewriting of zero-velocity note-ons works on its own copy, those
// arrive here unchanged and end up the same.
void midi_channel_apply(t_midi_channel* slot, const t_timed_event& event)
{
    const int s = event.status;
    // Seven bits keep a controller number within 0..127, clear of entries 128 and 129, which hold
    // pressure and pitch bend.
    const int d1 = event.data1 & 0x7F;
    const int d2 = event.data2 & 0x7F;
    mark_touched(slot);
    slot->has_events = 1;
    switch (s & 0xF0) {
    case 0xB0:
        slot->values[d1] = d2;
        mark_changed(slot, d1);
        switch (d1) {
        case 1: slot->modulation = d2; break;
        case 2: slot->breath = d2; break;
        // Bit 6 is the pedal threshold: 63 gives 0, 64 gives 1.
        case 64: slot->sustain = (event.data2 >> 6) & 1; break;
        case 120:
            slot->all_sound_off = 1;
            slot->all_sound_off_time = event.time;
            break;
        case 123:
            slot->all_notes_off = 1;
            slot->all_notes_off_time = event.time;
            break;
        default: break;
        }
        return;
    case 0x90:
        insert_note(slot, event.time, d1, d2);
        return;
    case 0xD0:
        slot->pressure = d1;
        slot->values[128] = d1;
        mark_changed(slot, 128);
        return;
    case 0xE0:
        // The full 14-bit bend, centred at 64 * 128 + 0 = 8192. Entry 129 gets the upper seven
        // bits only, so that it has the 0..127 range of a controller.
        slot->pitch_bend = d2 * 128 + d1;
        slot->values[129] = d2;
        mark_changed(slot, 129);
        return;
    default:
        if (s < 0x90)
            insert_note(slot, event.time, d1, 0);
        return;   // polyphonic pressure, program change and others: ignored
    }
}

// A slot the block left alone is already clean.
static bool channel_clean(const t_midi_channel* slot)
{
    return (slot->note_count | slot->has_events | slot->all_sound_off | slot->all_notes_off | slot->changed_count) == 0 &&
           (slot->all_sound_off_time | slot->all_notes_off_time) == 0;
}

void midi_channel_begin_block(t_midi_channel* slot)
{
    // Read, not written, when clean: an idle channel costs no stores.
    if (channel_clean(slot))
        return;
    slot->note_count = 0;
    slot->has_events = 0;
    slot->all_sound_off = 0;
    slot->all_sound_off_time = 0;
    slot->all_notes_off = 0;
    slot->all_notes_off_time = 0;
    // Clears just the flags that were set, so this must run before changed_count is zeroed.
    // Controller values, pedal and bend carry over to the next block.
    for (int i = 0; i < slot->changed_count; ++i)
        slot->changed[slot->changed_list[i]] = 0;
    slot->changed_count = 0;
}

// Time 0 places the note-off at the block's start. The touched mark is needed for the next block
// to clear that flag again. The values array and the changed list are left alone.
void midi_channel_reset(t_midi_channel* slot)
{
    mark_touched(slot);
    slot->all_notes_off = 1;
    slot->all_notes_off_time = 0;
    slot->modulation = 0;
    slot->pressure = 0;
    slot->breath = 0;
    slot->sustain = 0;
    slot->pitch_bend = 8192;
}

// The slot's writes mark its bit in the state's touched word.
static void own_slot(t_midi_state* state, t_midi_channel* slot)
{
    // The slot keeps a pointer into the state, so the state must stay at its address while it owns
    // slots. Channel 3, for example, gets bit 8.
    if (!slot)
        return;
    slot->touched = &state->touched;
    slot->touched_bit = 1u << slot->channel;
}

t_midi_state* midi_state_new(bool touch_spares)
{
    auto* state = new (std::nothrow) t_midi_state{};
    if (!state)
        return nullptr;
    event_list_init(&state->block_events, kMidiBlockEvents);
    // Left untouched, a record (14 KB) is default-initialised, not zeroed:
    // its pages are not faulted in until it is taken.
    for (int channel = 0; channel < kMidiSlots; ++channel)
        state->spare[channel] = touch_spares ? midi_channel_new(channel) : new (std::nothrow) t_midi_channel;
    // The state's own references: channel 0 is the initial current channel, whose reference
    // midi_state_set_channel later gives back.
    midi_state_acquire_channel(state, 0);
    midi_state_acquire_channel(state, kMidiOmniSlot);
    return state;
}

void midi_state_free(t_midi_state* state)
{
    if (!state)
        return;
    for (int channel = 0; channel < kMidiSlots; ++channel) {
        midi_channel_free(state->slots[channel]);
        midi_channel_free(state->spare[channel]);
        state->slots[channel] = state->spare[channel] = nullptr;
    }
    event_list_release(&state->block_events);
    delete state;
}

static bool valid_slot(int channel)
{
    return channel >= 0 && channel < kMidiSlots;
}

// Takes the first reference's record from the spare when there is one, so no allocation is needed
// then; further calls only count up.
t_midi_channel* midi_state_acquire_channel(t_midi_state* state, int channel)
{
    if (!state || !valid_slot(channel))
        return nullptr;
    if (!state->slots[channel]) {
        if (t_midi_channel* slot = state->spare[channel]) {
            state->spare[channel] = nullptr;
            *slot = t_midi_channel{};
            slot->channel = channel;
            slot->pitch_bend = 8192;
            state->slots[channel] = slot;
        } else {
            state->slots[channel] = midi_channel_new(channel);
        }
        // Must follow the clearing of a spare, which also wipes its touched pointer and bit.
        own_slot(state, state->slots[channel]);
    }
    state->refs[channel]++;
    return state->slots[channel];
}

void midi_state_release_channel(t_midi_state* state, int channel)
{
    if (!state || !valid_slot(channel))
        return;
    // The last reference retires the record to the spare place, ready for the next acquire,
    // instead of freeing it.
    if (state->refs[channel] == 1) {
        if (!state->spare[channel])
            state->spare[channel] = state->slots[channel];
        else
            midi_channel_free(state->slots[channel]);
        state->slots[channel] = nullptr;
    }
    state->refs[channel]--;
}

void midi_state_set_channel(t_midi_state* state, int channel)
{
    if (!state || channel < 0 || channel > 15)
        return;
    // Released before acquiring: choosing the current channel again, when this is its only
    // reference, passes the record through the spare and returns it reset.
    midi_state_release_channel(state, state->current_channel);
    state->current_channel = channel;
    midi_state_acquire_channel(state, channel);
}

int midi_state_current_channel(const t_midi_state* state)
{
    return state->current_channel;
}

bool midi_state_is_omni(const t_midi_state* state)
{
    return state->omni != 0;
}

void midi_state_begin_block(t_midi_state* state)
{
    state->block_events.count = 0;
    // Only a touched slot can be other than clean.
    uint32_t touched = state->touched;
    // Taken and zeroed before the walk, so marks made from here on belong to the new block.
    state->touched = 0;
    while (touched != 0) {
        const int channel = std::countr_zero(touched);
        touched &= touched - 1;
        // A slot may have been released after it was touched, leaving its bit set with no record.
        if (t_midi_channel* slot = state->slots[channel])
            midi_channel_begin_block(slot);
    }
    state->iter_channel = 0;
    state->iter_position = 0;
}

void midi_state_put_event(t_midi_state* state, const t_timed_event& event)
{
    event_list_push_copy(&state->block_events, event);
    if (t_midi_channel* slot = state->slots[event.status & 0x0F])
        midi_channel_apply(slot, event);
    if (state->omni && state->slots[kMidiOmniSlot])
        midi_channel_apply(state->slots[kMidiOmniSlot], event);
}

void midi_state_put_event(t_midi_state* state, uint32_t time, uint8_t status, uint8_t data1, uint8_t data2)
{
    midi_state_put_event(state, t_timed_event{time, status, data1, data2, 0, 0});
}

void midi_state_reset_controllers(t_midi_state* state)
{
    for (t_midi_channel* slot : state->slots)
        if (slot)
            midi_channel_reset(slot);
    // The slots have their flags already; these sixteen all-notes-off events tell readers of the
    // block list the same, at time 0 ahead of later events.
    for (int channel = 0; channel < 16; ++channel)
        event_list_push(&state->block_events, 0, static_cast<uint8_t>(0xB0 | channel), 123, 0, 0, 0);
}

// Resumes at the saved channel and position, giving one changed controller per call. With
// iter_channel 2 and touched bits 0, 2 and 4, the mask leaves channels 2 and 4.
bool midi_state_next_changed_controller(t_midi_state* state, int* channel, int* controller, int* value)
{
    // An untouched slot has no changed controllers.
    for (uint32_t pending = state->touched & (~0u << state->iter_channel); pending != 0; pending &= pending - 1) {
        const int c = std::countr_zero(pending);
        const t_midi_channel* slot = state->slots[c];
        // The saved position applies to the resumed channel only; later channels start at their
        // first entry.
        const int position = c == state->iter_channel ? state->iter_position : 0;
        if (slot && position < slot->changed_count) {
            const int number = slot->changed_list[position];
            *channel = c;
            *controller = number;
            *value = slot->values[number];
            state->iter_channel = c;
            state->iter_position = position + 1;
            return true;
        }
    }
    // Rewinds at the end, so the call after a false result starts the walk again.
    state->iter_channel = 0;
    state->iter_position = 0;
    return false;
}
