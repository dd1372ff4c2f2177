// Switch modules: "on_off" to "on_off4".
#include "modules/analog/on_off.h"

#include "modules/module_support.h"

#include <cctype>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

// Runs one to four independent on/off channels, each passing or muting its input under a gain that
// fades when a message switches it. Messages and state text reach the gains through parameter rows
// bound to a channel at compile time; the audio functions advance the fades and read the same
// gains. Buffers hold the inputs first and the outputs after them, so channel k writes to buffer
// switches + k. A type record ties together the rows, panel and audio functions for one switch
// count, and the creators build a module from that record.
static t_on_off* as_on_off(t_module* m) { return static_cast<t_on_off*>(m); }

// Splits gains into on and off once no fade is running. State text may leave a gain other than 0
// or 1: at 0.5 the idle channel counts as on and passes its input unscaled.
constexpr float kOnThreshold = 0.1f;

// Parameter indices of each switch's light, by switch count.
static constexpr int light_index(int switches, int k)
{
    // Switches take indices 1 to N and the lights follow: 2 for one switch, 3 and 4 for two, 5 to
    // 7 for three, 5 to 8 for four. With three switches index 4 stays unused. The led_index values
    // in kSwitchPanels must agree with these.
    switch (switches) {
    case 1: return 2;
    case 2: return 3 + k;
    default: return 5 + k;
    }
}

// Handles a single frame with the same rule as on_off_process, so a fade begun in one can carry on
// in the other through the shared ramp.
static void on_off_tick(t_module* m)
{
    t_on_off* s = as_on_off(m);
    for (int k = 0; k < s->switches; ++k) {
        t_ramp& r = s->gains[k];
        const float x = m->buffers[k].samples[0];
        float* out = m->buffers[s->switches + k].samples;
        if (r.count > 0) {
            ramp_advance(&r);
            out[0] = x * r.current;
        } else {
            // An idle channel is gated rather than multiplied, so the input passes bit for bit or
            // is replaced by exact zero.
            out[0] = r.current < kOnThreshold ? 0.0f : x;
        }
    }
}

// Without a fade running the block is a copy or zeros; a fade multiplies
// until it ends, then the rest of the block is a copy or zeros.
static void on_off_process(t_module* m, int n)
{
    t_on_off* s = as_on_off(m);
    for (int k = 0; k < s->switches; ++k) {
        t_ramp& r = s->gains[k];
        const float* in = m->buffers[k].samples;
        float* out = m->buffers[s->switches + k].samples;
        int i = 0;
        // The fade may end inside the block, and i keeps the place: if it ends after 10 of 64
        // frames, the code below fills the other 54.
        for (; i < n && r.count > 0; ++i) {
            ramp_advance(&r);
            out[i] = in[i] * r.current;
        }
        // The fade used up the whole block; testing the gain now would be of no use, as no frames
        // are left to fill.
        if (i >= n)
            continue;
        // When input and output share a buffer the samples are already in place, so an open
        // channel needs no copy. memmove also allows for partly overlapping buffers.
        if (r.current < kOnThreshold)
            memset(out + i, 0, static_cast<size_t>(n - i) * sizeof(float));
        else if (in != out)
            memmove(out + i, in + i, static_cast<size_t>(n - i) * sizeof(float));
    }
}

// Rows of switch K (0..3) of a module of N switches: index K + 1 switches
// it (and has its light read again), light_index(N, K) is its light.
template <int N, int K>
static void apply_switch(t_module* m, const t_position& p)
{
    // Any non-zero whole position switches on, negative ones included, and the gain heads for
    // exactly 1 or 0.
    ramp_start(&as_on_off(m)->gains[K], p.whole != 0 ? 1.0f : 0.0f);
    if (m->gui)
        m->gui->PushParameter(m, light_index(N, K));
}

// Reads the target rather than the current gain, so the button and its light show the new state as
// soon as a fade starts. The switch row and the light row of a channel share this function.
template <int K>
static int report_switch(t_module* m)
{
    return as_on_off(m)->gains[K].target > kOnThreshold ? 1 : 0;
}

// Saving the target means that a state written in mid-fade records where the switch is going, not
// a passing gain.
template <int K>
static bool write_switch(t_module* m, std::string& value)
{
    value = state_float_text(as_on_off(m)->gains[K].target);
    return true;
}

// A state value sets a switch at once, without a fade; a value that is not
// finite is refused.
template <int K>
static void read_switch(t_module* m, const std::string& value)
{
    float v = 0.0f;
    if (state_read_float(value, &v))
        ramp_jump(&as_on_off(m)->gains[K], v);
}

// K is zero-based while parameter indices start at 1. N matters only to apply_switch, which needs
// it to find the light, so it must be the switch count of the module that uses the row.
template <int N, int K>
static constexpr t_param_row switch_row(const char* key)
{
    return {K + 1, key, apply_switch<N, K>, report_switch<K>, write_switch<K>, read_switch<K>};
}

