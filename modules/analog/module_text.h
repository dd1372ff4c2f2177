// Text helpers of the module creators and state readers: creation strings and
// state words are read and written in the C locale whatever the process
// locale is, and state blocks are walked word by word up to their "}".
#pragma once
#include <iosfwd>
#include <string>

// UI thread. sscanf of a creation string in the C locale: the number of fields
// converted, or EOF when the text ends before the first conversion.
int module_scan(const char* spec, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// UI thread. One state line: indent, keyword literal (with its own padding),
// the value as "%g" with six significant digits, new line.
void module_write_state_line(std::ostream& out, const char* indent, const char* keyword, float value);

enum t_state_word {
    state_word = 0,    // a word was read
    state_close = 1,   // the block's "}" was read (and consumed)
    state_end = 2,     // the text ended (or the stream failed)
};

// UI thread. Skips white space, then reads "}" or the next word.
t_state_word module_read_state_word(std::istream& in, std::string& word);
// UI thread. The next "keyword value" pair of a state block. False when the
// block ends: at its "}" (also where a value is expected) or at the end of
// the text.
bool module_read_state_pair(std::istream& in, std::string& keyword, std::string& value);
// UI thread. Reads the rest of a state block up to and including its "}".
void module_skip_state_block(std::istream& in);

// Any thread. The leading number of a state word, C locale, 0 when the word
// does not begin with one (as atof). False, *out untouched, when the number
// is not finite in single precision: such a value is refused.
bool module_parse_state_float(const std::string& word, float* out);
