// "audio_send": the instrument's signal into the output bus's send pair.
#include "modules/analog/audio_send.h"

#include "modules/module_support.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <string>

// Copies the module's input, unscaled, into two buffers that it doesn't own. Their addresses
// arrive through send_attach, and the on flag comes from the parameter rows. The tick and process
// functions test on, left and right before writing, so a send that is switched off or not yet
// attached leaves the buffers alone. The mono form writes one input to both sides, the stereo form
// one input to each. Both types are built by send_record and created by create_audio_send, so they
// differ only in channel count, copy functions and catalogue entry.
static t_audio_send* as_send(t_module* m) { return static_cast<t_audio_send*>(m); }

static void send_mono_tick(t_module* m)
{
    t_audio_send* s = as_send(m);
    // Both pointers are needed; with one missing, neither side is written.
    if (s->on && s->left && s->right) {
        const float x = m->buffers[0].samples[0];
        s->left[0] = x;
        s->right[0] = x;
    }
}

static void send_stereo_tick(t_module* m)
{
    t_audio_send* s = as_send(m);
    if (s->on && s->left && s->right) {
        s->left[0] = m->buffers[0].samples[0];
        s->right[0] = m->buffers[1].samples[0];
    }
}

// Block form of send_mono_tick. The caller must keep n within the length of the send buffers,
// which the header gives as 1024 samples.
static void send_mono_process(t_module* m, int n)
{
    t_audio_send* s = as_send(m);
    // n is tested before the casts below, where a negative value would turn into a huge byte
    // count.
    if (!s->on || !s->left || !s->right || n <= 0)
        return;
    const float* in = m->buffers[0].samples;
    // memmove stays defined if a send buffer overlaps the input, which memcpy would not.
    memmove(s->left, in, static_cast<size_t>(n) * sizeof(float));
    memmove(s->right, in, static_cast<size_t>(n) * sizeof(float));
}

static void send_stereo_process(t_module* m, int n)
{
    t_audio_send* s = as_send(m);
    if (!s->on || !s->left || !s->right || n <= 0)
        return;
    memmove(s->left, m->buffers[0].samples, static_cast<size_t>(n) * sizeof(float));
    memmove(s->right, m->buffers[1].samples, static_cast<size_t>(n) * sizeof(float));
}

// Keep in step with send_attach, which takes this one kind.
static int send_wants(t_module*, int kind)
{
    return kind == attach_send_pair;
}

// Kind 4: value points at the two buffer pointers, left first.
static int send_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_send_pair)
        return 0;
    t_audio_send* s = as_send(m);
    // A null value detaches: both pointers become null and the copy functions stop writing. Only
    // the addresses are kept, so the buffers must outlive their use here.
    float* const* pair = static_cast<float* const*>(value);
    s->left = pair ? pair[0] : nullptr;
    s->right = pair ? pair[1] : nullptr;
    return 1;
}

// Index 1 switches the send on or off; 2 is its light, which follows.
static void apply_on(t_module* m, const t_position& p)
{
    t_audio_send* s = as_send(m);
    // Any nonzero position counts as on, so 127 is stored as 1 and the light gets 0 or 1.
    s->on = p.whole != 0 ? 1 : 0;
    // The light is pushed only when commit is set and a gui exists; the flag itself changes either
    // way.
    if (m->commit && m->gui)
        m->gui->PushInt(m, 2, s->on);
}

// Serves rows 1 and 2, so the switch and its light report the same value.
static int report_on(t_module* m)
{
    return as_send(m)->on;
}

// The light row has no apply, write or read function: it can't be set and isn't kept in the state
// text, since it follows from "on".
static constexpr t_param_row kRows[] = {
    {1, "on", apply_on, report_on, write_int<&t_audio_send::on>, read_int<&t_audio_send::on>},
    {2, "light", nullptr, report_on, nullptr, nullptr},
};

