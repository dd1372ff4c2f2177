// Helpers every analog module type shares: building and releasing its record,
// names, positions from module messages, and parameter reports.
#pragma once
#include "modular/module.h"

#include <cmath>

// UI thread. Releases a record that never joined a tree: its slots, names,
// parameter list, the type's own members (destroy slot), the record.
void analog_module_free(t_module* m);

// UI thread. module_alloc<T> and module_init with the type's slot counts;
// null (nothing left allocated) when memory runs out, so no module is ever
// returned with fewer slots than its render code reads.
template <class T>
T* analog_module_new(int n_inputs, int n_outputs)
{
    T* m = module_alloc<T>();
    if (!m)
        return nullptr;
    module_init(m, n_inputs, n_outputs);
    m->slots.destroy = module_destroy_members<T>;
    bool complete = m->n_inputs == n_inputs && m->n_outputs == n_outputs && m->parameters;
    for (int k = 0; complete && k < n_inputs; ++k)
        complete = m->inputs[k] != nullptr;
    for (int k = 0; complete && k < n_outputs; ++k)
        complete = m->outputs[k] != nullptr;
    if (!complete) {
        analog_module_free(m);
        return nullptr;
    }
    return m;
}

// UI thread. Sets type_name and name to copies; false when memory runs out.
bool analog_set_names(t_module* m, const char* type_name, const char* name);

// Audio thread. The position v of a kind 1 (integer) or kind 2 (float)
// message; false for other kinds and for a float that is not finite. An owned
// kind 4 text is deleted, as the message contract asks of every receiver.
bool analog_message_position(t_message* message, float* v);

// Any thread. trunc(x) clamped to 0..127; NaN gives 0.
inline int analog_position(double x)
{
    if (!(x >= 0.0))
        return 0;
    if (x >= 127.0)
        return 127;
    return static_cast<int>(x);
}

// Any thread. Fills a kind 1 parameter report; returns 0 (filled).
int analog_report(t_module* m, int index, int position, t_message* out);

// Audio thread. A non-finite wire value becomes 0, so it cannot poison the
// state of a recursive filter or meter for good.
inline float analog_finite(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}
