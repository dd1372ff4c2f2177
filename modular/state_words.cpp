// Words and numbers of module state text.
#include "modular/state_words.h"

#include "framework/kyt_text_utils.h"

#include <bit>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <istream>
#include <locale.h>
#include <string>
#include <string_view>

namespace {

locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

namespace {

constexpr int kEnd = std::char_traits<char>::eof();

// A buffer's get area read in place: the characters of a word are found in
// it and taken at once, rather than each by a peek, a get and an append
// (three calls and their comparisons a character in the fuzzers' builds,
// where a word of a grown state is a megabyte long).
struct GetArea : std::streambuf {
    // The bytes below 0x21 (every space is) among the eight at p, each
    // marked by its top bit, the first of them exactly: where the bytes
    // are 0x21 or more, subtracting 0x21 from each borrows nowhere and sets
    // a top bit only in a byte that had one (0xA1 up), which ~w clears; the
    // first byte below 0x21 borrows and comes out 0xDF or more, a top bit
    // ~w keeps. A borrow it starts may mark a later byte that is not below
    // 0x21, so only the first mark is taken.
    static uint64_t Below0x21(const char* p)
    {
        uint64_t w;
        memcpy(&w, p, sizeof w);
        return (w - 0x2121212121212121u) & ~w & 0x8080808080808080u;
    }
    // The bytes other than ' ' among the eight at p: a non-zero byte each.
    static uint64_t NotBlank(const char* p)
    {
        uint64_t w;
        memcpy(&w, p, sizeof w);
        return w ^ 0x2020202020202020u;
    }
    // The offset of the first marked byte of a non-zero mark (x86-64 is
    // little-endian: the first byte is the lowest).
    static int FirstMarked(uint64_t mark) { return std::countr_zero(mark) / 8; }
    // Past the run of characters from p, up to stop, whose being blank is
    // blank: eight bytes at a step, each step one comparison (every
    // comparison is hooked in the fuzzers' builds). Ends(p) marks the bytes
    // among the eight at p that may end the run, every byte that does among
    // them (for a word, the bytes below 0x21; for blanks, all but ' ', a
    // state line's padding).
    template <bool blank, uint64_t (*Ends)(const char*)>
    static const char* Past(const char* p, const char* stop)
    {
        while (stop - p >= 8) {
            const uint64_t ends = Ends(p);
            if (ends == 0) {
                p += 8;
                continue;
            }
            p += FirstMarked(ends);
            if (kStateSpaces.of[static_cast<unsigned char>(*p)] != blank)
                return p;
            ++p;   // a control character inside a word; a tab or a line's end in blanks
        }
        while (p < stop && kStateSpaces.of[static_cast<unsigned char>(*p)] == blank)
            ++p;
        return p;
    }
    static const char* PastWord(const char* p, const char* stop) { return Past<false, Below0x21>(p, stop); }
    static const char* PastBlanks(const char* p, const char* stop) { return Past<true, NotBlank>(p, stop); }
    // b's get area: where it begins and ends, and where reading it stops
    // (its end, or INT_MAX on, so that every step taken fits gbump).
    struct Area {
        const char* begin;
        const char* stop;
        const char* end;
    };
    static Area Of(std::streambuf* b)
    {
        const char* const begin = (b->*&GetArea::gptr)();
        const char* const end = (b->*&GetArea::egptr)();
        return {begin, end - begin > INT_MAX ? begin + INT_MAX : end, end};
    }
    // The run of word characters at the start of b's get area (empty when
    // it has none), at most INT_MAX long.
    static std::string_view WordRun(std::streambuf* b)
    {
        const Area area = Of(b);
        return {area.begin, static_cast<size_t>(PastWord(area.begin, area.stop) - area.begin)};
    }
    // Passes over the blanks at the start of b's get area; false when there
    // is none there (the area is empty, or its next character is no blank).
    static bool TakeBlanks(std::streambuf* b)
    {
        const Area area = Of(b);
        const int passed = static_cast<int>(PastBlanks(area.begin, area.stop) - area.begin);
        (b->*&GetArea::gbump)(passed);
        return passed != 0;
    }
    // Whether a space follows the run in the get area.
    static bool SpaceAfter(std::streambuf* b, std::string_view run)
    {
        const char* const next = run.data() + run.size();
        return next < (b->*&GetArea::egptr)() && kStateSpaces.of[static_cast<unsigned char>(*next)];
    }
    static void Take(std::streambuf* b, std::string_view run) { (b->*&GetArea::gbump)(static_cast<int>(run.size())); }
    // Takes the first n characters of the get area (at most INT_MAX).
    static void Take(std::streambuf* b, ptrdiff_t n) { (b->*&GetArea::gbump)(static_cast<int>(n)); }
};

// `in >> std::ws` then `in.peek()`, from the buffer: a state text is read
// a character at a time, and each of those builds a sentry. The blanks are
// the C locale's, as the classic locale every state reader sets gives
// std::ws. The stream's flags end as the two calls leave them: a stream
// not good, or one whose text ends in the blanks, fails (eof too for the
// latter); the next character otherwise, or the end for a stream not good.
int skip_blanks_and_peek(std::istream& in)
{
    std::streambuf* buffer = in.rdbuf();
    if (!in.good() || !buffer) {
        in.setstate(std::ios::failbit);
        return kEnd;
    }
    // The blanks in the get area are passed over in place; the buffer is
    // asked for more only where the area ends.
    int c = buffer->sgetc();
    for (; c != kEnd && state_is_space(c); c = buffer->sgetc()) {
        if (!GetArea::TakeBlanks(buffer))
            buffer->sbumpc();   // a buffer that hands out characters without a get area
    }
    if (c == kEnd)
        in.setstate(std::ios::eofbit | std::ios::failbit);
    return c;
}

// Past the rest of a word: up to the next space, or to the end of the text
// (which sets eof). c is the buffer's next character.
void skip_word_rest(std::istream& in, std::streambuf* buffer, int c)
{
    for (; c != kEnd; c = buffer->sgetc()) {
        const std::string_view run = GetArea::WordRun(buffer);
        if (run.empty()) {
            // A space, or a buffer that hands out characters without a get area.
            if (state_is_space(c))
                return;
            buffer->sbumpc();
            continue;
        }
        const bool ends = GetArea::SpaceAfter(buffer, run);
        GetArea::Take(buffer, run);
        if (ends)
            return;
    }
    in.setstate(std::ios::eofbit);
}

}  // namespace

bool state_read_bounded_word(std::istream& in, std::string& out, size_t max)
{
    // The usual word: the blanks before it, the word and a space after it
    // all in the get area, and no longer than max. It is taken in one pass,
    // as the steps below would take it.
    if (std::streambuf* buffer = in.rdbuf(); in.good() && buffer) {
        const GetArea::Area area = GetArea::Of(buffer);
        const char* const word = GetArea::PastBlanks(area.begin, area.stop);
        const char* const after = GetArea::PastWord(word, area.stop);
        if (after != word && after < area.end && kStateSpaces.of[static_cast<unsigned char>(*after)] &&
            static_cast<size_t>(after - word) <= max) {
            out.assign(word, static_cast<size_t>(after - word));
            GetArea::Take(buffer, after - area.begin);
            return true;
        }
    }
    out.clear();
    int c = skip_blanks_and_peek(in);
    if (c == kEnd)
        return false;
    // From here peek and get of a good stream: the end of the text sets eof.
    // A word longer than max is taken whole and refused; out keeps its
    // first max characters.
    std::streambuf* buffer = in.rdbuf();
    for (; c != kEnd; c = buffer->sgetc()) {
        const std::string_view run = GetArea::WordRun(buffer);
        if (run.empty()) {
            if (state_is_space(c))
                return !out.empty();
            // A buffer without a get area: a character at a time.
            buffer->sbumpc();
            if (out.size() >= max) {
                skip_word_rest(in, buffer, buffer->sgetc());
                return false;
            }
            out.push_back(static_cast<char>(c));
            continue;
        }
        const size_t room = max - out.size();
        out.append(run.data(), run.size() < room ? run.size() : room);
        const bool ends = GetArea::SpaceAfter(buffer, run);
        GetArea::Take(buffer, run);
        if (run.size() > room) {
            if (!ends)
                skip_word_rest(in, buffer, buffer->sgetc());
            return false;
        }
        if (ends)
            return !out.empty();   // a space ends the word
    }
    in.setstate(std::ios::eofbit);
    return !out.empty();
}

bool state_at_block_end(std::istream& in)
{
    if (skip_blanks_and_peek(in) == '}') {
        in.rdbuf()->sbumpc();
        return true;
    }
    return false;
}

t_state_word state_read_word(std::istream& in, std::string& word)
{
    word.clear();
    in >> std::ws;
    const int c = in.peek();
    if (c == std::char_traits<char>::eof())
        return state_end;
    if (c == '}') {
        in.get();
        return state_close;
    }
    in >> word;
    return word.empty() ? state_end : state_word;
}

bool state_read_pair(std::istream& in, std::string& keyword, std::string& value)
{
    return state_read_word(in, keyword) == state_word && state_read_word(in, value) == state_word;
}

bool state_next_pair(std::istream& in, std::string& keyword, std::string& value, int max_word)
{
    in >> std::ws;
    if (in.peek() == '}') {
        in.get();
        return false;
    }
    keyword.clear();
    value.clear();
    if (max_word > 0)
        in >> std::setw(max_word + 1) >> keyword >> std::setw(max_word + 1) >> value;
    else
        in >> keyword >> value;
    if (keyword.empty() || value.empty())
        return false;   // the text ends
    if (value == "}")
        return false;   // a keyword without a value: the block ends all the same
    return true;
}

void state_skip_block(std::istream& in)
{
    std::string word;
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
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

std::string state_float_text(float v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

std::string state_text_word(const std::string& text)
{
    std::string out;
    if (text.empty())
        KytBase64Encode(kStateNoText, sizeof kStateNoText - 1, out);
    else
        KytBase64EncodeString(text, out);
    return out;
}

void state_read_text_word(const std::string& word, std::string& text)
{
    std::string decoded;
    if (!KytBase64DecodeString(word, decoded) || decoded == kStateNoText)
        decoded.clear();
    text = decoded;
}
