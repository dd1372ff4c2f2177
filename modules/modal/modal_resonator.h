// What the struck and the bowed resonator records share as module records:
// building one around modal data, and the slots that only touch the bank.
#pragma once
#include "modular/module_tree.h"
#include "modules/module_support.h"
#include "modules/modal/modal_bank.h"

// UI thread. The destroy slot of a resonator record T (a module record with
// a t_modal_resonator named bank).
template <class T>
void modal_resonator_destroy(t_module* m)
{
    modal_modes_free(&static_cast<T*>(m)->bank.modes);
    module_destroy_members<T>(m);
}

// UI thread. Its set_sample_rate slot.
template <class T>
void modal_resonator_set_sample_rate(t_module* m, int rate)
{
    modal_set_sample_rate(&static_cast<T*>(m)->bank, rate);
}

// UI thread. A resonator record T named type_name/name with three inputs and
// one output, its own slots put in by install, its bank reduced from `data`
// (taken over and freed in every case). Null after a failure (reported).
template <class T>
T* modal_resonator_new(const t_type_record& record, const char* name, void (*install)(T*), float sample_rate,
                       int capacity, t_modal_data* data, int excitation, int pickup, int extra)
{
    T* r = module_new<T>(record, name, 3, 1);
    if (!r) {
        free_modal_data(data);
        return nullptr;
    }
    r->slots.destroy = modal_resonator_destroy<T>;
    r->slots.set_sample_rate = modal_resonator_set_sample_rate<T>;
    install(r);
    if (!modal_resonator_build(&r->bank, data, sample_rate, capacity, excitation, pickup, extra)) {
        module_free_tree(r);
        return nullptr;
    }
    return r;
}
