// "start_stop_send": the instrument's gate into the master recorder.
#include "modules/analog/start_stop_send.h"

#include "modules/module_support.h"

namespace {

t_start_stop_send* as_sender(t_module* m) { return static_cast<t_start_stop_send*>(m); }

void sender_tick(t_module* m)
{
    if (float* b = as_sender(m)->buffer)
        b[0] = m->buffers[0].samples[0];
}

// Several senders write the one buffer: the last processed in a block wins.
void sender_process(t_module* m, int n)
{
    float* b = as_sender(m)->buffer;
    if (!b)
        return;
    const float* in = m->buffers[0].samples;
    for (int i = 0; i < n; ++i)
        b[i] = in[i];
}

int sender_attach(t_module* m, int kind, void* value, intptr_t, intptr_t)
{
    if (kind != attach_send_third)
        return 0;
    as_sender(m)->buffer = static_cast<float*>(value);
    return 1;
}

int sender_wants(t_module*, int kind) { return kind == attach_send_third; }

// Every message is taken and ignored.
int sender_handle_message(t_module*, t_message* message)
{
    message_position(message);   // an owned text is deleted
    return 0;
}

// The catalogue entry: one gate inlet, no panel.
constexpr const char* kTrigInlets[] = {"Start / Stop Signal"};
constexpr t_type_entry kTrigEntry = {
    .category = "In/Out:Sync",
    .name = "Master Recorder Trig",
    .help = "{{\\b Master Recorder Trig} \\par A gate input that drives the master recorder according to its "
            "Gate / Trig / None selector. \\par With several such modules in one patch, the one rendered "
            "last in a block decides.\\par} ",
    .inlets = kTrigInlets,
};

}  // namespace

const t_type_record master_recorder_trig_type = {
    .name = "master_recorder_trig",
    .type_name = "start_stop_send",
    .create = create_start_stop_send,
    .inputs = 1,
    .arguments = kStandardArguments,
    .slots = {.tick = sender_tick,
              .process = sender_process,
              .handle_message = sender_handle_message,
              .attach = sender_attach,
              .wants = sender_wants,
              .set_sample_rate = keep_sample_rate<t_start_stop_send>},
    .shared = shared_undeclared,
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
    .entry = &kTrigEntry,
};

t_module* create_start_stop_send(const char* text)
{
    const t_creation_fields c = creation_read(master_recorder_trig_type, text);
    auto* s = module_new<t_start_stop_send>(master_recorder_trig_type, c.name, 1, 0);
    if (!s)
        return nullptr;
    s->sample_rate = c.rate;
    s->block_size = c.block;
    return s;
}
