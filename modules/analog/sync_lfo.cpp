// The tempo-synced LFO: its own clock or input 1, the tick-counting phase,
// the four waves, resets, the controls and both state forms.
#include "modules/analog/sync_lfo.h"

#include "modular/audio_rand.h"
#include "modules/module_support.h"
#include "modules/tempo_sync.h"

#include <climits>
#include <cmath>
#include <istream>
#include <string>

namespace {

t_sync_lfo* as_lfo(t_module* m)
{
    return static_cast<t_sync_lfo*>(m);
}

// The tempo stays within 1..999.9 beats per minute, so the half period is
// always finite and positive.
int clamp_coarse(int v)
{
    return v < 1 ? 1 : v > 999 ? 999 : v;
}
int clamp_fine(int v)
{
    return v < 0 ? 0 : v > 9 ? 9 : v;
}
// Steps index the 25 divisions: others are ignored.
void set_steps(t_sync_lfo* s, int v)
{
    if (v >= 0 && v < kSyncDivisionCount)
        s->steps = v;
}

void update_tempo(t_sync_lfo* s)
{
    s->tempo = static_cast<float>(s->tempo_coarse) + static_cast<float>(s->tempo_fine) * 0.1f;
    s->half_period = 30.0f * s->sample_rate / (s->tempo * 240.0f);
}

void update_ticks(t_sync_lfo* s)
{
    s->ticks_per_cycle = static_cast<int>(60.0f * sync_division_beats()[s->steps]);
}

void update_shape(t_sync_lfo* s)
{
    const float width = static_cast<float>(s->pulse_width);
    s->square_threshold = width * 0.00708661415f + 0.05f;
    s->pulse_fraction = width * 0.00787401572f;
    s->fall = -2.0f / s->pulse_fraction;
    s->rise = 2.0f / (1.0f - s->pulse_fraction);
    s->rise_offset = -1.0f - s->rise * s->pulse_fraction;
    s->start = 1.0f;
}

void update_amplitude(t_sync_lfo* s)
{
    if (s->polarity == 0)
        s->amplitude = 1.0f;
    else if (s->polarity == 1)
        s->amplitude = -1.0f;
}

// The wave value at the phase (below 1).
template <int Wave>
inline float wave_value(const t_sync_lfo* s, float phase)
{
    if constexpr (Wave == sync_lfo_square) {
        return phase <= s->square_threshold ? s->amplitude : -s->amplitude;
    } else if constexpr (Wave == sync_lfo_sine) {
        const float w = (phase - 0.25f) - std::floor(phase - 0.25f);
        return (20.785267f * w * w * w - 31.177902f * w * w + 10.392633f * w) * s->amplitude;
    } else if constexpr (Wave == sync_lfo_random) {
        return s->random_value;
    } else {
        return phase < s->pulse_fraction ? (s->fall * phase + s->start) * s->amplitude
                                         : (s->rise * phase + s->rise_offset) * s->amplitude;
    }
}

inline int count_up(int v)
{
    return v < INT_MAX ? v + 1 : v;
}

// One sample: reset, clock, edge, wave. out1, out2 and out3 receive the
// clock, the reset pulse and the wave.
template <int Wave>
inline void step(t_sync_lfo* s, float in1, float in2, float* out1, float* out2, float* out3)
{
    if (s->reset_request) {
        *out2 = 1.0f;
        s->reset_request = 0;
        s->phase = 0.0f;
        s->tick_count = 0;
    } else if (in2 >= 0.1f) {
        if (!s->reset_input_latch) {
            *out2 = 1.0f;
            s->reset_input_latch = 1;
            s->phase = 0.0f;
            s->tick_count = 0;
        } else {
            *out2 = 0.0f;
        }
    } else {
        *out2 = 0.0f;
        s->reset_input_latch = 0;
    }

    if (s->clock_source == 0) {
        s->clock_counter += 1.0f;
        if (s->clock_counter > s->half_period) {
            s->clock_level = s->clock_level > 0.5f ? 0.0f : 1.0f;
            s->clock_counter -= s->half_period;
        }
    } else if (s->clock_source == 1) {
        s->clock_level = in1;
    }
    // Other sources hold the level.
    *out1 = s->clock_level;
    const bool low = s->clock_level < 0.1f;

    if (s->edge_latch && low) {
        s->edge_latch = 0;
        s->samples_since_edge = count_up(s->samples_since_edge);
    } else if (!low && !s->edge_latch) {
        const float since = static_cast<float>(s->samples_since_edge);
        if (s->tick_count < s->ticks_per_cycle) {
            s->increment = (1.0f - s->phase) / (static_cast<float>(s->ticks_per_cycle - s->tick_count) * since);
            s->tick_count += 1;
        } else {
            s->phase = 0.0f;
            s->increment = 1.0f / (static_cast<float>(s->ticks_per_cycle) * since);
            s->tick_count = 1;
            s->random_value = static_cast<float>(audio_rand()) * 9.31322575e-10f - 1.0f;
        }
        if (s->increment < 0.0f || std::isnan(s->increment)) {
            s->phase = 1.0f;
            s->increment = 0.0f;
        }
        s->edge_latch = 1;
        s->samples_since_edge = 1;
    } else {
        s->samples_since_edge = count_up(s->samples_since_edge);
    }

    if (s->phase < 1.0f) {
        s->last_output = wave_value<Wave>(s, s->phase);
        s->phase += s->increment;
    }
    *out3 = s->last_output;
}

template <int Wave>
void sync_lfo_process(t_module* m, int n)
{
    if (!m->buffers)
        return;
    t_sync_lfo* s = as_lfo(m);
    const float* in1 = m->buffers[0].samples;
    const float* in2 = m->buffers[1].samples;
    float* out1 = m->buffers[2].samples;
    float* out2 = m->buffers[3].samples;
    float* out3 = m->buffers[4].samples;
    for (int i = 0; i < n; ++i)
        step<Wave>(s, in1[i], in2[i], &out1[i], &out2[i], &out3[i]);
}

template <int Wave>
void sync_lfo_tick(t_module* m)
{
    sync_lfo_process<Wave>(m, 1);
}

void install_wave(t_sync_lfo* s)
{
    switch (s->wave_type) {
    case sync_lfo_square:
        s->slots.process = sync_lfo_process<sync_lfo_square>;
        s->slots.tick = sync_lfo_tick<sync_lfo_square>;
        break;
    case sync_lfo_sine:
        s->slots.process = sync_lfo_process<sync_lfo_sine>;
        s->slots.tick = sync_lfo_tick<sync_lfo_sine>;
        break;
    case sync_lfo_random:
        s->slots.process = sync_lfo_process<sync_lfo_random>;
        s->slots.tick = sync_lfo_tick<sync_lfo_random>;
        break;
    default:
        s->slots.process = sync_lfo_process<sync_lfo_triangle>;
        s->slots.tick = sync_lfo_tick<sync_lfo_triangle>;
        break;
    }
}

// What depends on one parameter index.
void update_parameter(t_sync_lfo* s, int index)
{
    switch (index) {
    case 2:
    case 3: update_tempo(s); break;
    case 4: update_ticks(s); break;
    case 5: install_wave(s); break;
    case 6: update_amplitude(s); break;
    case 7: update_shape(s); break;
    default: break;
    }
}

template <int Index>
void apply(t_module* m, const t_position& p)
{
    t_sync_lfo* s = as_lfo(m);
    const int v = p.whole;
    switch (Index) {
    case 1: s->clock_source = v; break;
    case 2: s->tempo_coarse = clamp_coarse(v < INT_MAX ? v + 1 : v); break;
    case 3: s->tempo_fine = clamp_fine(v); break;
    case 4: set_steps(s, v); break;
    case 5: s->wave_type = v; break;
    case 6: s->polarity = v; break;
    case 7: s->pulse_width = v; break;
    default: break;
    }
    update_parameter(s, Index);
}

// Reset: 1 acts once, until a 0 clears the latch.
void apply_reset(t_module* m, const t_position& p)
{
    t_sync_lfo* s = as_lfo(m);
    if (p.whole == 1) {
        if (!s->reset_message_latch) {
            s->reset_request = 1;
            s->reset_message_latch = 1;
        }
    } else if (p.whole == 0) {
        s->reset_message_latch = 0;
    }
}

void ignore_position(t_module*, const t_position&) {}

int report_coarse(t_module* m)
{
    return as_lfo(m)->tempo_coarse - 1;
}

void read_coarse(t_module* m, const std::string& value)
{
    as_lfo(m)->tempo_coarse = clamp_coarse(state_atoi(value));
}
void read_fine(t_module* m, const std::string& value)
{
    as_lfo(m)->tempo_fine = clamp_fine(state_atoi(value));
}
void read_steps(t_module* m, const std::string& value)
{
    set_steps(as_lfo(m), state_atoi(value));
}

// The older form: bare numbers, seven at a time (clock source, tempo,
// tenths, steps, wave type, polarity, pulse width), to the block's end.
void read_legacy_state(t_module* m, std::istream& in)
{
    t_sync_lfo* s = as_lfo(m);
    std::string word;
    for (int k = 0;; k = (k + 1) % 7) {
        if (state_at_block_end(in))
            return;
        if (!state_read_bounded_word(in, word, 127)) {
            state_skip_block(in);   // a word too long to be a number, or the text's end
            return;
        }
        const int v = state_atoi(word);
        switch (k) {
        case 0: s->clock_source = v; break;
        case 1: s->tempo_coarse = clamp_coarse(v); break;
        case 2: s->tempo_fine = clamp_fine(v); break;
        case 3: set_steps(s, v); break;
        case 4: s->wave_type = v; break;
        case 5: s->polarity = v; break;
        default: s->pulse_width = v; break;
        }
    }
}

void sync_lfo_after_read(t_module* m, int)
{
    sync_lfo_update(m);
}

constexpr t_param_row kRows[] = {
    {1, "clock_source_param", apply<1>, report_int_field<&t_sync_lfo::clock_source>,
     write_int<&t_sync_lfo::clock_source>, read_int<&t_sync_lfo::clock_source>},
    {2, "tempo_coarse_param", apply<2>, report_coarse, write_int<&t_sync_lfo::tempo_coarse>, read_coarse},
    {3, "tempo_fine_param", apply<3>, report_int_field<&t_sync_lfo::tempo_fine>, write_int<&t_sync_lfo::tempo_fine>,
     read_fine},
    {4, "steps_param", apply<4>, report_int_field<&t_sync_lfo::steps>, write_int<&t_sync_lfo::steps>, read_steps},
    {5, "wave_type_param", apply<5>, report_int_field<&t_sync_lfo::wave_type>, write_int<&t_sync_lfo::wave_type>,
     read_int<&t_sync_lfo::wave_type>},
    {6, "wave_polarity_param", apply<6>, report_int_field<&t_sync_lfo::polarity>, write_int<&t_sync_lfo::polarity>,
     read_int<&t_sync_lfo::polarity>},
    {7, "pulse_width_param", apply<7>, report_int_field<&t_sync_lfo::pulse_width>,
     write_int<&t_sync_lfo::pulse_width>, read_int<&t_sync_lfo::pulse_width>},
    // The panel's tempo entry: its messages change nothing.
    {8, "tempo", ignore_position, nullptr, nullptr, nullptr},
    {9, "reset", apply_reset, nullptr, nullptr, nullptr},
};

}  // namespace

