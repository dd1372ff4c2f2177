// The logic gates and the toggle.
#include "modules/analog/logic.h"

#include "modules/module_support.h"

namespace {

// Compares input samples and writes outputs of exactly 1.0 or 0.0. A gate is a stateless rule
// function, bound as a template argument into a one-sample and a block routine that gate_record
// places in the type's record. The toggle has its own pair of routines around toggle_step, and
// keeps its state and edge flags in the module. Creation runs from an exported creator through
// create_logic with that type's record. Buffers hold the inputs first and then the output, so the
// input count is also the index of the output buffer.
constexpr float kTrue = 0.1f;   // a gate input above this is true

float out_of(bool b) { return b ? 1.0f : 0.0f; }

bool rule_and(float a, float b) { return a > kTrue && b > kTrue; }
bool rule_or(float a, float b) { return a > kTrue || b > kTrue; }
bool rule_nand(float a, float b) { return a <= kTrue || b <= kTrue; }
// Inputs of 0 and 0 give true, so zero-filled input buffers produce a block of 1.0.
bool rule_nor(float a, float b) { return a <= kTrue && b <= kTrue; }
// Exactly 0.1 on input 1 gives true whatever input 2 is, and below 0.1 on
// input 1 an input 2 of exactly 0.1 gives true: instruments rely on it.
bool rule_xor(float a, float b) { return (a > kTrue && b <= kTrue) || (a < kTrue && b >= kTrue) || a == kTrue; }
// The unnamed second parameter is there only to match the signature the templates take.
bool rule_not(float a, float) { return a <= kTrue; }
// Compares the raw levels without the 0.1 threshold: 0.02 against 0.05 is true, and equal inputs
// are false.
bool rule_less(float a, float b) { return a < b; }

template <bool (*Rule)(float, float), int Inputs>
void gate_tick(t_module* m)
{
    // With one input, buffers[1] is the output buffer, so reading it here would feed the gate its
    // own previous result; the rule gets 0 instead.
    const float b = Inputs > 1 ? m->buffers[1].samples[0] : 0.0f;
    m->buffers[Inputs].samples[0] = out_of(Rule(m->buffers[0].samples[0], b));
}

template <bool (*Rule)(float, float), int Inputs>
void gate_process(t_module* m, int n)
{
    const float* a = m->buffers[0].samples;
    // A one-input gate points b at its first input, so the loop can read b[i] without a test on
    // each sample.
    const float* b = Inputs > 1 ? m->buffers[1].samples : a;
    float* out = m->buffers[Inputs].samples;
    for (int i = 0; i < n; ++i)
        out[i] = out_of(Rule(a[i], b[i]));
}

// Shared by all the creators here. The inputs argument must equal the record's own count, because
// the routines find the output buffer by that number. Only sample_rate is set, so a toggle's
// starting state and edge flags are whatever module_new leaves in them.
template <class T>
T* create_logic(const t_type_record& record, int inputs, const char* text)
{
    const t_creation_fields c = creation_read(record, text);
    auto* g = module_new<T>(record, c.name, inputs, 1);
    if (g)
        g->sample_rate = c.rate;
    return g;
}

// The catalogue entries: an input or two, one output.
constexpr const char* kOneInlet[] = {"Input Signal"};
constexpr const char* kTwoInlets[] = {"Input Signal #1", "Input Signal #2"};
// The order follows the buffers: toggle_step takes buffers[0] as the signal that flips and
// buffers[1] as the reset.
constexpr const char* kToggleInlets[] = {"Input Signal", "Input Reset"};
constexpr const char* kOutlets[] = {"Output Signal"};

constexpr t_type_entry kNotEntry = {
    .category = "Logic",
    .name = "Not",
    .help = "{{\\b Not} \\par This module outputs the logical NOT of its input. \\par An input above 0.1 V "
            "is true, below 0.1 V false; a true output is 1 V, a false one 0 V.\\par} ",
    .inlets = kOneInlet,
    .outlets = kOutlets,
};
constexpr t_type_entry kAndEntry = {
    .category = "Logic",
    .name = "And",
    .help = "{{\\b And} \\par This module outputs the logical AND of its two inputs. \\par An input above "
            "0.1 V is true, below 0.1 V false; a true output is 1 V, a false one 0 V.\\par} ",
    .inlets = kTwoInlets,
    .outlets = kOutlets,
};
constexpr t_type_entry kNandEntry = {
    .category = "Logic",
    .name = "Nand",
    .help = "{{\\b Nand} \\par This module outputs the logical NAND of its two inputs: AND followed by NOT. "
            "\\par An input above 0.1 V is true, below 0.1 V false; a true output is 1 V, a false one 0 "
            "V.\\par} ",
    .inlets = kTwoInlets,
    .outlets = kOutlets,
};
constexpr t_type_entry kOrEntry = {
    .category = "Logic",
    .name = "Or",
    .help = "{{\\b Or} \\par This module outputs the logical OR of its two inputs. \\par An input above 0.1 "
            "V is true, below 0.1 V false; a true output is 1 V, a false one 0 V.\\par} ",
    .inlets = kTwoInlets,
    .outlets = kOutlets,
};
constexpr t_type_entry kNorEntry = {
    .category = "Logic",
    .name = "Nor",
    .help = "{{\\b Nor} \\par This module outputs the logical NOR of its two inputs: OR followed by NOT. "
            "\\par An input above 0.1 V is true, below 0.1 V false; a true output is 1 V, a false one 0 "
            "V.\\par} ",
    .inlets = kTwoInlets,
    .outlets = kOutlets,
};
constexpr t_type_entry kXorEntry = {
    .category = "Logic",
    .name = "Xor",
    .help = "{{\\b Xor} \\par This module outputs the exclusive OR of its two inputs: true when exactly one "
            "is true. \\par An input above 0.1 V is true, below 0.1 V false; a true output is 1 V, a false "
            "one 0 V.\\par} ",
    .inlets = kTwoInlets,
    .outlets = kOutlets,
};
constexpr t_type_entry kLessEntry = {
    .category = "Logic",
    .name = "Less",
    .help = "{{\\b Less} \\par This module outputs true (1 V) when its first input is lower than its second, "
            "else false (0 V). \\par An input above 0.1 V is true, below 0.1 V false; a true output is 1 V, "
            "a false one 0 V.\\par} ",
    .inlets = kTwoInlets,
    .outlets = kOutlets,
};
constexpr t_type_entry kToggleEntry = {
    .category = "Logic",
    .name = "Toggle",
    .help = "{{\\b Toggle} \\par The output flips between true and false on each rising edge of the first "
            "input; the second input resets it to false. Useful for building counters. \\par An input above "
            "0.1 V is true, below 0.1 V false; a true output is 1 V, a false one 0 V.\\par} ",
    .inlets = kToggleInlets,
    .outlets = kOutlets,
};

// Rule and Inputs select the routine instances, so each gate gets its own pair of plain function
// pointers. The record keeps the address of entry, which must therefore outlive it; the constants
// above have static storage.
template <bool (*Rule)(float, float), int Inputs>
constexpr t_type_record gate_record(const char* name, const char* type_name, t_module* (*create)(const char*),
                                    const t_type_entry& entry)
{
    return {
        .name = name,
        .type_name = type_name,
        .create = create,
        .inputs = Inputs,
        .outputs = 1,
        .arguments = kStandardArguments,
        .slots = {.tick = gate_tick<Rule, Inputs>, .process = gate_process<Rule, Inputs>},
        .shared = shared_none,
        .keeps_silence = false,
        .entry = &entry,
    };
}

// One sample of the toggle: the reset first, then the toggle; exactly 0.1
// neither rises nor re-arms.
inline float toggle_step(t_toggle* t, float in, float reset)
{
    // Acts once per rise, so a reset held high does not block later toggles. When both inputs rise
    // in the same sample, the state is cleared here and then flipped below, giving 1.0.
    if (reset > kTrue && !t->reset_edge) {
        t->state = 0;
        t->reset_edge = 1;
    } else if (reset < kTrue && t->reset_edge) {
        t->reset_edge = 0;
    }
    // From state 0 and re-armed, the inputs 0.5, 0.5, 0.1, 0.5, 0, 0.5 give states 1, 1, 1, 1, 1,
    // 0: the 0.1 does not re-arm, so the 0.5 after it is no new edge, while the 0 does.
    if (in > kTrue && !t->toggle_edge) {
        t->state = 1 - t->state;
        t->toggle_edge = 1;
    } else if (in < kTrue && t->toggle_edge) {
        t->toggle_edge = 0;
    }
    return out_of(t->state == 1);
}

void toggle_tick(t_module* m)
{
    m->buffers[2].samples[0] = toggle_step(static_cast<t_toggle*>(m), m->buffers[0].samples[0], m->buffers[1].samples[0]);
}

void toggle_process(t_module* m, int n)
{
    // The state lives in the module, so an input that stays high across a block boundary is
    // counted as one edge. Samples must be handled in order.
    t_toggle* t = static_cast<t_toggle*>(m);
    const float* in = m->buffers[0].samples;
    const float* reset = m->buffers[1].samples;
    float* out = m->buffers[2].samples;
    for (int i = 0; i < n; ++i)
        out[i] = toggle_step(t, in[i], reset[i]);
}

// Every message is taken and ignored.
int toggle_handle_message(t_module*, t_message* message)
{
    message_position(message);   // an owned text is deleted
    return 0;
}

}  // namespace

