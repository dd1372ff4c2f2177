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

// The catalogue entry.
constexpr t_type_control kSyncLfoControls[] = {
    {"tempo_coarse_param", "Tempo Coarse", "Set the tempo coarse value"},
    {"tempo_fine_param", "Tempo Fine", "Set the tempo fine value"},
    {"tempo", "Tempo", "Set the tempo value"},
    {"clock_source_param", "Clock Source", "Select the clock source"},
    {"wave_type_param", "Wave Type", "Set the wave type"},
    {"pulse_width_param", "Pulse Width", "Set the pulse width"},
    {"steps_param", "Rate", "Set Lfo rate in steps"},
    {"wave_polarity_param", "Polarity", "Set polarity of signal"},
    {"reset", "Reset", "Reset Signal"},
};
constexpr const char* kSyncLfoInlets[] = {"Sync Input", "Reset Input"};
constexpr const char* kSyncLfoOutlets[] = {"Sync Output", "Reset Output", "Signal Output"};
constexpr t_type_entry kSyncLfoEntry = {
    .category = "Generators",
    .name = "Sync Lfo",
    .help =
        "{{\\b Sync Lfo} \\par A low-frequency oscillator locked to a tempo: each cycle lasts a number "
        "of steps of its clock, the panel's own tempo or the sync signal on inlet 1. \\par The first "
        "outlet is a clock for modules with a sync inlet (sequencers, the Sync Delay), the second a "
        "reset signal, the third a sawtooth, random, triangle, square or sine wave chosen on the "
        "panel. \\par A rising edge on inlet 2 or the reset button restarts the cycle. \\par} ",
    .controls = kSyncLfoControls,
    .inlets = kSyncLfoInlets,
    .outlets = kSyncLfoOutlets,
    .layout =
        "WIDTH 90\n"
        "SMALL_LCD_DECO_TEMPO 33, 4, 0, 0, 0\n"
        "SMALL_LCD_TEXT_SELECTOR 38, 9, 0, 998, 2, \"  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 79 80 81 82 83 84 85 86 87 88 89 90 91 92 93 94 95 96 97 98 99100101102103104105106107108109110111112113114115116117118119120121122123124125126127128129130131132133134135136137138139140141142143144145146147148149150151152153154155156157158159160161162163164165166167168169170171172173174175176177178179180181182183184185186187188189190191192193194195196197198199200201202203204205206207208209210211212213214215216217218219220221222223224225226227228229230231232233234235236237238239240241242243244245246247248249250251252253254255256257258259260261262263264265266267268269270271272273274275276277278279280281282283284285286287288289290291292293294295296297298299300301302303304305306307308309310311312313314315316317318319320321322323324325326327328329330331332333334335336337338339340341342343344345346347348349350351352353354355356357358359360361362363364365366367368369370371372373374375376377378379380381382383384385386387388389390391392393394395396397398399400401402403404405406407408409410411412413414415416417418419420421422423424425426427428429430431432433434435436437438439440441442443444445446447448449450451452453454455456457458459460461462463464465466467468469470471472473474475476477478479480481482483484485486487488489490491492493494495496497498499500501502503504505506507508509510511512513514515516517518519520521522523524525526527528529530531532533534535536537538539540541542543544545546547548549550551552553554555556557558559560561562563564565566567568569570571572573574575576577578579580581582583584585586587588589590591592593594595596597598599600601602603604605606607608609610611612613614615616617618619620621622623624625626627628629630631632633634635636637638639640641642643644645646647648649650651652653654655656657658659660661662663664665666667668669670671672673674675676677678679680681682683684685686687688689690691692693694695696697698699700701702703704705706707708709710711712713714715716717718719720721722723724725726727728729730731732733734735736737738739740741742743744745746747748749750751752753754755756757758759760761762763764765766767768769770771772773774775776777778779780781782783784785786787788789790791792793794795796797798799800801802803804805806807808809810811812813814815816817818819820821822823824825826827828829830831832833834835836837838839840841842843844845846847848849850851852853854855856857858859860861862863864865866867868869870871872873874875876877878879880881882883884885886887888889890891892893894895896897898899900901902903904905906907908909910911912913914915916917918919920921922923924925926927928929930931932933934935936937938939940941942943944945946947948949950951952953954955956957958959960961962963964965966967968969970971972973974975976977978979980981982983984985986987988989990991992993994995996997998999\", 3\n"
        "SMALL_LCD_TEXT_SELECTOR 59, 9, 0, 9, 3, \"0123456789\", 1\n"
        "SELECTOR2            13, 3, 0, 2, 1\n"
        "SELECTOR4            13, 32, 0, 4, 5\n"
        "SMALL_BLACK_KNOB     25, 78, 0, 127, 7\n"
        "SMALL_LCD_DECO3      42, 32, 0, 0, 0, \n"
        "SMALL_LCD_TEXT_SELECTOR 47, 37, 0, 24, 4, \"1/41/2  14/3  28/3  3  4  5  6  7  8  9 10 12 13 14 15 16 20 24 28 32 48 64\", 3\n"
        "MINI_ROUNDED_BUTTON  15, 110, 0, 2, 6\n"
        "MINI_ROUNDED_BUTTON  49, 110, 0, 1, 9\n"
        "WORD                 47, 24, 0, 0, 0, tempo\n"
        "WORD                 3, 4, 0, 0, 0, ext\n"
        "WORD                 3, 16, 0, 0, 0, int\n"
        "WORD                 4, 25, 0, 0, 0, source\n"
        "WORD                 6, 66, 0, 0, 0, wavetype\n"
        "WORD                 31, 104, 0, 0, 0, pw\n"
        "WORD                 52, 52, 0, 0, 0, steps\n"
        "WORD                 7, 128, 0, 0, 0, polarity\n"
        "WORD                 47, 128, 0, 0, 0, reset\n"
        "TEXT                 3, 34, 0, 127, 0, #\n"
        "TEXT                 3, 42, 0, 127, 0, !\n"
        "TEXT                 3, 50, 0, 127, 0, *\n"
        "TEXT                 3, 58, 0, 127, 0, $\n",
};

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
    .entry = &kSyncLfoEntry,
};

t_module* create_sync_lfo(const char* text)
{
    const t_creation_fields c = creation_read(sync_lfo_type, text);
    if (!c.complete())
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
