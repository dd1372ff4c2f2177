// Text and message helpers shared by the source and envelope modules:
// creation strings and state text in the C locale, keyword lines, the end of a
// state block, float-to-int conversions that stay defined for any value, and
// the release of an owned text message.
#pragma once
#include <iosfwd>
#include <string>

struct t_message;

namespace analog_text {

// Any thread. vsscanf in the C locale, whatever the process locale is; the
// number of fields converted (EOF when the input ends first).
int scan(const char* text, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(scanf, 2, 3)))
#endif
    ;

// Any thread. atof in the C locale; a text that is not a number, or whose
// value is not finite as a float, gives 0.
float to_float(const std::string& text);
// Any thread. atoi: leading blanks, sign and digits; anything else gives 0,
// and values beyond the int range are clamped.
int to_int(const std::string& text);

// UI thread. One state line: indent, keyword (with its leading blank and
// padding), value ("%g", 6 significant digits, C locale), new line.
void write_line(std::ostream& out, const char* indent, const char* keyword, float value);
void write_line(std::ostream& out, const char* indent, const char* keyword, int value);

// UI thread. The next keyword/value pair of a state block; false at the
// block's "}" (consumed, as state_at_block_end does) or at the end of the text.
bool next_pair(std::istream& in, std::string& keyword, std::string& value);

// Any thread. Truncation toward zero, clamped to the int range; NaN gives 0.
int trunc_int(double value);

// Audio thread. A kind-4 message that owns its text object: deletes it and
// clears the pointer, as every receiver must.
void release_text(t_message* message);

}  // namespace analog_text
