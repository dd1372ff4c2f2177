// Shared helpers of the built-in module types.
#include "modules/analog/module_support.h"

#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <istream>
#include <locale.h>
#include <ostream>
#include <string>

#include "framework/kyt_queue.h"

namespace {

// Supplies what a built-in module's record is assembled from: slot and name set-up, do-nothing
// handlers for types without parameters, and the reading and writing of creation and state text.
// Floating-point parsing uses one "C" locale, made on first use and kept for the life of the
// process, so a decimal point reads the same under other process locales. state_read_word
// classifies the next token, and state_read_pair and state_skip_block act on its result. The
// readers continue where the stream stands, so they must be called in text order.
locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

// Success is judged from the record that module_init leaves behind: both counts must equal those
// asked for and parameters must be non-null.
bool module_init_slots(t_module* m, int n_inputs, int n_outputs)
{
    module_init(m, n_inputs, n_outputs);
    return m->n_inputs == n_inputs && m->n_outputs == n_outputs && m->parameters;
}

bool module_set_names(t_module* m, const char* type_name, const char* name)
{
    // The old names are freed before the new ones are copied, so neither argument may point into
    // the record's current names.
    free(m->type_name);
    free(m->name);
    m->type_name = strdup(type_name ? type_name : "");
    m->name = strndup(name ? name : "", kModuleNameSize - 1);
    return m->type_name && m->name;
}

t_position message_position(t_message* message)
{
    switch (message->kind) {
    case message_int:
        // A large integer can lose digits as a float: 16777217 gives value 16777216, while whole
        // stays exact.
        return {true, static_cast<float>(message->value.i), message->value.i};
    case message_float:
        return {true, message->value.f, float_to_int(message->value.f)};
    case message_text:
        // A non-zero low byte of extra marks the text as owned. The pointer is cleared after the
        // delete, so a second call on the same message cannot delete it twice.
        if (message->value.p && (message->extra.i & 0xFF)) {
            delete static_cast<std::string*>(message->value.p);
            message->value.p = nullptr;
        }
        return {false, 0.0f, 0};
    default:
        return {false, 0.0f, 0};
    }
}

void report_parameter(t_module* m, int index)
{
    if (m->gui)
        m->gui->PushParameter(m, index);
}

int ignore_message(t_module*, t_message* message)
{
    message_position(message);   // releases an owned text
    return 0;
}

int report_no_parameter(t_module*, int, t_message*)
{
    return 1;
}

int write_no_state(t_module*, std::ostream&, const char*)
{
    return 0;
}

int skip_state(t_module*, std::istream& in)
{
    state_skip_block(in);
    return 0;
}

void install_parameterless_slots(t_module* m)
{
    m->slots.handle_message = ignore_message;
    m->slots.get_parameter_message = report_no_parameter;
    m->slots.write_state = write_no_state;
    m->slots.read_state = skip_state;
}

int creation_scan(const char* text, const char* format, ...)
{
    if (!text)
        return EOF;
    // uselocale changes this thread's locale only, so a build on another
    // thread is not disturbed.
    const locale_t c = c_locale();
    // With a decimal comma in force, "44100.5 64 x" would stop at the point and "%d" would then
    // fail on ".5", converting one field instead of three.
    const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    va_list args;
    va_start(args, format);
    const int n = vsscanf(text, format, args);
    va_end(args);
    if (c)
        uselocale(previous);
    return n;
}

int scan_rate_block_name(const char* text, t_rate_block_name* c)
{
    // "48000 64 lfo" returns 3; "48000" alone returns 1 and leaves block and name as they were.
    return creation_scan(text, "%f %d %63s", &c->rate, &c->block, c->name);
}

t_state_word state_read_word(std::istream& in, std::string& word)
{
    word.clear();
    in >> std::ws;
    const int c = in.peek();
    if (c == std::char_traits<char>::eof())
        return state_end;
    // The brace counts only at the start of a word: "} next" closes the block, but "3}" is read as
    // one word.
    if (c == '}') {
        in.get();
        return state_close;
    }
    in >> word;
    return word.empty() ? state_end : state_word;
}

bool state_read_pair(std::istream& in, std::string& keyword, std::string& value)
{
    // When the first read meets the end of the block, the second is not made, so text after the
    // "}" stays in the stream.
    return state_read_word(in, keyword) == state_word && state_read_word(in, value) == state_word;
}

bool state_next_pair(std::istream& in, std::string& keyword, std::string& value, int max_word)
{
    in >> std::ws;
    if (in.peek() == '}') {
        in.get();
        return false;
    }
    // Extraction from an ended stream leaves a string untouched; without clearing, the previous
    // keyword would pass the empty test below.
    keyword.clear();
    value.clear();
    // Reading a string resets the stream's width to 0, so the limit is set again for the value.
    if (max_word > 0)
        in >> std::setw(max_word + 1) >> keyword >> std::setw(max_word + 1) >> value;
    else
        in >> keyword >> value;
    if (keyword.empty())
        return false;   // end of the text
    if (value == "}")
        return false;   // a keyword without a value: the block ends all the same
    return true;
}

void state_skip_block(std::istream& in)
{
    std::string word;
    // Braces are not counted: the first word that starts with "}" ends the skip, as does the end
    // of the text.
    while (state_read_word(in, word) == state_word) {
    }
}

float state_atof(const std::string& text)
{
    const locale_t c = c_locale();
    return static_cast<float>(c ? strtod_l(text.c_str(), nullptr, c) : atof(text.c_str()));
}

bool state_read_float(const std::string& text, float* out)
{
    const float v = state_atof(text);
    // The test follows the narrowing to float, so "1e39", finite as a double, is refused as
    // infinity.
    if (!std::isfinite(v))
        return false;
    *out = v;
    return true;
}

float state_finite_float(const std::string& text)
{
    float v = 0.0f;
    state_read_float(text, &v);
    return v;
}

int state_atoi(const std::string& text)
{
    const long v = strtol(text.c_str(), nullptr, 10);
    // "3000000000" gives 2147483647 rather than a wrapped negative number.
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

std::string state_float_text(float v)
{
    char buf[32];
    // to_chars ignores the locale and writes no terminating zero, so r.ptr marks the end. 1234567
    // becomes "1.23457e+06".
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

void state_write_line(std::ostream& out, const char* indent, const char* keyword, const std::string& value)
{
    out << (indent ? indent : "") << keyword << value << '\n';
}

void state_write_line(std::ostream& out, const char* indent, const char* keyword, float value)
{
    state_write_line(out, indent, keyword, state_float_text(value));
}

void state_write_line(std::ostream& out, const char* indent, const char* keyword, int value)
{
    // Converting to text first keeps digit grouping of the stream's locale out of the state line.
    state_write_line(out, indent, keyword, std::to_string(value));
}