// A light has no gain of its own: it reports its switch's state, and the row has no function to
// apply, write or read a value.
template <int N, int K>
static constexpr t_param_row light_row()
{
    return {light_index(N, K), "light", nullptr, report_switch<K>, nullptr, nullptr};
}

// Every row in a table must carry the same N as the record it is given to; a wrong N would refresh
// the wrong light index.
static constexpr t_param_row kOnOffRows[] = {switch_row<1, 0>("on_off"), light_row<1, 0>()};
static constexpr t_param_row kOnOff2Rows[] = {switch_row<2, 0>("on_off"), switch_row<2, 1>("on_off2"),
                                              light_row<2, 0>(), light_row<2, 1>()};
static constexpr t_param_row kOnOff3Rows[] = {switch_row<3, 0>("on_off"), switch_row<3, 1>("on_off2"),
                                              switch_row<3, 2>("on_off3"), light_row<3, 0>(), light_row<3, 1>(),
                                              light_row<3, 2>()};
static constexpr t_param_row kOnOff4Rows[] = {
    switch_row<4, 0>("on_off"), switch_row<4, 1>("on_off2"), switch_row<4, 2>("on_off3"), switch_row<4, 3>("on_off4"),
    light_row<4, 0>(),          light_row<4, 1>(),           light_row<4, 2>(),           light_row<4, 3>()};

// Positional form of the two- to four-switch blocks: groups of one number per
// switch until "}". The two-switch form sets the gains at once, the others
// fade to them.
static void read_positional(t_module* m, std::istream& in)
{
    // Groups may repeat, and a later one overrides an earlier one: with two switches, "1 0 0 1 }"
    // leaves the first off and the second on.
    t_on_off* s = as_on_off(m);
    std::string word;
    for (;;) {
        in >> std::ws;
        // The closing brace is looked for between groups, before the first number of the next one.
        if (in.peek() == '}') {
            in.get();
            return;
        }
        for (int k = 0; k < s->switches; ++k) {
            // At the end of the text the extraction leaves the string as it was; without clearing,
            // the last number would be read again and again and the loop would not end.
            word.clear();
            in >> word;
            if (word.empty())
                return;   // end of the text
            float v = 0.0f;
            // A refused word still uses up its switch's place: with two switches, "inf 1" leaves
            // the first gain alone and sets the second to 1.
            if (!state_read_float(word, &v))
                continue;
            if (s->switches == 2)
                ramp_jump(&s->gains[k], v);
            else
                ramp_start(&s->gains[k], v);
        }
    }
}

// The panel: per channel a button, its LED and the word "on".
struct t_switch_panel {
    int button_y[4];
    int led_y[4];
    int word_y[4];
    // The parameter index each LED shows, equal to light_index for the same switch count and
    // channel.
    int led_index[4];
};
// Row N - 1 belongs to the module with N switches. Entries past the Nth are zero and are not read,
// because the layout loop stops at N.
constexpr t_switch_panel kSwitchPanels[4] = {
    {{54}, {53}, {67}, {2}},
    {{41, 73}, {40, 72}, {54, 86}, {3, 4}},
    {{28, 60, 89}, {27, 59, 88}, {39, 73, 102}, {5, 6, 7}},
    {{15, 47, 76, 106}, {14, 46, 75, 105}, {28, 60, 89, 119}, {5, 6, 7, 8}},
};

template <int N>
static const char* switches_layout()
{
    // Each N has its own static string, built on the first call and kept until the program ends,
    // so the returned pointer stays valid.
    static const std::string layout = [] {
        const t_switch_panel& panel = kSwitchPanels[N - 1];
        std::string text = "WIDTH 68\n";
        for (int k = 0; k < N; ++k) {
            // The button is tied to index k + 1, the index switch_row gives the same channel;
            // changing one without the other would break the link between panel and switch.
            text += panel_line("CLEAR_SQUARE_BUTTON", 9, panel.button_y[k], 0, 3, k + 1);
            text += panel_line("LED", 29, panel.led_y[k], 0, 1, panel.led_index[k], "red");
            text += panel_line("WORD", 32, panel.word_y[k], 0, 0, 0, "on");
        }
        return text;
    }();
    return layout.c_str();
}

constexpr t_type_control kOnOffControls[] = {{"on_off", "On/Off", "Switch on or off"}};
// Shared by the multi-switch entries, which take the first two, three or four elements. The order
// must therefore follow the channels, and the keys must match those in the row tables.
constexpr t_type_control kChannelControls[] = {
    {"on_off", "On/Off #1", "Switch on or off channel #1"},
    {"on_off2", "On/Off #2", "Switch on or off channel #2"},
    {"on_off3", "On/Off #3", "Switch on or off channel #3"},
    {"on_off4", "On/Off #4", "Switch on or off channel #4"},
};
constexpr const char* kOnOffInlets[] = {"Input Signal"};
constexpr const char* kOnOffOutlets[] = {"Output Signal"};
constexpr const char* kOnOff2Inlets[] = {"input signal #1", "input signal #2"};
constexpr const char* kOnOff2Outlets[] = {"output signal #1", "output signal #2"};
constexpr const char* kOnOff3Inlets[] = {"input 1 signal", "input 2 signal", "input 3 signal"};
constexpr const char* kOnOff3Outlets[] = {"output 1 signal", "output 2 signal", "output 3 signal"};
constexpr const char* kOnOff4Inlets[] = {"Input Signal", "Input Signal", "Input Signal", "Input Signal"};
constexpr const char* kOnOff4Outlets[] = {"Output Signal", "Output Signal", "Output Signal", "Output Signal"};

