// Audio input modules.
#include "modules/analog/audio_in.h"

#include "modules/module_support.h"
#include "port_manager/audio_port_manager/audio_in_source.h"

#include <cstring>
#include <istream>

// Brings captured input into the patch by copying from an AudioInSource to the module's output
// buffers, or writing zeros when no source is attached. Control runs first: audio_in_attach clears
// the old source on host data, then stores and starts the new one. The tick and process functions
// afterwards read through the shared source and cursor, one sample or n at a time. The mono and
// stereo types share the struct, the attach code and the creation code, and differ in output count
// and read functions.
static t_audio_in* as_audio_in(t_module* m) { return static_cast<t_audio_in*>(m); }

static void audio_in_tick(t_module* m)
{
    t_audio_in* a = as_audio_in(m);
    float* out = m->buffers[0].samples;
    if (a->source)
        a->source->ReadMonoSample(a->cursor, out);
    else
        out[0] = 0.0f;
}

// Block form of audio_in_tick. The zero fill runs only for a positive n, because a negative count
// cast to size_t would become a huge length.
static void audio_in_process(t_module* m, int n)
{
    t_audio_in* a = as_audio_in(m);
    float* out = m->buffers[0].samples;
    if (a->source)
        a->source->ReadMonoBlock(a->cursor, out, n);
    else if (n > 0)
        memset(out, 0, static_cast<size_t>(n) * sizeof(float));
}

static void stereo_audio_in_tick(t_module* m)
{
    t_audio_in* a = as_audio_in(m);
    float* left = m->buffers[0].samples;
    float* right = m->buffers[1].samples;
    if (a->source) {
        // One call fills both channels from one cursor, so left and right come from the same read.
        a->source->ReadStereoSample(a->cursor, left, right);
    } else {
        left[0] = 0.0f;
        right[0] = 0.0f;
    }
}

static void stereo_audio_in_process(t_module* m, int n)
{
    t_audio_in* a = as_audio_in(m);
    float* left = m->buffers[0].samples;
    float* right = m->buffers[1].samples;
    if (a->source) {
        a->source->ReadStereoBlock(a->cursor, left, right, n);
    } else if (n > 0) {
        // All-zero bytes are 0.0f, so a byte fill gives silence.
        memset(left, 0, static_cast<size_t>(n) * sizeof(float));
        memset(right, 0, static_cast<size_t>(n) * sizeof(float));
    }
}

// Must name the same kinds that audio_in_attach handles.
static int audio_in_wants(t_module*, int kind)
{
    return kind == attach_audio_input || kind == attach_host_data;
}

// Returns 1 for a kind it took and 0 for one it ignores, leaving the module unchanged.
static int audio_in_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    t_audio_in* a = as_audio_in(m);
    if (kind == attach_host_data) {
        // A new block: its source, if it has one, is attached next.
        a->source = nullptr;
        // Cleared together with the source, since the cursor points into that source's samples.
        a->cursor = nullptr;
        return 1;
    }
    if (kind != attach_audio_input)
        return 0;
    // A null value is accepted: the source stays null, Start is skipped and the outputs give
    // zeros.
    a->source = static_cast<AudioInSource*>(value);
    a->cursor = nullptr;
    if (a->source)
        a->source->Start(a->cursor);
    return 1;
}

static constexpr t_type_record input_record(const char* name, t_module* (*create)(const char*), int outputs,
                                            void (*tick)(t_module*), void (*process)(t_module*, int),
                                            const t_type_entry* entry)
{
    // Fields not named here, such as inputs and rows, keep their defaults, so these types have no
    // parameter rows.
    return {
        .name = name,
        .create = create,
        .outputs = outputs,
        .arguments = kStandardArguments,
        .slots = {.tick = tick,
                  .process = process,
                  .attach = audio_in_attach,
                  .wants = audio_in_wants,
                  .set_sample_rate = keep_sample_rate<t_audio_in>},
        .shared = shared_undeclared,
        .keeps_silence = false,
        .entry = entry,
    };
}

// The catalogue entries: the instrument's audio inputs, no panel.
static constexpr const char* kMonoOutlets[] = {"Output Signal"};
// The order follows the buffers: index 0 is left, index 1 right.
static constexpr const char* kStereoOutlets[] = {"Output Left Signal", "Output Right Signal"};
static constexpr t_type_entry kAudioInEntry = {
    .category = "In/Out:Inputs",
    .name = "Audio In",
    .help = "{{\\b Audio In} \\par Passes a mono input signal from a host application, such as a sequencer, "
            "to its output.\\par} ",
    .outlets = kMonoOutlets,
    .audio_input = true,
};
static constexpr t_type_entry kStereoAudioInEntry = {
    .category = "In/Out:Inputs",
    .name = "Stereo Audio In",
    .help = "{{\\b Stereo Audio In} \\par Passes a stereo input signal from a host application, such as a "
            "sequencer, to its two outputs.\\par} ",
    .outlets = kStereoOutlets,
    .audio_input = true,
};

// The extern declaration in the header gives this const object external linkage, which the
// family's table needs.
const t_type_record audio_in_type =
    input_record("audio_in", create_audio_in, 1, audio_in_tick, audio_in_process, &kAudioInEntry);
const t_type_record stereo_audio_in_type = input_record("stereo_audio_in", create_stereo_audio_in, 2,
                                                        stereo_audio_in_tick, stereo_audio_in_process,
                                                        &kStereoAudioInEntry);

static t_module* create_input(const char* text, const t_type_record& record)
{
    const t_creation_fields c = creation_read(record, text);
    // No inputs; the output count comes from the record, so the module and its record agree.
    auto* a = module_new<t_audio_in>(record, c.name, 0, record.outputs);
    if (!a)
        return nullptr;
    a->sample_rate = c.rate;
    a->block_size = c.block;
    return a;
}

t_module* create_audio_in(const char* text) { return create_input(text, audio_in_type); }
t_module* create_stereo_audio_in(const char* text) { return create_input(text, stereo_audio_in_type); }
