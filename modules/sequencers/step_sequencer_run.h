// The per-sample order of the step sequencer core, steps 1 to 13, with the
// variant's hot hooks inlined (see step_sequencer.h for the class H), and the
// creator's frame every sequencer type shares.
#pragma once
#include "modules/module_support.h"
#include "modules/sequencers/step_sequencer.h"

#include <algorithm>
#include <cmath>

// Audio thread. One sample: inputs in1..in3 (clock, run, reset), outputs at
// sample i of out (out[0] is output 1).
template <class H>
inline void seq_sample(t_step_sequencer* s, float in1, float in2, float in3, t_slot_buffer* out, int i)
{
    // 1. Inputs.
    const bool clock_in = in1 >= kSeqHigh;
    const bool run_in = in2 >= kSeqHigh;
    const bool reset_in = in3 >= kSeqHigh;
    // 2. Reset edge.
    if (!s->reset_request && reset_in)
        s->reset_request = !s->previous_reset_input;
    // 3. Run edge; while a change is pending input 2 is not looked at.
    if (!s->run_change_pending) {
        s->run_change_pending = run_in != s->previous_run_input;
        if (s->run_change_pending) {
            s->pending_run_state = run_in ? 1 : 0;
            seq_post_int(s, seq_code_play, run_in ? 1 : 0);
        }
    }
    // 4. Reset, at once.
    if (s->reset_request)
        seq_do_reset(s);
    else
        s->reset_out = 0.0f;
    // 5. Clock.
    if (s->clock_source == 0) {
        s->clock_phase += 1.0f;
        if (s->clock_phase > s->half_period) {
            s->clock_phase -= s->half_period;
            s->clock_level = !s->clock_level;
        }
    } else if (s->clock_source == 1 || s->variant->nonzero_clock_is_external) {
        s->clock_level = clock_in;
    }
    s->clock_out = s->clock_level ? 1.0f : 0.0f;
    // 6. Run changes on a rising clock edge only.
    if (s->run_change_pending && !s->previous_clock_level && s->clock_level) {
        s->run_state = s->pending_run_state;
        s->run_change_pending = false;
    }
    // 7. to 10.
    if (s->run_state == 0) {
        s->step_out = 0.0f;
        H::stopped(s);
        s->run_out = 0.0f;
    } else if (s->run_state == 1) {
        s->run_out = 1.0f;
        if (!s->pass_started)
            seq_pass_start(s);
        if (!s->step_started)
            seq_step_start(s);
        if (s->clock_level) {
            if (!s->edge_high) {
                s->edge_high = 1;
                s->edge_pending = 1;
            }
        } else {
            s->edge_high = 0;
        }
        if (s->edge_pending)
            seq_count_pulse(s);
    }
    // 11. The variant's per-sample work, running or not.
    H::per_sample(s);
    // 12.
    s->previous_clock_level = s->clock_level;
    s->previous_run_input = run_in;
    s->previous_reset_input = reset_in;
    // 13.
    out[0].samples[i] = s->clock_out;
    out[1].samples[i] = s->run_out;
    out[2].samples[i] = s->reset_out;
    H::outputs(s, out, i);
}

// Audio thread. From sample i on, the samples in which nothing but the
// internal clock's count, the variant's per-sample work and the outputs
// happen: no input edge looked at, no clock toggle, no reset, pass, step or
// pulse. Runs them in one go (the variant's through H::span) and returns the
// first sample that needs the whole order (or n). The samples are those
// seq_sample gives, bit for bit.
template <class H>
int seq_quiet_span(t_step_sequencer* s, const float* run, const float* reset, t_slot_buffer* out, int i, int n)
{
    if (s->reset_request || s->clock_source != 0)
        return i;
    const bool running = s->run_state == 1;
    if (running) {
        if (!s->pass_started || !s->step_started || s->edge_pending || s->edge_high != (s->clock_level ? 1 : 0))
            return i;
    } else if (s->run_state != 0) {
        return i;
    }
    // The clock does not toggle: phase + k stays at most the half period.
    // Counting one by one adds exactly while the sums are floats (phase is
    // positive, so every sum keeps phase's lowest bit, and the last sum is the
    // largest); otherwise the sums are taken one by one, as seq_sample does.
    const float half_period = s->half_period;
    float phase = s->clock_phase;
    const double room = static_cast<double>(half_period) - static_cast<double>(phase);
    int count = room >= 1.0 ? static_cast<int>(std::min(std::floor(room), static_cast<double>(n - i))) : 0;
    const double last = static_cast<double>(phase) + count;
    const bool exact = phase >= 0.0f && static_cast<double>(static_cast<float>(last)) == last;
    if (!exact) {
        count = 0;
        for (float p = phase; i + count < n && p + 1.0f <= half_period; ++count)
            p += 1.0f;
    }
    // Inputs 2 and 3 keep their levels (input 2 is not looked at while a
    // change is pending).
    const bool previous_reset = s->previous_reset_input;
    const bool previous_run = s->previous_run_input;
    const bool watch_run = !s->run_change_pending;
    for (int k = 0; k < count; ++k)
        if ((reset[i + k] >= kSeqHigh) != previous_reset || (watch_run && (run[i + k] >= kSeqHigh) != previous_run)) {
            count = k;
            break;
        }
    if (exact) {
        phase = static_cast<float>(static_cast<double>(phase) + count);
    } else {
        for (int k = 0; k < count; ++k)
            phase += 1.0f;
    }
    if (count == 0)
        return i;
    if (!running) {
        s->step_out = 0.0f;
        H::stopped(s);
    }
    H::span(s, out, i, count);
    const float clock_out = s->clock_level ? 1.0f : 0.0f;
    const float run_out = running ? 1.0f : 0.0f;
    std::fill_n(out[0].samples + i, count, clock_out);
    std::fill_n(out[1].samples + i, count, run_out);
    std::fill_n(out[2].samples + i, count, 0.0f);
    s->clock_phase = phase;
    s->clock_out = clock_out;
    s->run_out = run_out;
    s->reset_out = 0.0f;
    return i + count;
}

