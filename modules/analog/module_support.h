// Helpers every built-in module type shares: building, naming and releasing
// its record; creation strings and state text in the C locale; message
// positions and parameter reports; and the fixed-length ramp of the switches.
#pragma once
#include "modular/module.h"
#include "modular/module_tree.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <iosfwd>
#include <string>

// Largest input count of a mixer or selector: the catalogue offers 2 to 32.
constexpr int kMaxModuleInputs = 32;
// Instance names hold at most 63 characters ("%63s").
constexpr int kModuleNameSize = 64;

// Records -------------------------------------------------------------------

// UI thread. module_init, then true when both slot arrays were had: a record
// whose render reads fixed slot numbers must not be built without them.
bool module_init_slots(t_module* m, int n_inputs, int n_outputs);

// UI thread. Sets type_name and name with malloc'ed copies, the name cut to
// kModuleNameSize - 1 characters; false when memory runs out.
bool module_set_names(t_module* m, const char* type_name, const char* name);

// UI thread. A new record of type T named type_name/name, with n_inputs and
// n_outputs slots and module_destroy_members<T> in its destroy slot (a type
// with more to release puts its own there). Null, nothing left allocated,
// when memory runs out: no module is ever returned with fewer slots than its
// render code reads. A record that never joined a tree is released with
// module_free_tree.
template <class T>
T* analog_module_new(const char* type_name, const char* name, int n_inputs, int n_outputs)
{
    T* m = module_alloc<T>();
    if (!m)
        return nullptr;
    bool complete = module_init_slots(m, n_inputs, n_outputs);
    m->slots.destroy = module_destroy_members<T>;
    for (int k = 0; complete && k < n_inputs; ++k)
        complete = m->inputs[k] != nullptr;
    for (int k = 0; complete && k < n_outputs; ++k)
        complete = m->outputs[k] != nullptr;
    if (!complete || !module_set_names(m, type_name, name)) {
        module_free_tree(m);
        return nullptr;
    }
    return m;
}

// Numbers -------------------------------------------------------------------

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

inline int clamp_to_position(int v)
{
    return v < 0 ? 0 : v > 127 ? 127 : v;
}

// Any thread. trunc(x) clamped to 0..127; NaN gives 0.
inline int analog_position(double x)
{
    if (!(x >= 0.0))
        return 0;
    if (x >= 127.0)
        return 127;
    return static_cast<int>(x);
}

// Any thread. A sample rate a creation text may give: finite and above 0.
inline bool valid_rate(float fs)
{
    return std::isfinite(fs) && fs > 0.0f;
}

// Audio thread. A non-finite wire value becomes 0, so it cannot poison the
// state of a recursive filter or meter for good.
inline float analog_finite(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

// Messages and reports ------------------------------------------------------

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

// Audio thread. As message_position, into *v; false for other kinds and for
// a float that is not finite.
inline bool analog_message_position(t_message* message, float* v)
{
    const t_position p = message_position(message);
    if (!p.valid)
        return false;
    *v = p.value;
    return std::isfinite(p.value);
}

// Any thread. Fills a kind 1 report for parameter index of m; returns 0
// (filled).
inline int report_int(const t_module* m, int index, int value, t_message* out)
{
    out->kind = message_int;
    out->index = index;
    out->module = m->index;
    out->value.i = value;
    return 0;
}

// Any thread. Asks the panel, when the module has one, to read parameter
// index again.
void report_parameter(t_module* m, int index);

// UI thread. The set_sample_rate slot of a type that only keeps the rate in
// its sample_rate field (Hz).
template <class T>
void keep_sample_rate(t_module* m, int rate)
{
    static_cast<T*>(m)->sample_rate = static_cast<float>(rate);
}

// Slots of a type without parameters ---------------------------------------

// Audio thread. Drops the message; an owned text is released.
int ignore_message(t_module* m, t_message* message);
// Audio thread. Reports nothing: returns 1 for every index.
int report_no_parameter(t_module* m, int index, t_message* out);
// UI thread. Writes no state lines.
int write_no_state(t_module* m, std::ostream& out, const char* indent);
// UI thread. Reads nothing: skips the state block up to its "}".
int skip_state(t_module* m, std::istream& in);
// UI thread. Puts the four above in m's message, report and state slots.
void install_parameterless_slots(t_module* m);

// Creation strings and state text -------------------------------------------

// UI thread. sscanf of a creation text in the C locale, whatever the process
// locale; the number of fields converted, EOF when the text is null or ends
// before the first conversion.
int creation_scan(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// The creation text most types take, "%f %d %63s": sample rate, block size,
// instance name. A field the text does not give keeps the value set here.
struct t_rate_block_name {
    float rate = 0.0f;              // Hz
    int block = 0;                  // frames per block
    char name[kModuleNameSize] = "";
};

// UI thread. Reads c from text; the number of fields converted, as
// creation_scan.
int scan_rate_block_name(const char* text, t_rate_block_name* c);

enum t_state_word {
    state_word = 0,    // a word was read
    state_close = 1,   // the block's "}" was read (and consumed)
    state_end = 2,     // the text ended (or the stream failed)
};

// UI thread. Skips white space, then reads "}" or the next word.
t_state_word state_read_word(std::istream& in, std::string& word);
// UI thread. The next "keyword value" pair of a state block, word by word.
// False when the block ends: at its "}" (consumed; also where a value is
// expected, so a value never starts with "}") or at the end of the text.
bool state_read_pair(std::istream& in, std::string& keyword, std::string& value);
// UI thread. As state_read_pair, except that the value is the next word
// whatever it starts with: only a lone "}" ends the block there. max_word
// limits each word to that many characters (0: any length), as "%127s" does.
bool state_next_pair(std::istream& in, std::string& keyword, std::string& value, int max_word = 0);
// UI thread. Skips everything up to and including the block's "}".
void state_skip_block(std::istream& in);

// The leading number of a state word, as atof reads it, in the C locale.
float state_atof(const std::string& text);
// As state_atof into *out; a number that is not finite as a float is refused
// (false, *out untouched), so state text cannot put NaN or infinity into DSP.
bool state_read_float(const std::string& text, float* out);
// As state_atof; a number that is not finite as a float gives 0.
float state_finite_float(const std::string& text);
// atoi: leading blanks, sign and digits; anything else gives 0, and values
// beyond the int range are clamped.
int state_atoi(const std::string& text);

// A float as a stream's default formatting writes it ("%g", 6 digits), C locale.
std::string state_float_text(float v);
// UI thread. One state line: indent, keyword literal (with its leading blank
// and padding), value, new line. A float is written as state_float_text.
void state_write_line(std::ostream& out, const char* indent, const char* keyword, const std::string& value);
void state_write_line(std::ostream& out, const char* indent, const char* keyword, float value);
void state_write_line(std::ostream& out, const char* indent, const char* keyword, int value);

// Ramps ---------------------------------------------------------------------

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