// The number beside each rule must match the one its creator passes below. Were it larger, the
// routines would index past the buffers the module was created with. The extern declarations in
// the header give these const objects external linkage.
const t_type_record and_type = gate_record<rule_and, 2>("and", "logical_and", create_logical_and, kAndEntry);
const t_type_record or_type = gate_record<rule_or, 2>("or", "logical_or", create_logical_or, kOrEntry);
const t_type_record nand_type = gate_record<rule_nand, 2>("nand", "logical_nand", create_logical_nand, kNandEntry);
const t_type_record nor_type = gate_record<rule_nor, 2>("nor", "logical_nor", create_logical_nor, kNorEntry);
const t_type_record xor_type = gate_record<rule_xor, 2>("xor", "logical_xor", create_logical_xor, kXorEntry);
const t_type_record not_type = gate_record<rule_not, 1>("not", "logical_not", create_logical_not, kNotEntry);
const t_type_record less_type = gate_record<rule_less, 2>("less", "logical_less", create_logical_less, kLessEntry);

const t_type_record toggle_type = {
    .name = "toggle",
    .create = create_toggle,
    .inputs = 2,
    .outputs = 1,
    .arguments = kStandardArguments,
    .slots = {.tick = toggle_tick, .process = toggle_process, .handle_message = toggle_handle_message},
    .shared = shared_none,
    .keeps_silence = false,
    .entry = &kToggleEntry,
};

// Each creator hands over the record that also points back to it, so the creation text is read and
// the module built against the same description.
t_module* create_logical_and(const char* text) { return create_logic<t_logical>(and_type, 2, text); }
t_module* create_logical_or(const char* text) { return create_logic<t_logical>(or_type, 2, text); }
t_module* create_logical_nand(const char* text) { return create_logic<t_logical>(nand_type, 2, text); }
t_module* create_logical_nor(const char* text) { return create_logic<t_logical>(nor_type, 2, text); }
t_module* create_logical_xor(const char* text) { return create_logic<t_logical>(xor_type, 2, text); }
t_module* create_logical_not(const char* text) { return create_logic<t_logical>(not_type, 1, text); }
t_module* create_logical_less(const char* text) { return create_logic<t_logical>(less_type, 2, text); }
t_module* create_toggle(const char* text) { return create_logic<t_toggle>(toggle_type, 2, text); }