// Audio thread. H::span for a variant whose span is its per-sample work and
// outputs, sample by sample.
template <class H>
void seq_span_each(t_step_sequencer* s, t_slot_buffer* out, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        H::per_sample(s);
        H::outputs(s, out, i);
    }
}

// Audio thread. The process slot: n samples of the block.
template <class H>
void seq_process(t_module* m, int n)
{
    auto* s = static_cast<t_step_sequencer*>(m);
    t_slot_buffer* in = m->buffers;
    t_slot_buffer* out = m->buffers + m->n_inputs;
    const float* clock = in[0].samples;
    const float* run = in[1].samples;
    const float* reset = in[2].samples;
    for (int i = 0; i < n; ++i) {
        i = seq_quiet_span<H>(s, run, reset, out, i, n);
        if (i < n)
            seq_sample<H>(s, clock[i], run[i], reset[i], out, i);
    }
}

// Audio thread. The tick slot: one sample, read from and written to element 0.
template <class H>
void seq_tick(t_module* m)
{
    auto* s = static_cast<t_step_sequencer*>(m);
    t_slot_buffer* in = m->buffers;
    seq_sample<H>(s, in[0].samples[0], in[1].samples[0], in[2].samples[0], m->buffers + m->n_inputs, 0);
}

// UI thread. The creator's frame of every sequencer type: reads its creation text
// (sample rate, block size not used, instance name), refuses a rate that is
// not finite and above 0, makes the record T (its one allocation) for the
// type record with 3 inputs and n_outputs outputs, and installs the core with
// songs (T::song_storage) or without. The type record's slots are those of
// seq_record_slots<H>. Null when refused or out of memory.
template <class T>
T* seq_create(const t_type_record& record, const char* spec, int n_outputs, const t_seq_variant* variant, bool songs)
{
    const t_creation_fields c = creation_read(record, spec);
    if (!valid_rate(c.real(kRateField, 44100.0f)))
        return nullptr;
    T* s = module_new<T>(record, c.name, 3, n_outputs);
    if (!s)
        return nullptr;
    t_seq_song* storage = nullptr;
    if constexpr (requires { s->song_storage; }) {
        if (songs)
            storage = s->song_storage;
    }
    seq_init(s, variant, storage, c.real(kRateField, 44100.0f));
    return s;
}

// The slots of a sequencer type's record: the per-sample loop of H and the
// core's message, report, state and extra-text slots.
template <class H>
constexpr t_module_slots seq_record_slots()
{
    t_module_slots slots{};
    slots.tick = seq_tick<H>;
    slots.process = seq_process<H>;
    slots.handle_message = seq_handle_message;
    slots.get_parameter_message = seq_get_parameter_message;
    slots.write_state = seq_write_state;
    slots.read_state = seq_read_state;
    slots.write_extra = seq_write_extra;
    slots.read_extra = seq_read_extra;
    return slots;
}

// The slots of the types without code 0: as seq_record_slots<H>, with a
// set_sample_rate slot that keeps the internal clock on tempo.
template <class H>
constexpr t_module_slots seq_gate_record_slots()
{
    t_module_slots slots = seq_record_slots<H>();
    slots.set_sample_rate = seq_set_sample_rate;
    return slots;
}

// The type record of a sequencer type: 3 inputs, the given outputs (those
// MOM text wires), the standard arguments, the transport controls as rows,
// its catalogue entry (seq_entry, sequencer_entry.h); every sequencer posts
// to its panel while running and draws random orders.
constexpr t_type_record seq_type_record(const char* name, t_module* (*create)(const char*), int outputs,
                                        const t_module_slots& slots, const t_type_entry* entry)
{
    return {
        .name = name,
        .create = create,
        .inputs = 3,
        .outputs = outputs,
        .arguments = kStandardArguments,
        .slots = slots,
        .shared = shared_gui | shared_rand,
        .rows = kSeqControlRows,
        .state = {.positional = seq_read_positional},
        .keeps_silence = false,
        .entry = entry,
    };
}
