// MIDI controller input modules: damper and the gliding controllers.
#include "modules/analog/midi_controllers.h"

#include "modular/midi_state.h"
#include "modules/analog/keyboard.h"
#include "modules/module_support.h"

// Turns the controller state of one MIDI channel into an output signal. Attaching supplies the
// shared MIDI state, and channel_slot then picks the channel's slot from it for the audio
// routines. The damper writes its pedal state directly, while the other four compare the
// controller's integer value with the last one seen and glide to the new level. They share one
// step routine, told apart by the source field. The channel handling works on the t_damper part
// that every module here has, which is why one set of functions serves all of them.
static t_damper* as_damper(t_module* m) { return static_cast<t_damper*>(m); }
static t_midi_controller* as_controller(t_module* m) { return static_cast<t_midi_controller*>(m); }

// Null until a MIDI state is attached, and also when the slot entry itself is null; callers must
// test the result. The channel indexes the slots unchecked, so whoever sets it must keep it in
// range.
static const t_midi_channel* channel_slot(const t_damper* d)
{
    return d->midi ? d->midi->slots[d->channel] : nullptr;
}

// Damper ---------------------------------------------------------------------

static inline float damper_value(const t_damper* d)
{
    const t_midi_channel* slot = channel_slot(d);
    return slot && slot->sustain ? 1.0f : 0.0f;
}

static void damper_tick(t_module* m)
{
    m->buffers[0].samples[0] = damper_value(as_damper(m));
}

static void damper_process(t_module* m, int n)
{
    // The pedal is read once per block, so a press during a block shows from the next block on,
    // without a glide.
    const float v = damper_value(as_damper(m));
    float* out = m->buffers[0].samples;
    for (int i = 0; i < n; ++i)
        out[i] = v;
}

// Gliding controllers --------------------------------------------------------

static inline int source_value(const t_midi_channel* slot, int source)
{
    switch (source) {
    case controller_pressure: return slot->pressure;
    case controller_breath: return slot->breath;
    case controller_modulation: return slot->modulation;
    // Pitch bend shares the default, so every source value gets a result.
    default: return slot->pitch_bend;
    }
}

// Controller value law: 7-bit controllers 0..1, the pitch wheel -1..1.
static inline float source_law(int source, int v)
{
    // Centres the wheel: 8192 gives 0, 0 gives -1, and the 14-bit top of 16383 gives 8191/8192,
    // just under 1.
    if (source == controller_pitch_bend)
        return static_cast<float>(v - 8192) * 0.0001220703125f;   // 2^-13
    // For example, 0 gives 0, 64 gives about 0.504 and 127 gives 1 to within float rounding.
    return static_cast<float>(v) * 0.007874016f;                  // 1/127
}

// One sample: a changed value starts a glide from wherever the output is; an
// unchanged one advances the glide.
static inline float controller_step(t_midi_controller* c, const t_midi_channel* slot)
{
    // Without a slot the last value stands in for the new one, so a glide under way runs to its
    // end and the output then holds instead of dropping to 0.
    const int v = slot ? source_value(slot, c->source) : c->last_value;
    if (v == c->last_value) {
        ramp_advance(&c->glide);
    } else {
        // The comparison uses the raw integers, so only a real controller change restarts the
        // glide. If a wheel goes from 0 to 127 and, halfway through that glide, to 64, the output
        // moves on from about 0.5 towards 0.504 without a jump. The sample that starts a glide
        // does not advance it.
        ramp_start(&c->glide, source_law(c->source, v));
        c->last_value = v;
    }
    return c->glide.current;
}

static void controller_tick(t_module* m)
{
    t_midi_controller* c = as_controller(m);
    m->buffers[0].samples[0] = controller_step(c, channel_slot(c));
}

static void controller_process(t_module* m, int n)
{
    t_midi_controller* c = as_controller(m);
    // The slot is looked up once for the block, so a channel change takes effect at the next
    // block.
    const t_midi_channel* slot = channel_slot(c);
    float* out = m->buffers[0].samples;
    for (int i = 0; i < n; ++i)
        out[i] = controller_step(c, slot);
}