void sync_lfo_update(t_module* m)
{
    t_sync_lfo* s = as_lfo(m);
    update_tempo(s);
    update_ticks(s);
    update_shape(s);
    install_wave(s);
    update_amplitude(s);
}

void sync_lfo_set_sample_rate(t_module* m, int rate)
{
    t_sync_lfo* s = as_lfo(m);
    s->sample_rate = static_cast<float>(rate);
    update_tempo(s);
}

const t_type_record sync_lfo_type = {
    .name = "sync_lfo",
    .create = create_sync_lfo,
    .inputs = 2,
    .outputs = 3,
    .arguments = kStandardArguments,
    .slots = {.tick = sync_lfo_tick<sync_lfo_triangle>,
              .process = sync_lfo_process<sync_lfo_triangle>,
              .set_sample_rate = sync_lfo_set_sample_rate},
    .shared = shared_rand,
    .rows = kRows,
    .state = {.lead = 0,
              .width = 21,
              .words = t_state_words::next_pairs,
              .max_word = 127,
              .positional = read_legacy_state,
              .after_read = sync_lfo_after_read},
    .unknown = t_unknown_report::zero_refused,
    .keeps_silence = false,
};

t_module* create_sync_lfo(const char* text)
{
    t_rate_block_name c;
    if (scan_rate_block_name(text, &c) != 3)
        return nullptr;
    t_sync_lfo* s = module_new<t_sync_lfo>(sync_lfo_type, c.name, 2, 3);
    if (!s)
        return nullptr;
    s->sample_rate = c.rate;
    s->clock_source = 0;
    s->tempo_coarse = 120;
    s->tempo_fine = 0;
    s->steps = 7;
    s->wave_type = sync_lfo_triangle;
    s->polarity = 0;
    s->pulse_width = 64;
    s->amplitude = 1.0f;
    s->phase = 0.0f;
    s->increment = 0.0f;
    s->samples_since_edge = 0;
    s->tick_count = 0;
    s->random_value = 0.0f;
    s->reset_input_latch = 0;
    s->reset_request = 0;
    s->reset_message_latch = 0;
    s->clock_level = 0.0f;
    s->edge_latch = 0;
    s->clock_counter = 0.0f;
    s->last_output = 0.0f;
    sync_lfo_update(s);
    return s;
}
