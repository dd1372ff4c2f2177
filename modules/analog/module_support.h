// Helpers the built-in module types share: reading creation strings and state
// text in the C locale, naming a new record, checking its slot arrays, and
// reading message positions.
#pragma once
#include "modular/module.h"
#include "modular/module_tree.h"

#include <climits>
#include <cmath>
#include <iosfwd>
#include <string>

// Largest input count of a mixer or selector: the catalogue offers 2 to 32.
constexpr int kMaxModuleInputs = 32;
// Instance names hold at most 63 characters ("%63s").
constexpr int kModuleNameSize = 64;

// UI thread. sscanf of the creation text in the C locale, whatever the process
// locale; a null text reads as empty. The number of fields converted.
int creation_scan(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// UI thread. module_init, then true when both slot arrays were had: a record
// whose render reads fixed slot numbers must not be built without them.
bool module_init_slots(t_module* m, int n_inputs, int n_outputs);

// UI thread. Sets type_name and name with malloc'ed copies; false when memory
// runs out.
bool module_set_names(t_module* m, const char* type_name, const char* name);

// Float to int truncated towards zero, saturating; NaN gives 0.
inline int float_to_int(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(v);
}

// Double to int truncated towards zero, saturating; NaN gives 0.
inline int double_to_int(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}

// The position a message carries.
struct t_position {
    bool valid;   // a kind 1 or kind 2 message
    float value;  // the position as a float
    int whole;    // kind 1: the integer; kind 2: the float truncated towards zero
};

// Audio thread. The position of a kind 1 or 2 message. Any other kind is not
// valid; an owned kind-4 text is deleted on the way (its receiver owns it),
// as the default handler does.
t_position message_position(t_message* message);

// Fills a kind 1 report for parameter index of m.
inline void report_int(const t_module* m, int index, int value, t_message* out)
{
    out->kind = message_int;
    out->index = index;
    out->module = m->index;
    out->value.i = value;
}

inline int clamp_to_position(int v)
{
    return v < 0 ? 0 : v > 127 ? 127 : v;
}

// A linear ramp of a fixed number of steps (switch and pan gains).
struct t_linear_ramp {
    float current;   // the value in use
    float target;    // the value the ramp heads for
    float step;      // added per step
    int count;       // steps remaining; 0 idle
    int length;      // steps of a whole ramp
};

// Audio thread. One step: the last step lands on the target exactly.
inline void linear_ramp_advance(t_linear_ramp& r)
{
    if (r.count == 1) {
        r.current = r.target;
        r.count = 0;
    } else if (r.count > 1) {
        r.current += r.step;
        --r.count;
    }
}

// Audio thread. Heads for target over the ramp's length; no ramp when it is
// already there.
inline void linear_ramp_start(t_linear_ramp& r, float target)
{
    r.target = target;
    if (target != r.current) {
        r.step = (target - r.current) / static_cast<float>(r.length);
        r.count = r.length;
    } else {
        r.count = 0;
    }
}

// State text ----------------------------------------------------------------

// UI thread. Reads the next keyword/value pair of a state block. False at the
// block's "}" (consumed) or at the end of the text. max_word limits each word
// to that many characters (0: any length), as "%127s" does.
bool state_next_pair(std::istream& in, std::string& keyword, std::string& value, int max_word = 0);
// UI thread. Skips everything up to and including the block's "}".
void state_skip_block(std::istream& in);
// The leading number of a state word, as atof and atoi read it, in the C locale.
float state_atof(const std::string& text);
// As state_atof into *out; a number that is not finite as a float is refused
// (false, *out untouched), so state text cannot put NaN or infinity into DSP.
bool state_read_float(const std::string& text, float* out);
int state_atoi(const std::string& text);
// A float as a stream's default formatting writes it ("%g", 6 digits), C locale.
std::string state_float_text(float v);
// One state line: indent, keyword literal, value, new line.
void state_write_line(std::ostream& out, const char* indent, const char* keyword, const std::string& value);