// Channel handling, shared ---------------------------------------------------

static int controller_wants(t_module* m, int kind)
{
    // Reports the channel counted from 1, so the answer for the MIDI state is nonzero even for
    // slot 0; 0 is left for the kinds this module does not use.
    return kind == attach_midi_state ? as_damper(m)->channel + 1 : 0;
}

static int controller_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_midi_state)
        return 0;
    t_damper* d = as_damper(m);
    d->midi = static_cast<t_midi_state*>(value);
    // A following module takes its channel from the state at each attach, overwriting the one it
    // had. A null state leaves the channel as it was; channel_slot then returns null, so the
    // damper gives 0 and the gliding controllers settle at their last value.
    if (d->follow && d->midi)
        d->channel = midi_state_is_omni(d->midi) ? kMidiOmniSlot : midi_state_current_channel(d->midi);
    return 1;
}

static int controller_set_midi_channel(t_module* m, int channel)
{
    t_damper* d = as_damper(m);
    // Channels count from 1 here and from 0 in the module, so this check keeps the stored index
    // within 0 to kMidiSlots - 1.
    if (channel < 1 || channel > kMidiSlots)
        return 0;   // not a channel: ignored
    // Setting the current channel again acquires nothing but still returns 1.
    if (channel != d->channel + 1) {
        d->channel = channel - 1;
        midi_state_acquire_channel(d->midi, channel - 1);
    }
    return 1;
}

static int controller_get_midi_channel(t_module* m)
{
    return as_damper(m)->channel + 1;
}

// Creators -------------------------------------------------------------------

// Reads the common creation string and fills the damper part; null for a
// channel out of range, a failed allocation or failed names.
template <class T>
static T* create_common(const char* text, const t_type_record& record)
{
    const t_creation_fields args = creation_read(record, text);
    const float rate = args.rate;
    const int block = args.block;
    int channel = args.whole(2);
    const char* const name = args.name;
    // With a block size of 64, channel 1 becomes 0 and the module follows, while channel 5 stays
    // fixed on slot 4. With a block size of 1, channel 1 stays fixed on slot 0. This must come
    // before follow is derived below.
    if (block != 1 && channel == 1)
        channel = 0;
    // Checked before the module is allocated, so this return has nothing to free.
    if (channel < 0 || channel > 16)
        return nullptr;
    auto* d = module_new<T>(record, name, 0, 1);
    if (!d)
        return nullptr;
    d->sample_rate = rate;
    d->follow = channel == 0;
    // A following module starts on slot 0 and keeps it until an attach supplies the real channel.
    d->channel = channel == 0 ? 0 : channel - 1;
    return d;
}

static constexpr t_type_argument kArguments[] = {kMidiSampleRateArgument, kMidiChannelHandlingArgument,
                                                 kMidiChannelArgument};

// The channel handling every controller shares, and its own operations.
static constexpr t_type_record controller_record(const char* name, const char* type_name,
                                                 t_module* (*create)(const char*), void (*tick)(t_module*),
                                                 void (*process)(t_module*, int), const t_type_entry* entry)
{
    // No input count is given, in line with the 0 inputs create_common passes to module_new.
    return {
        .name = name,
        .type_name = type_name,
        .create = create,
        .outputs = 1,
        .arguments = kArguments,
        .slots = {.tick = tick,
                  .process = process,
                  .attach = controller_attach,
                  .wants = controller_wants,
                  .set_midi_channel = controller_set_midi_channel,
                  .get_midi_channel = controller_get_midi_channel},
        .shared = shared_undeclared,
        .keeps_silence = false,
        .entry = entry,
    };
}

