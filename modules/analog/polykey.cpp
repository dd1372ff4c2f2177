// "polykey" and "polyvkey": polyphonic MIDI keyboards.
#include "modules/analog/polykey.h"

#include "framework/kyt_report.h"
#include "modular/audio_rand.h"
#include "modular/midi_state.h"
#include "modules/analog/keyboard.h"
#include "modules/module_support.h"

#include <new>
#include <span>

namespace {

// Kept apart from -1, which marks an event no voice took. Both are negative, so append marks no
// voice for either.
constexpr int kAllVoices = -2;   // t_key_event::voice of an all-notes-off

t_polykey* as_polykey(t_module* m) { return static_cast<t_polykey*>(m); }

// The module has no inputs, so outputs start at buffer 0 and each voice owns per_voice
// neighbouring buffers. With three outputs per voice, voice 2 has its gate in buffer 6, pitch in 7
// and velocity in 8.
float* gate_out(t_module* m, const t_polykey* k, int v) { return m->buffers[v * k->per_voice].samples; }
float* pitch_out(t_module* m, const t_polykey* k, int v) { return m->buffers[v * k->per_voice + 1].samples; }
float* velocity_out(t_module* m, const t_polykey* k, int v)
{
    // Null when voices have only gate and pitch; the renderers test for it before writing.
    return k->per_voice > 2 ? m->buffers[v * k->per_voice + 2].samples : nullptr;
}

// Adds one event to the block's list and marks the voice it concerns, which sends that voice
// through render_marked. The caller must have set block and n_events for this block first.
void append(t_polykey* k, uint32_t time, int note, int velocity, int voice)
{
    // The unsigned difference also catches times before the clock, because it wraps to a huge
    // number. With clock 1000 and block 64, time 990 gives 4294967286, so the event is moved to
    // 1000.
    if (time - k->in.clock >= static_cast<uint32_t>(k->block))
        time = k->in.clock;   // an all-notes-off from before the block acts at its start
    // There is no bounds check here: capture limits the notes to kPolykeyBlockEvents, and the two
    // extra places take the releases.
    k->events[k->n_events++] = {time, note, velocity, voice};
    if (voice >= 0)
        k->voice[voice].marked = 1;
}

// Every voice loses its gate at `time` (an event of every voice) and no
// voice is held any more; the voices keep their notes.
void release_all(t_polykey* k, uint32_t time)
{
    // append marks nothing for kAllVoices, so every voice is marked here; an unmarked voice would
    // never look at the event.
    for (int v = 0; v < k->voices; ++v)
        k->voice[v].marked = 1;
    k->allocator->ReleaseAll();
    // Velocity 0 makes apply stop after clearing the gate, which is how pitch and velocity survive
    // the release.
    append(k, time, 0, 0, kAllVoices);
}

// Takes the slot's events of the block [clock, clock + n) through the
// allocator; an all-notes-off due in the block joins them at its time.
void capture(t_polykey* k, const t_midi_channel& slot, int n)
{
    const uint32_t start = k->in.clock;
    int taken = 0;
    // event_index lives on between blocks, so reading resumes at the first event not yet consumed.
    while (k->in.event_index < slot.note_count) {
        const t_note_event& e = slot.notes[k->in.event_index];
        if (e.time - start >= static_cast<uint32_t>(n))
            break;   // before the block or past it: waits for a later block
        // Asked before the note is taken, so a release that is due enters the list ahead of that
        // note and does not cut it off.
        if (key_input_notes_off_due(&k->in, slot, e.time))
            release_all(k, slot.all_notes_off_time);
        ++k->in.event_index;
        // Events beyond the limit are consumed without reaching the allocator or the list, which
        // keeps events[] within its size.
        if (taken == kPolykeyBlockEvents)
            continue;
        ++taken;
        // A note with velocity 0 counts as a key release. The result is the voice concerned; a
        // negative one leaves the event in the list without effect on any voice.
        const int voice = e.velocity == 0 ? k->allocator->NoteOff(e.note) : k->allocator->NoteOn(e.note);
        append(k, e.time, e.note, e.velocity, voice);
    }
    // Covers the stretch from the last note to the block's last sample, and blocks without notes.
    if (key_input_notes_off_due(&k->in, slot, start + static_cast<uint32_t>(n - 1)))
        release_all(k, slot.all_notes_off_time);
}

// Carries out one event on one voice. The gate falls first in every case; only a positive velocity
// goes on to set a new pitch and velocity and raise the gate again.
void apply(t_polykey* k, t_key_voice& kv, const t_key_event& e)
{
    kv.gate = 0.0f;
    if (e.velocity <= 0)
        return;
    const float r = static_cast<float>(audio_rand()) * 4.656612873e-10f;   // r * 2^-31
    // Note 60 is 0 V. With stretch 1 and error 0, note 72 gives 12 semitones, or 1 V; with stretch
    // 1.1 it gives 1.1 V. The random part is drawn once per note, so the pitch stays still while
    // the note lasts.
    kv.pitch = k->error * r + k->stretch * kSemitoneVolts * static_cast<float>(e.note - 60);
    kv.velocity = key_velocity(e.velocity, k->curve);
    kv.gate = 1.0f;
    // Holds the output gate at 0 for a while even if the voice was already sounding, so that the
    // modules behind it see a new rising edge.
    kv.gap = kKeyGateGap;
}

// A voice with events: sample by sample, taking the events in order.
void render_marked(t_module* m, t_polykey* k, int v, int n)
{
    t_key_voice& kv = k->voice[v];
    float* gate = gate_out(m, k, v);
    float* pitch = pitch_out(m, k, v);
    float* velocity = velocity_out(m, k, v);
    int next = 0;
    for (int i = 0; i < n; ++i) {
        // Each voice walks the whole list, which must be in time order, and takes events up to and
        // including sample i before writing it. With clock 1000, an event at 1010 already shapes
        // sample 10.
        while (next < k->n_events && k->events[next].time - k->in.clock <= static_cast<uint32_t>(i)) {
            const t_key_event& e = k->events[next++];
            if (e.voice == v || e.voice == kAllVoices)
                apply(k, kv, e);
        }
        // The gap is counted in samples and kept in the voice, so one that begins near the end of
        // a block runs on into the next.
        if (kv.gap > 0) {
            gate[i] = 0.0f;
            --kv.gap;
        } else {
            gate[i] = kv.gate;
        }
        pitch[i] = kv.pitch;
        if (velocity)
            velocity[i] = kv.velocity;
    }
    // These buffers may hold several notes or a gap, so the next block must write them afresh from
    // sample 0.
    kv.steady = 0;
    kv.steady_count = 0;
}

// A voice without events: only what its buffers do not hold yet.
void render_unmarked(t_module* m, t_polykey* k, int v, int n)
{
    t_key_voice& kv = k->voice[v];
    // After a steady block of 64 samples, another block of 64 needs no writing, while one of 128
    // fills only samples 64 to 127.
    const int start = kv.steady ? kv.steady_count : 0;
    if (start >= n)
        return;
    float* gate = gate_out(m, k, v);
    float* pitch = pitch_out(m, k, v);
    float* velocity = velocity_out(m, k, v);
    // Decided before the loop, because the loop counts the gap down. A gap that ends inside this
    // block would otherwise look steady although the buffer begins with zeros.
    if (kv.gap == 0) {
        kv.steady = 1;
        kv.steady_count = n;
    } else {
        kv.steady = 0;
        kv.steady_count = 0;
    }
    for (int i = start; i < n; ++i) {
        if (kv.gap > 0) {
            gate[i] = 0.0f;
            --kv.gap;
        } else {
            gate[i] = kv.gate;
        }
        pitch[i] = kv.pitch;
        if (velocity)
            velocity[i] = kv.velocity;
    }
}

// The wheel offset, one glide per block towards the wheel's position, added
// to every voice's pitch; skipped while the wheel rests and the offset is 0.
void add_bend(t_module* m, t_polykey* k, const t_midi_channel& slot, int n)
{
    // 8192 is the wheel's centre. Leaving early also keeps the steady flags, so resting voices
    // need not be written again.
    if (slot.pitch_bend == 8192 && k->bend.current > -1e-10f && k->bend.current < 1e-10f && k->bend.target == 0.0f)
        return;
    // The position becomes volts around the centre: with a range of 2 V, position 12288 gives 4096
    // / 8192 * 2 = 1 V and position 0 gives -2 V. A negative range turns the wheel's direction
    // round.
    ramp_start(&k->bend, static_cast<float>(slot.pitch_bend - 8192) / 8192.0f * k->bend_range);
    for (int i = 0; i < n; ++i) {
        // All voices get the same offset at a given sample, so the ramp advances once per sample
        // and not once per voice.
        for (int v = 0; v < k->voices; ++v)
            pitch_out(m, k, v)[i] += k->bend.current;
        ramp_advance(&k->bend);
    }
    // The pitch buffers now contain the offset. Were they still taken as steady, the next block
    // would add its offset on top of this one.
    for (int v = 0; v < k->voices; ++v)
        k->voice[v].steady = 0;
}

// Renders a block in a fixed order: clear the marks, collect events, render each voice, add the
// bend, then move the clock. Event times are measured against the clock, so it must not move
// before rendering is done.
void polykey_process(t_module* m, int n)
{
    t_polykey* k = as_polykey(m);
    const t_midi_channel* slot = key_input_slot(k->in);
    // Without a channel to read, all outputs are silent. The zeros replace the held values, hence
    // the cleared steady flags, and the clock still runs so that later events keep their place in
    // time.
    if (!slot) {
        for (int o = 0; o < k->voices * k->per_voice; ++o)
            for (int i = 0; i < n; ++i)
                m->buffers[o].samples[i] = 0.0f;
        for (int v = 0; v < k->voices; ++v)
            k->voice[v].steady = 0;
        k->in.clock += static_cast<uint32_t>(n);
        return;
    }
    for (int v = 0; v < k->voices; ++v)
        k->voice[v].marked = 0;
    k->n_events = 0;
    // append compares event times with this length, so it is set before the reset or capture can
    // add anything.
    k->block = n;
    // A reset becomes a release at the block's first sample, ahead of the block's notes. While
    // there is no channel slot the request stays pending.
    if (k->reset_request) {
        release_all(k, k->in.clock);
        k->reset_request = 0;
    }
    capture(k, *slot, n);
    for (int v = 0; v < k->voices; ++v) {
        if (k->voice[v].marked)
            render_marked(m, k, v, n);
        else
            render_unmarked(m, k, v, n);
    }
    add_bend(m, k, *slot, n);
    k->in.clock += static_cast<uint32_t>(n);
}

// Stretch, error and curve are used only when apply starts a note, so a changed knob leaves
// sounding notes as they are.
void apply_stretch(t_module* m, const t_position& p) { as_polykey(m)->stretch = key_stretch_from_position(p.value); }
void apply_error(t_module* m, const t_position& p) { as_polykey(m)->error = key_error_from_position(p.value); }
void apply_curve(t_module* m, const t_position& p) { as_polykey(m)->curve = key_curve_from_position(p.value); }
int report_stretch(t_module* m) { return key_stretch_position(as_polykey(m)->stretch); }
int report_error(t_module* m) { return key_error_position(as_polykey(m)->error); }
int report_curve(t_module* m) { return key_curve_position(as_polykey(m)->curve); }

// Only leaves a request; polykey_process does the release, since it owns the event list and the
// allocator's use.
void polykey_reset(t_module* m) { as_polykey(m)->reset_request = 1; }

int polykey_attach(t_module* m, int kind, void* value, intptr_t a, intptr_t)
{
    return key_input_attach(&as_polykey(m)->in, kind, value, a);
}

int polykey_wants(t_module* m, int kind) { return key_input_wants(as_polykey(m)->in, kind); }

int polykey_set_midi_channel(t_module* m, int channel)
{
    key_input_set_channel(&as_polykey(m)->in, channel);
    return 0;
}

// The stored channel is one below the reported one: a stored 0 reads as 1.
int polykey_get_midi_channel(t_module* m) { return as_polykey(m)->in.channel + 1; }

// create reads these fields by position: 0 rate, 1 handling, 2 wheel range, 3 channel, 4 voices.
// Changing the order means changing the indices there.
constexpr t_type_argument kArguments[] = {
    kMidiSampleRateArgument,
    kMidiChannelHandlingArgument,
    float_argument("Pitch Wheel Range", 1.0f, -2.0f, 2.0f, true),
    kMidiChannelArgument,
    kKeyVoicesArgument,
};

// polykey has the first two.
constexpr t_param_row kRows[] = {
    {2, "stretch", apply_stretch, report_stretch, write_float<&t_polykey::stretch>, read_float<&t_polykey::stretch>},
    {3, "error", apply_error, report_error, write_float<&t_polykey::error>, read_float<&t_polykey::error>},
    {4, "velocity_curve", apply_curve, report_curve, write_float<&t_polykey::curve>, read_float<&t_polykey::curve>},
};

constexpr t_module_slots kSlots = {.process = polykey_process,
                                   .attach = polykey_attach,
                                   .wants = polykey_wants,
                                   .reset = polykey_reset,
                                   .set_midi_channel = polykey_set_midi_channel,
                                   .get_midi_channel = polykey_get_midi_channel};

constexpr t_state_form kState = {.width = 18, .words = t_state_words::next_pairs, .max_word = 127};

// Shared by both keyboards, which differ only in their record and in the number of outputs per
// voice.
t_module* create(const t_type_record& record, int per_voice, const char* text)
{
    const t_creation_fields args = creation_read(record, text);
    const float rate = args.rate, range = args.real(2);
    const int handling = args.whole(1), channel = args.whole(3);
    int voices = args.whole(4);
    const char* const name = args.name;
    // Prepared in a local first, so that a bad channel is refused before anything has been
    // allocated.
    t_key_input in{};
    if (!key_input_init(&in, handling, channel)) {
        KytReportError(nullptr, "modules/analog/polykey", __LINE__, "%s %s: MIDI channel %d is not 0..16\n",
                       record.name, name, channel);
        return nullptr;
    }
    // The record has 32 voices and the allocator needs one.
    voices = voices < 1 ? 1 : voices > kPolykeyVoicesMax ? kPolykeyVoicesMax : voices;
    auto* k = module_new<t_polykey>(record, name, 0, voices * per_voice);
    if (!k)
        return nullptr;
    k->allocator.reset(new (std::nothrow) t_VoiceAllocator<OptimalVoiceAgeManager>(voices, voices));
    // Both the allocator object and its inner voice table must exist; if either is null, the
    // half-built module is freed again.
    if (!k->allocator || !k->allocator->ages.voices) {
        KytReportError(nullptr, "modules/analog/polykey", __LINE__, "can't allocate memory for the voices of %s\n",
                       name);
        module_free_tree(k);
        return nullptr;
    }
    k->sample_rate = rate;
    k->voices = voices;
    k->per_voice = per_voice;
    k->in = in;
    k->stretch = 1.0f;
    k->curve = 1.0f;
    k->bend_range = range;
    ramp_init(&k->bend, 0.0f, kPolykeyBendRamp);
    return k;
}

// The catalogue entries: keyboards with one set of outlets per voice.
constexpr t_type_entry kPolykeyEntry = {
    .category = "In/Out:MIDI",
    .name = "Polykey",
    .help =
        "{{\\b Polykey} \\par Reads a MIDI keyboard for a polyphonic instrument. It is always used with "
        "a polymixer: the modules between the two form the polyphonic part of the instrument, with as "
        "many voices as the Number of Voices parameter sets. \\par Each voice has its own outputs. The "
        "gate output is 0 V without a key and 1 V with a key. \\par The pitch output follows 1 V per "
        "octave (1/12 V per semitone), with middle C (C3) at 0 V. \\par The stretch knob stretches the "
        "octaves; the error knob adds a random error to the pitch of each new note. \\par The pitch "
        "wheel range (up to 2 V) and the MIDI channel are set in the module's parameters.\\par} ",
    .controls = std::span<const t_type_control>(kKeyboardControls, 2),
    .outlets = std::span<const char* const>(kKeyboardOutlets, 2),
    .layout = kKeyboardPanelLayout,
    .polyphonic_keyboard = true,
};
constexpr t_type_entry kPolyvkeyEntry = {
    .category = "In/Out:MIDI",
    .name = "Polyvkey",
    .help =
        "{{\\b Polyvkey} \\par Reads a MIDI keyboard for a polyphonic instrument. It is always used with "
        "a polymixer: the modules between the two form the polyphonic part of the instrument, with as "
        "many voices as the Number of Voices parameter sets. \\par Each voice has its own outputs. The "
        "gate output is 0 V without a key and 1 V with a key. \\par The pitch output follows 1 V per "
        "octave (1/12 V per semitone), with middle C (C3) at 0 V. \\par The stretch knob stretches the "
        "octaves; the error knob adds a random error to the pitch of each new note. \\par The velocity "
        "output gives the strength of each key press; the velocity knob sets its curve. \\par The pitch "
        "wheel range (up to 2 V) and the MIDI channel are set in the module's parameters.\\par} ",
    .controls = kKeyboardControls,
    .outlets = kKeyboardOutlets,
    .layout = kVelocityKeyboardPanelLayout,
    .polyphonic_keyboard = true,
};

}  // namespace

// The outputs given here are those of one voice, while create makes that many for each voice.
const t_type_record polykey_type = {
    .name = "polykey",
    .create = create_polykey,
    .outputs = 2,
    .arguments = kArguments,
    .slots = kSlots,
    .shared = shared_rand,
    .rows = std::span<const t_param_row>(kRows, 2),
    .state = kState,
    .finite_positions = true,
    .keeps_silence = false,
    .entry = &kPolykeyEntry,
};

const t_type_record polyvkey_type = {
    .name = "polyvkey",
    .create = create_polyvkey,
    .outputs = 3,
    .arguments = kArguments,
    .slots = kSlots,
    .shared = shared_rand,
    .rows = kRows,
    .state = kState,
    .finite_positions = true,
    .keeps_silence = false,
    .entry = &kPolyvkeyEntry,
};

t_module* create_polykey(const char* text) { return create(polykey_type, 2, text); }
t_module* create_polyvkey(const char* text) { return create(polyvkey_type, 3, text); }