// Both records carry the type_name "audio_send" and are told apart by name. The outputs field is
// left at its default, as a send has none.
static constexpr t_type_record send_record(const char* name, t_module* (*create)(const char*), int channels,
                                           void (*tick)(t_module*), void (*process)(t_module*, int),
                                           const t_type_entry* entry)
{
    return {
        .name = name,
        .type_name = "audio_send",
        .create = create,
        .inputs = channels,
        .arguments = kStandardArguments,
        .slots = {.tick = tick,
                  .process = process,
                  .attach = send_attach,
                  .wants = send_wants,
                  .set_sample_rate = keep_sample_rate<t_audio_send>},
        .shared = shared_undeclared,
        .rows = kRows,
        .state = {.width = 7, .words = t_state_words::next_pairs, .max_word = 127},
        .keeps_silence = false,
        .entry = entry,
    };
}

// The catalogue entries: the instrument's audio outputs, an on switch and
// its light (which has no control entry).
static constexpr const char* kAudioOutPanel = "WIDTH 58\n"
                                              "SWITCH 5, 54, 0, 3, 1\n"
                                              "LED 20, 41, 0, 1, 2, red\n"
                                              "WORD 7, 44, 0, 127, 0, on\n";
static constexpr t_type_control kAudioOutControls[] = {{"on", "On", "Switch the audio_out"}};
static constexpr t_type_control kStereoAudioOutControls[] = {{"on", "On", "Switch the stereo_audio_out"}};
static constexpr const char* kMonoInlets[] = {"Input Signal"};
static constexpr const char* kStereoInlets[] = {"Input Left Signal", "Input Right Signal"};
static constexpr t_type_entry kAudioOutEntry = {
    .category = "In/Out:Outputs",
    .name = "Audio Out",
    .help = "{{\\b Audio Out} \\par Sends its input to both channels of the sound card through a saturation "
            "curve: linear from -0.7 V to +0.7 V, larger values compressed into -1 V to +1 V.\\par} ",
    .controls = kAudioOutControls,
    .inlets = kMonoInlets,
    .layout = kAudioOutPanel,
    .audio_output = true,
};
// Uses the same panel as the mono entry, because the two differ in inlets and not in controls.
static constexpr t_type_entry kStereoAudioOutEntry = {
    .category = "In/Out:Outputs",
    .name = "Stereo Audio Out",
    .help = "{{\\b Stereo Audio Out} \\par As Audio Out: the first input goes to the left channel, the "
            "second to the right channel, through the same saturation curve.\\par} ",
    .controls = kStereoAudioOutControls,
    .inlets = kStereoInlets,
    .layout = kAudioOutPanel,
    .audio_output = true,
};

const t_type_record audio_out_type =
    send_record("audio_out", create_audio_out, 1, send_mono_tick, send_mono_process, &kAudioOutEntry);
const t_type_record stereo_audio_out_type = send_record("stereo_audio_out", create_stereo_audio_out, 2,
                                                        send_stereo_tick, send_stereo_process, &kStereoAudioOutEntry);

t_module* create_audio_send(const char* text, int channels)
{
    // Checked before the record is picked, since the choice below would treat any count other than
    // 1, such as 3, as stereo.
    if (channels != 1 && channels != 2)
        return nullptr;
    const t_type_record& record = channels == 1 ? audio_out_type : stereo_audio_out_type;
    const t_creation_fields c = creation_read(record, text);
    auto* s = module_new<t_audio_send>(record, c.name, channels, 0);
    if (!s)
        return nullptr;
    s->sample_rate = c.rate;
    s->block_size = c.block;
    // A new send starts switched on, so it writes as soon as a buffer pair is attached.
    s->on = 1;
    return s;
}

// These wrappers fix the channel count and give the one-argument form that a record's create field
// takes.
t_module* create_audio_out(const char* text) { return create_audio_send(text, 1); }
t_module* create_stereo_audio_out(const char* text) { return create_audio_send(text, 2); }
