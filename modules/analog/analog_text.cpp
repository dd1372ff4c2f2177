// Text and message helpers of the source and envelope modules.
#include "modules/analog/analog_text.h"

#include "framework/kyt_queue.h"
#include "modular/module_state.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <locale.h>
#include <ostream>

namespace analog_text {

namespace {

// Converts numbers to and from text without depending on the process locale, where a decimal comma
// could misread "0.5". scan switches the calling thread's locale for one call, to_float passes the
// locale explicitly, and the write_line pair uses to_chars, which ignores locales. next_pair
// splits such keyword lines back into text.
locale_t c_locale()
{
    // Created once and kept for the life of the process; null if newlocale fails, which the users
    // below test for.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Puts the C locale on the calling thread for the life of the object.
class CLocaleScope {
public:
    CLocaleScope() : previous(c_locale() ? uselocale(c_locale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope()
    {
        // Null means the constructor switched nothing, so there is nothing to restore.
        if (previous)
            uselocale(previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous;
};

}  // namespace

int scan(const char* text, const char* format, ...)
{
    if (!text)
        return EOF;
    CLocaleScope scope;
    va_list args;
    va_start(args, format);
    const int fields = vsscanf(text, format, args);
    va_end(args);
    return fields;
}

float to_float(const std::string& text)
{
    const locale_t locale = c_locale();
    const double d = locale ? strtod_l(text.c_str(), nullptr, locale) : 0.0;
    // Checked after narrowing: 1e39 is finite as a double but becomes infinite as a float, and
    // gives 0.
    const float f = static_cast<float>(d);
    return std::isfinite(f) ? f : 0.0f;
}

int to_int(const std::string& text)
{
    const long v = strtol(text.c_str(), nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

static void write_text(std::ostream& out, const char* indent, const char* keyword, const char* begin,
                       const char* end)
{
    out << (indent ? indent : "") << keyword;
    out.write(begin, end - begin);
    out << '\n';
}

void write_line(std::ostream& out, const char* indent, const char* keyword, float value)
{
    char buf[32];
    // Six digits turn 0.1f, slightly above 0.1 as a double, back into "0.1". to_chars writes no
    // terminator, so the end pointer is passed on.
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                 std::chars_format::general, 6);
    write_text(out, indent, keyword, buf, r.ptr);
}

void write_line(std::ostream& out, const char* indent, const char* keyword, int value)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    write_text(out, indent, keyword, buf, r.ptr);
}

bool next_pair(std::istream& in, std::string& keyword, std::string& value)
{
    if (state_at_block_end(in))
        return false;
    keyword.clear();
    value.clear();
    in >> keyword;
    if (keyword.empty())
        return false;
    in >> std::ws;
    if (in.peek() == '}') {   // a keyword without its value: the block ends here all the same
        in.get();
        return false;
    }
    in >> value;
    // False when the text ends after a keyword; keyword then still holds that unmatched word.
    return !value.empty();
}

int trunc_int(double value)
{
    if (!(value == value))
        return 0;
    // Both limits are tested before the cast, which is undefined outside the int range; 3e9 gives
    // INT_MAX.
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(value);
}

void release_text(t_message* message)
{
    // Borrowed text, with a zero low byte in extra, is left alone.
    if (message->kind != message_text || (message->extra.i & 0xFF) == 0)
        return;
    delete static_cast<std::string*>(message->value.p);
    message->value.p = nullptr;
}

}  // namespace analog_text