// The catalogue entries: one outlet, no panel.
static constexpr const char* kGateOutlets[] = {"Output Gate Signal"};
static constexpr const char* kSignalOutlets[] = {"Output Signal"};
static constexpr t_type_entry kDamperEntry = {
    .category = "In/Out:MIDI",
    .name = "Damper",
    .help = "{{\\b Damper} \\par The sustain pedal (MIDI controller 64) of a MIDI channel: the output is 1 "
            "while the pedal is pressed and 0 when it is released. \\par There is no panel control.\\par} ",
    .outlets = kGateOutlets,
};
static constexpr t_type_entry kModWheelEntry = {
    .category = "In/Out:MIDI",
    .name = "Modulation Wheel",
    .help = "{{\\b Modulation Wheel} \\par The modulation wheel (MIDI controller 1) of a MIDI channel, from "
            "0 to 1. \\par There is no panel control.\\par} ",
    .outlets = kSignalOutlets,
};
static constexpr t_type_entry kBreathCtrlEntry = {
    .category = "In/Out:MIDI",
    .name = "Breath Controller",
    .help = "{{\\b Breath Controller} \\par The breath controller (MIDI controller 2) of a MIDI channel, "
            "from 0 to 1 with the blowing strength. \\par There is no panel control.\\par} ",
    .outlets = kSignalOutlets,
};
static constexpr t_type_entry kPitchWheelEntry = {
    .category = "In/Out:MIDI",
    .name = "Pitch Wheel",
    .help = "{{\\b Pitch Wheel} \\par The pitch wheel of a MIDI channel, from -1 to 1 and 0 at rest. \\par "
            "No input and no panel control.\\par} ",
    .outlets = kSignalOutlets,
};
static constexpr t_type_entry kAfterTouchEntry = {
    .category = "In/Out:MIDI",
    .name = "After Touch",
    .help = "{{\\b After Touch} \\par The after touch (channel pressure) of a MIDI channel, from 0 to 1. "
            "\\par No input and no panel control.\\par} ",
    .outlets = kSignalOutlets,
};

// The gliding four all make modules of the type name "mod_wheel".
const t_type_record damper_type =
    controller_record("damper", "damper", create_damper, damper_tick, damper_process, &kDamperEntry);
const t_type_record mod_wheel_type =
    controller_record("mod_wheel", "mod_wheel", create_mod_wheel, controller_tick, controller_process, &kModWheelEntry);
// Name and type name differ here on purpose: the name tells the four gliding types apart, the
// shared type name does not.
const t_type_record breath_ctrl_type = controller_record("breath_ctrl", "mod_wheel", create_breath_ctrl,
                                                         controller_tick, controller_process, &kBreathCtrlEntry);
const t_type_record pitch_wheel_type = controller_record("pitch_wheel", "mod_wheel", create_pitch_wheel,
                                                         controller_tick, controller_process, &kPitchWheelEntry);
const t_type_record after_touch_type = controller_record("after_touch", "mod_wheel", create_after_touch,
                                                         controller_tick, controller_process, &kAfterTouchEntry);

t_module* create_damper(const char* text)
{
    return create_common<t_damper>(text, damper_type);
}

static t_module* create_gliding(const char* text, int source, const t_type_record& record)
{
    auto* c = create_common<t_midi_controller>(text, record);
    if (!c)
        return nullptr;
    // create_common fills only the t_damper part, so the source, the glide and the last value must
    // all be set here before the first step runs.
    c->source = source;
    ramp_init(&c->glide, 0.0f, kControllerGlide);
    // The value whose law gives the starting output 0: a pitch wheel already
    // at the bottom when the module starts still glides to -1.
    c->last_value = source == controller_pitch_bend ? 8192 : 0;
    return c;
}

// The source passed here selects both the slot field that is read and the value law, so it has to
// agree with the range promised in the record's help text.
t_module* create_after_touch(const char* text) { return create_gliding(text, controller_pressure, after_touch_type); }
t_module* create_breath_ctrl(const char* text) { return create_gliding(text, controller_breath, breath_ctrl_type); }
t_module* create_mod_wheel(const char* text) { return create_gliding(text, controller_modulation, mod_wheel_type); }
t_module* create_pitch_wheel(const char* text) { return create_gliding(text, controller_pitch_bend, pitch_wheel_type); }
