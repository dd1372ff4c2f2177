// Record building and release, names, message positions and reports.
#include "modules/analog/analog_module.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Releases module records, replaces their names, and converts between messages and integer or
// float positions. Release also handles a half-built record, which is how analog_module_new backs
// out when a slot is missing: arrays and slots are tested for null before use. The type's destroy
// slot runs near the end, just before the record's own memory goes.
void analog_module_free(t_module* m)
{
    if (!m)
        return;
    for (int k = 0; k < m->n_inputs; ++k)
        if (m->inputs && m->inputs[k]) {
            free(m->inputs[k]->group);
            free(m->inputs[k]);
        }
    for (int k = 0; k < m->n_outputs; ++k)
        if (m->outputs && m->outputs[k]) {
            free(m->outputs[k]->group);
            free(m->outputs[k]);
        }
    free(m->inputs);
    free(m->outputs);
    free(m->buffers);
    free(m->type_name);
    free(m->name);
    module_free_parameter_list(m);
    if (m->slots.destroy)
        m->slots.destroy(m);
    free(m);
}

bool analog_set_names(t_module* m, const char* type_name, const char* name)
{
    // The old names go first, so neither argument may point at the module's current ones.
    free(m->type_name);
    free(m->name);
    m->type_name = strdup(type_name ? type_name : "");
    m->name = strdup(name ? name : "");
    return m->type_name && m->name;
}

bool analog_message_position(t_message* message, float* v)
{
    switch (message->kind) {
    case message_int:
        *v = static_cast<float>(message->value.i);
        return true;
    case message_float:
        *v = message->value.f;
        // A NaN or infinity has already been stored in v here; only the result tells the caller to
        // ignore it.
        return std::isfinite(*v);
    case message_text:
        // A nonzero low byte of extra marks the text as owned by the message; clearing the pointer
        // keeps a second call from deleting it again.
        if (message->value.p && (message->extra.i & 0xFF)) {
            delete static_cast<std::string*>(message->value.p);
            message->value.p = nullptr;
        }
        return false;
    default:
        return false;
    }
}

int analog_report(t_module* m, int index, int position, t_message* out)
{
    out->kind = message_int;
    out->index = index;
    out->module = m->index;
    out->value.i = position;
    return 0;
}