// Holds the layout function rather than its text, so the string is not built until someone calls
// it. The template argument must match the switch count of the record using the entry.
constexpr t_type_entry kOnOffEntry = {
    .category = "Routing",
    .name = "On/Off",
    .help = "{{\\b On/Off} \\par This module switch on or off its input (without click).\\par \\par} ",
    .controls = kOnOffControls,
    .inlets = kOnOffInlets,
    .outlets = kOnOffOutlets,
    .make_layout = switches_layout<1>,
};
constexpr t_type_entry kOnOff2Entry = {
    .category = "Routing",
    .name = "On/Off 2",
    .help = "{{\\b On/Off 2} \\par This module has two channels; each is switched on or off (without "
            "click).\\par \\par} ",
    .controls = std::span<const t_type_control>(kChannelControls, 2),
    .inlets = kOnOff2Inlets,
    .outlets = kOnOff2Outlets,
    .make_layout = switches_layout<2>,
};
constexpr t_type_entry kOnOff3Entry = {
    .category = "Routing",
    .name = "On/Off 3",
    .help = "{{\\b On/Off 3} \\par This module has three channels; each is switched on or off (without "
            "click).\\par \\par} ",
    .controls = std::span<const t_type_control>(kChannelControls, 3),
    .inlets = kOnOff3Inlets,
    .outlets = kOnOff3Outlets,
    .make_layout = switches_layout<3>,
};
constexpr t_type_entry kOnOff4Entry = {
    .category = "Routing",
    .name = "On/Off 4",
    .help = "{{\\b On/Off 4} \\par This module has four channels; each is switched on or off (without "
            "click).\\par \\par} ",
    .controls = std::span<const t_type_control>(kChannelControls, 4),
    .inlets = kOnOff4Inlets,
    .outlets = kOnOff4Outlets,
    .make_layout = switches_layout<4>,
};

// Keeps a view of rows and the address of entry without copying either, so both must outlive the
// record; the callers pass objects of static storage.
static constexpr t_type_record switches_record(const char* name, t_module* (*create)(const char*), int n,
                                               std::span<const t_param_row> rows, const t_type_entry& entry)
{
    return {
        .name = name,
        .create = create,
        .inputs = n,
        .outputs = n,
        .arguments = kStandardArguments,
        .slots = {.tick = on_off_tick, .process = on_off_process, .set_sample_rate = keep_sample_rate<t_on_off>},
        .shared = shared_undeclared,
        .rows = rows,
        // The one-switch block has its own look; the others also take the
        // positional form.
        .state = n == 1 ? t_state_form{.width = 13, .words = t_state_words::next_pairs, .max_word = 127}
                        : t_state_form{.lead = 0, .width = 12, .words = t_state_words::next_pairs,
                                       .positional = read_positional},
        .keeps_silence = true,
        .entry = &entry,
    };
}

const t_type_record on_off_type = switches_record("on_off", create_on_off, 1, kOnOffRows, kOnOffEntry);
const t_type_record on_off2_type = switches_record("on_off2", create_on_off2, 2, kOnOff2Rows, kOnOff2Entry);
const t_type_record on_off3_type = switches_record("on_off3", create_on_off3, 3, kOnOff3Rows, kOnOff3Entry);
const t_type_record on_off4_type = switches_record("on_off4", create_on_off4, 4, kOnOff4Rows, kOnOff4Entry);

// The record decides the number of channels, so one function serves all four types. Returns null
// when module_new yields no module.
static t_module* create_switches(const char* text, const t_type_record& record)
{
    const t_creation_fields c = creation_read(record, text);
    // Inputs and outputs are equal in number, one pair per switch. The count is stored in the
    // module below, where the audio functions use it to find the output buffers.
    const int switches = record.inputs;
    auto* s = module_new<t_on_off>(record, c.name, switches, switches);
    if (!s)
        return nullptr;
    s->sample_rate = c.rate;
    s->switches = switches;
    // Covers the whole gains array, not just the channels in use. With a starting gain of 0, a new
    // module is silent until a message or state text switches a channel on.
    for (t_ramp& r : s->gains)
        ramp_init(&r, 0.0f, kOnOffFade);
    return s;
}

// Each creator differs only in the record it passes, which must be the one that names it as its
// create function.
t_module* create_on_off(const char* text) { return create_switches(text, on_off_type); }
t_module* create_on_off2(const char* text) { return create_switches(text, on_off2_type); }
t_module* create_on_off3(const char* text) { return create_switches(text, on_off3_type); }
t_module* create_on_off4(const char* text) { return create_switches(text, on_off4_type); }
