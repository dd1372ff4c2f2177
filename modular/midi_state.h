// MIDI channel state: the per-block picture of the MIDI input that modules
// read while they render. For every channel someone listens to, a slot holds
// the block's note events in time order, the current controller values, pitch
// bend and pressure, and the controllers that changed in this block. The
// time-sorted event list also carries timed events on wires.
#pragma once
#include <cstdint>

// One timed event, 12 bytes.
struct t_timed_event {
    uint32_t time;      // sample offset within the block
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t extra;
    uint32_t value;
};
static_assert(sizeof(t_timed_event) == 12);

constexpr uint32_t kEventListInline = 1024;

// Events sorted by time; equal times keep their arrival order. Capacities up to
// 1024 live in the inline room, larger ones in a separate cleared array.
struct t_event_list {
    t_timed_event* events;       // the inline room or the separate array
    uintptr_t reserved[3];
    uint32_t capacity;
    uint32_t count;
    t_timed_event room[kEventListInline];
};

// Any thread that owns the list (the engine's owner while it is built).
// Sets up a fresh list; a capacity above 1024 gets its own cleared array
// (when that allocation fails the list keeps the inline 1024). A list that
// already has a separate array must be released first.
void event_list_init(t_event_list* list, uint32_t capacity);
// Audio thread. Inserts after every event with the same or an earlier time.
// A note on of status 0x9n with data2 0 is stored as note off 0x8n with data2
// 64. A full list doubles its capacity (allocates); when that fails the event
// is dropped and false returned.
bool event_list_push(t_event_list* list, uint32_t time, uint8_t status, uint8_t data1, uint8_t data2,
                     uint8_t extra, uint32_t value);
bool event_list_push_copy(t_event_list* list, const t_timed_event& event);
// Audio thread. Count 0.
void event_list_clear(t_event_list* list);
// Audio thread. Removes the events earlier than n and moves the rest n samples
// earlier (the list empties when its last event is earlier than n).
void event_list_drop_before(t_event_list* list, uint32_t n);
// Frees the separate array (never the inline room); the list is left with its
// inline room and empty.
void event_list_release(t_event_list* list);

constexpr int kMidiChannelNotes = 1024;    // note events per slot and block
constexpr int kMidiControllers = 130;      // 0..127, 128 pressure, 129 bend high byte
constexpr int kMidiSlots = 17;             // channels 0..15 and the shared omni slot 16
constexpr int kMidiOmniSlot = 16;
// Block events: the MIDI input queue holds 1024 events, and a controller reset
// adds one event per channel, so a block never grows the list.
constexpr uint32_t kMidiBlockEvents = 1024 + 16;

struct t_note_event {
    uint32_t time;
    int note;          // 0..127
    int velocity;      // 0 = note off
};

struct t_midi_channel {
    int channel;                       // 0..16
    int has_events;                    // set by every event that reaches the slot in the block
    int reserved;
    int note_count;
    // The owning state's word of slots that a block may have written, and
    // this slot's bit in it: every write to the block fields below sets the
    // bit, so the block start visits only those slots instead of reading
    // every slot's record (cold by then: the render has moved on through
    // much more memory). Null for a record outside a state.
    uint32_t* touched;
    uint32_t touched_bit;
    t_note_event notes[kMidiChannelNotes];   // sorted by time; further notes in a block are dropped
    int all_sound_off;                 // controller 120 seen in this block
    uint32_t all_sound_off_time;
    int all_notes_off;                 // controller 123 seen in this block (or a controller reset)
    uint32_t all_notes_off_time;
    int pitch_bend;                    // 0..16383, centre 8192
    int modulation;                    // controller 1
    int pressure;                      // channel pressure
    int breath;                        // controller 2
    int sustain;                       // 1 while controller 64 >= 64
    int values[kMidiControllers];
    int changed[kMidiControllers];     // flags for the changed list
    int changed_list[kMidiControllers];  // controller numbers in order of first change
    int changed_count;
};

struct t_midi_state {
    uintptr_t reserved;
    int iter_channel;                  // changed-controller walk: slot 0..16
    int iter_position;                 // and position in its changed list
    int current_channel;               // 0..15
    int omni;                          // while set, every channel's events also feed slot 16
    uint32_t touched;                  // bit n: slot n may hold block data (see t_midi_channel::touched)
    // The channel records ("slots"; not module slots): 0..15 the MIDI
    // channels, 16 the shared omni one. Null while nobody listens.
    t_midi_channel* slots[kMidiSlots];
    int refs[kMidiSlots];
    // A record for every slot, made with the state: MIDI learn and unlearn
    // take and give back channel references on the audio thread, so a slot
    // comes from here and returns here instead of the heap.
    t_midi_channel* spare[kMidiSlots];
    t_event_list block_events;         // every channel event of the block, in time order
};

// UI thread (while the engine does not render). A new slot with pitch bend
// 8192 and everything else 0; null when it cannot be allocated.
t_midi_channel* midi_channel_new(int channel);
void midi_channel_free(t_midi_channel* slot);
// Audio thread. Applies one event to the slot.
void midi_channel_apply(t_midi_channel* slot, const t_timed_event& event);
// Audio thread. Empties the note list and the block's flags and changed list.
void midi_channel_begin_block(t_midi_channel* slot);
// Audio thread. All notes off at time 0; modulation, pressure, breath and
// sustain 0; pitch bend 8192.
void midi_channel_reset(t_midi_channel* slot);

// UI thread. Slots 0 and 16 exist with one reference each; null on failure.
// The spare records are written through when made (the default), so that a
// slot the audio thread takes later (MIDI learn) costs it no page fault. An
// offline render, with no audio thread to spare, leaves them untouched: a
// spare record is cleared when it is taken, and most are never taken.
t_midi_state* midi_state_new(bool touch_spares = true);
void midi_state_free(t_midi_state* state);
// Any thread that owns the state (the UI thread while the engine does not
// render, or the audio thread during a block). Channel 0..16; other channels
// are ignored (null). The slot appears on first use, fresh (pitch bend 8192,
// everything else 0); the reference counts even when the slot cannot be had.
// Neither call allocates nor frees once the state has its spare records.
t_midi_channel* midi_state_acquire_channel(t_midi_state* state, int channel);
// The slot disappears at its last reference; the count drops in any case.
void midi_state_release_channel(t_midi_state* state, int channel);
// Moves the state's reference from the current channel to channel (0..15).
void midi_state_set_channel(t_midi_state* state, int channel);
int midi_state_current_channel(const t_midi_state* state);
bool midi_state_is_omni(const t_midi_state* state);

// Audio thread. Empties the block events, begins the block of every slot and
// restarts the changed-controller walk.
void midi_state_begin_block(t_midi_state* state);
// Audio thread. Appends the event to the block events and applies it to the
// slot of its channel and, in omni mode, to slot 16.
void midi_state_put_event(t_midi_state* state, const t_timed_event& event);
void midi_state_put_event(t_midi_state* state, uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
// Audio thread. Resets every slot and appends a control change 123 (value 0)
// at time 0 for each of channels 0 to 15 to the block events.
void midi_state_reset_controllers(t_midi_state* state);
// Audio thread. The next changed controller of the block over slots 0..16:
// channel (0..16), controller (0..129) and its current value. At the end the
// walk restarts and false is returned.
bool midi_state_next_changed_controller(t_midi_state* state, int* channel, int* controller, int* value);
