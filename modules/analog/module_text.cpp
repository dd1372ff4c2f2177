// Creation strings and state words in the C locale.
#include "modules/analog/module_text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <locale.h>
#include <ostream>

namespace {

// Reads creation strings and state blocks, and writes float state lines, independently of the
// process locale. Scanning switches the calling thread to a shared "C" locale and back, float
// parsing passes that locale directly, and writing uses to_chars, which has none. Pair reading and
// block skipping both rest on module_read_state_word, which reports a word, a closing brace or the
// end of the text.
locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

int module_scan(const char* spec, const char* format, ...)
{
    if (!spec)
        return EOF;
    va_list args;
    va_start(args, format);
    // uselocale changes this thread's locale only, so a build on another
    // thread is not disturbed.
    const locale_t c = c_locale();
    const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    const int converted = vsscanf(spec, format, args);
    // The thread's former locale must come back before returning, or later formatting on this
    // thread would stay in the "C" locale.
    if (c)
        uselocale(previous);
    va_end(args);
    return converted;
}

void module_write_state_line(std::ostream& out, const char* indent, const char* keyword, float value)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                 std::chars_format::general, 6);
    out << (indent ? indent : "") << keyword;
    // to_chars adds no terminating zero, so the length is taken from r.ptr.
    out.write(text, r.ptr - text);
    out << '\n';
}

t_state_word module_read_state_word(std::istream& in, std::string& word)
{
    word.clear();
    in >> std::ws;
    const int c = in.peek();
    if (c == std::char_traits<char>::eof())
        return state_end;
    // Only the brace itself is consumed; whatever follows it is left for the next reader.
    if (c == '}') {
        in.get();
        return state_close;
    }
    in >> word;
    return word.empty() ? state_end : state_word;
}

bool module_read_state_pair(std::istream& in, std::string& keyword, std::string& value)
{
    if (module_read_state_word(in, keyword) != state_word)
        return false;
    // A "}" found here is already consumed, so the caller must not skip the block again; keyword
    // then holds a word without a value.
    if (module_read_state_word(in, value) != state_word)
        return false;
    return true;
}

void module_skip_state_block(std::istream& in)
{
    std::string word;
    while (module_read_state_word(in, word) == state_word) {
    }
}

bool module_parse_state_float(const std::string& word, float* out)
{
    const locale_t c = c_locale();
    const double d = c ? strtod_l(word.c_str(), nullptr, c) : 0.0;
    // Narrowing comes before the finite test: "1e39" fits a double but becomes infinity as a float
    // and is refused.
    const float f = static_cast<float>(d);
    if (!std::isfinite(f))
        return false;
    *out = f;
    return true;
}
