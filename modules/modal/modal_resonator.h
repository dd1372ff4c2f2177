// What the struck and the bowed resonator records share as module records:
// building one around modal data, the slots that only touch the bank and the
// parameter rows both declare.
#pragma once
#include "modular/module_tree.h"
#include "modules/fast_math.h"
#include "modules/module_support.h"
#include "modules/modal/modal_bank.h"

#include <string>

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

// The parameters both resonators declare, for a resonator record T (a
// module record with a t_modal_resonator named bank). Messages of every kind
// reach the laws: a kind without a position counts as position 0, a float
// that is not finite is dropped (modal_position). State values that are not
// finite are refused.
template <class T>
struct t_modal_rows {
    static t_modal_resonator& bank(t_module* m) { return static_cast<T*>(m)->bank; }

    // A law over the bank: position -> field value.
    template <float t_modal_resonator::*Field, float (*Law)(float)>
    static void apply(t_module* m, const t_position& position)
    {
        float p;
        if (modal_position(position, &p))
            bank(m).*Field = Law(p);
    }
    template <float t_modal_resonator::*Field, int (*Inverse)(float)>
    static int report(t_module* m)
    {
        return Inverse(bank(m).*Field);
    }
    template <float t_modal_resonator::*Field>
    static bool write(t_module* m, std::string& value)
    {
        value = state_float_text(bank(m).*Field);
        return true;
    }
    template <float t_modal_resonator::*Field>
    static void read(t_module* m, const std::string& value)
    {
        state_read_float(value, &(bank(m).*Field));
    }

    // "damping": the decay of every kept mode, 1/s (mode 0's is written).
    static void apply_damping(t_module* m, const t_position& position)
    {
        float p;
        if (modal_position(position, &p))
            modal_set_damping(&bank(m), modal_damping_law(p));
    }
    static int report_damping(t_module* m) { return modal_damping_position(bank(m).modes.decay[0]); }
    static bool write_damping(t_module* m, std::string& value)
    {
        value = state_float_text(bank(m).modes.decay[0]);
        return true;
    }
    static void read_damping(t_module* m, const std::string& value)
    {
        float v;
        if (state_read_float(value, &v))
            modal_set_damping(&bank(m), v);
    }

    // "damp_freq": a change asks for an update.
    static void apply_damp_freq(t_module* m, const t_position& position)
    {
        float p;
        if (modal_position(position, &p)) {
            bank(m).damp_freq = modal_damp_freq_law(p);
            bank(m).update = 1;
        }
    }
    static void read_damp_freq(t_module* m, const std::string& value)
    {
        float v;
        if (state_read_float(value, &v)) {
            bank(m).damp_freq = v;
            bank(m).update = 1;
        }
    }

    static float depth_law(float p) { return static_cast<float>(modulation_depth(p)); }

    // The six rows both resonators start with, in state line order; amp_freq
    // and freq_dev take the index the type gives them. freq_dev is not
    // reported after state reading.
    static constexpr t_param_row damping_row = {3, "damping", apply_damping, report_damping, write_damping,
                                                read_damping, row_any_kind};
    static constexpr t_param_row damp_freq_row = {
        4, "damp_freq", apply_damp_freq, report<&t_modal_resonator::damp_freq, modal_damp_freq_position>,
        write<&t_modal_resonator::damp_freq>, read_damp_freq, row_any_kind};
    static constexpr t_param_row amp_freq_row(int index)
    {
        return {index,
                "amp_freq",
                apply<&t_modal_resonator::amp_freq, modal_amp_freq_law>,
                report<&t_modal_resonator::amp_freq, modal_amp_freq_position>,
                write<&t_modal_resonator::amp_freq>,
                read<&t_modal_resonator::amp_freq>,
                row_any_kind};
    }
    static constexpr t_param_row amplitude_row = {
        1, "amplitude", apply<&t_modal_resonator::amplitude, modal_amplitude_law>,
        report<&t_modal_resonator::amplitude, modal_amplitude_position>, write<&t_modal_resonator::amplitude>,
        read<&t_modal_resonator::amplitude>, row_any_kind};
    static constexpr t_param_row modulation_row = {
        6, "modulation", apply<&t_modal_resonator::modulation, depth_law>,
        report<&t_modal_resonator::modulation, modal_depth_position>, write<&t_modal_resonator::modulation>,
        read<&t_modal_resonator::modulation>, row_any_kind};
    static constexpr t_param_row freq_dev_row(int index)
    {
        return {index,
                "freq_dev",
                apply<&t_modal_resonator::freq_dev, depth_law>,
                report<&t_modal_resonator::freq_dev, modal_depth_position>,
                write<&t_modal_resonator::freq_dev>,
                read<&t_modal_resonator::freq_dev>,
                row_any_kind | row_quiet};
    }
};

// The state form of both resonators: " damping      " (the key in 13 columns).
constexpr t_state_form kModalStateForm = {.lead = 1, .width = 13};
