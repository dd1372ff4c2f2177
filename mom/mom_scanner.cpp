// The MOM scanner: longest match first, keywords before identifiers on equal
// length. Identifiers are classified by the symbol tables; numbers carry their
// sign; include lines are skipped (documents expand them beforehand).
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "mom/mom_compiler_int.h"
#include "mom/mom_grammar.hpp"

namespace {

struct Keyword {
    std::string_view text;  // an identifier is compared only where its first letter and length fit one
    int token;
    const char* trace;
};

constexpr Keyword kKeywords[] = {
    {"print", PRINT, "lex: print \n"},     {"return", RETURN, "lex: return \n"}, {"if", IF, "lex: if \n"},
    {"else", ELSE, "lex: else \n"},        {"int", INT, "lex: int    \n"},    {"float", FLOAT, "lex: float  \n"},
    {"complex", COMPLEX, "lex: complex\n"}, {"struct", STRUCT, "lex: struct\n"}, {"main", MAIN, "lex: main\n"},
    {"while", WHILE, "lex: while \n"},     {"typedef", TYPEDEF, "lex: typedef\n"}, {"module", MODULE, "lex: module\n"},
    {"in", IN, "lex: in\n"},               {"out", OUT, "lex: out\n"},
};

// For each first letter, a bit per length of the keywords that start with
// it: most words are names, and a name whose letter and length no keyword
// has is not compared with any.
struct KeywordShapes {
    uint32_t lengths[256] = {};
    constexpr KeywordShapes()
    {
        for (const Keyword& k : kKeywords)
            lengths[static_cast<unsigned char>(k.text[0])] |= uint32_t{1} << k.text.size();
    }
    constexpr bool may_be_keyword(std::string_view word) const
    {
        return word.size() < 32 && (lengths[static_cast<unsigned char>(word[0])] >> word.size() & 1);
    }
};
constexpr KeywordShapes kKeywordShapes;

constexpr char kSingles[] = ";(),[]={}+-*/<>!|&";

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool is_ident(char c) { return is_ident_start(c) || is_digit(c); }

// The runs the scanner walks byte by byte (a name's letters, a number's
// digits, blanks) test a byte by a look-up rather than by comparisons: the
// fuzzers' builds hook every comparison, and a grown text is a megabyte of
// such runs. A set is bytes, not bools: a bool read is checked for its range
// in those builds, one more hooked comparison per byte. No set holds the
// byte 0.
struct CharSet {
    uint8_t has[256] = {};
};
constexpr CharSet make_set(bool (*in)(char))
{
    CharSet set;
    for (int c = 1; c < 256; ++c)
        set.has[c] = in(static_cast<char>(c)) ? 1 : 0;
    return set;
}
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr CharSet kWordSet = make_set(is_ident);  // a name's letters after its first
constexpr CharSet kDigitSet = make_set(is_digit);
constexpr CharSet kBlankSet = make_set(is_blank);

// The end of the run of bytes of set from p on, at most end. A text with a
// 0 byte at end (as the stream's copy has) ends every run there by itself,
// so its loop tests no bound. (Eight bytes at a test cost more than they
// saved: most runs are a short name's.)
template <const CharSet& set>
const char* run_end(const char* p, const char* end, bool nul_at_end)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    if (nul_at_end) {
        while (set.has[*u])
            ++u;
        return reinterpret_cast<const char*>(u);
    }
    const unsigned char* const stop = reinterpret_cast<const unsigned char*>(end);
    while (u < stop && set.has[*u])
        ++u;
    return reinterpret_cast<const char*>(u);
}

// The end of a name whose first letter is at p (a run of kWordSet from p + 1
// on, as run_end finds it), with the name's hash made in the same walk.
const char* name_end(const char* p, const char* end, bool nul_at_end, uint64_t& hash)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    uint64_t h = mom_name_hash_step(kMomNameHashStart, *u++);
    if (nul_at_end) {
        for (; kWordSet.has[*u]; ++u)
            h = mom_name_hash_step(h, *u);
    } else {
        const unsigned char* const stop = reinterpret_cast<const unsigned char*>(end);
        for (; u < stop && kWordSet.has[*u]; ++u)
            h = mom_name_hash_step(h, *u);
    }
    hash = h;
    return reinterpret_cast<const char*>(u);
}

// atoi of a signed digit run, saturated instead of undefined on overflow.
int to_int(std::string_view text)
{
    bool negative = false;
    size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    long long v = 0;
    for (; i < text.size(); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// "digits . zeros" with 1 to 15 digits ("2000.0"): its value, exact in a
// double as from_chars gives it, without the general conversion.
bool whole_value(std::string_view text, double& v)
{
    size_t i = 0;
    long long n = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        if (i == 15)
            return false;  // more than 15 digits, before n could leave its range
        n = n * 10 + (text[i] - '0');
    }
    if (i == 0 || i == text.size() || text[i] != '.')
        return false;
    for (size_t k = i + 1; k < text.size(); ++k)
        if (text[k] != '0')
            return false;
    v = static_cast<double>(n);
    return true;
}

// atof of "[sign] digits . digits" in the C locale; a lone point is 0.
float to_float(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    double v = 0.0;
    if (text.size() > 1 && !whole_value(text, v)) {
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc::result_out_of_range) {
            // Overflow gives infinity, underflow zero, as atof does.
            const size_t point = text.find('.');
            const size_t leading = text.find_first_not_of('0');
            v = (leading != std::string_view::npos && leading < point) ? HUGE_VAL : 0.0;
        }
    }
    return static_cast<float>(negative ? -v : v);
}

}  // namespace

// Matches "#include", any run of ' ', '/' and 't', and a double quote.
static size_t include_length(std::string_view rest)
{
    // Asked before every token and blank: the '#' test spares the comparison.
    if (rest.empty() || rest[0] != '#' || rest.substr(0, 8) != "#include")
        return 0;
    size_t i = 8;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '/' || rest[i] == 't'))
        ++i;
    return (i < rest.size() && rest[i] == '"') ? i + 1 : 0;
}

// Length of the number at the start of rest, and whether it is a float; 0
// when there is none.
static size_t number_length(std::string_view rest, bool nul_at_end, bool& is_float)
{
    const char* const begin = rest.data();
    const char* const end = begin + rest.size();
    const char* p = begin;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char* const digits = p;
    p = run_end<kDigitSet>(p, end, nul_at_end);
    const bool has_digits = p > digits;
    if (p < end && *p == '.') {
        p = run_end<kDigitSet>(p + 1, end, nul_at_end);
        is_float = true;
        return static_cast<size_t>(p - begin);
    }
    is_float = false;
    return has_digits ? static_cast<size_t>(p - begin) : 0;
}

// A token's trace is asked for before its call, here and in mom_lex: the
// call alone (a variadic function's entry) was a cost per token of every
// build.
static void classify(MomValue* value, MomCompiler* cc, int& token, uint64_t hash)
{
    const std::string_view text = cc->token;
    SymEntry* e = lookup_visible(cc, text, hash);
    if (!e) {
        mom_set_pointer(*value, put_name(cc, text, hash));
        if (mom_tracing(cc))
            mom_trace(cc, "lex: NAME = %.*s", static_cast<int>(text.size()), text.data());
        token = NAME;
        return;
    }
    switch (e->type ? e->type->kind : 0) {
    case K_FUNCTION:
        if (mom_tracing(cc))
            mom_trace(cc, "lex: function name: %.*s ", static_cast<int>(text.size()), text.data());
        token = FUNCTION_NAME;
        break;
    case K_TYPEDEF:
        // The type it names, as a type declaration gives one.
        mom_set_typed(*value, e->type->right, e->width);
        if (mom_tracing(cc))
            mom_trace(cc, "lex: type name: %.*s ", static_cast<int>(text.size()), text.data());
        token = TYPE_NAME;
        return;
    case K_CREATOR:
        if (mom_tracing(cc))
            mom_trace(cc, "lex: external module creator : %.*s", static_cast<int>(text.size()), text.data());
        token = CREATOR_NAME;
        break;
    case K_EXTERNAL:
        if (mom_tracing(cc))
            mom_trace(cc, "lex: external function : %.*s", static_cast<int>(text.size()), text.data());
        token = EXTERN_NAME;
        break;
    default:
        if (mom_tracing(cc))
            mom_trace(cc, "lex: VAR_NAME = %.*s", static_cast<int>(text.size()), text.data());
        token = VAR_NAME;
        break;
    }
    mom_set_pointer(*value, e);
}

// What a token's first character can start, by character: one read picks
// the only rules that can match there, tried in the scanner's order.
enum CharClass : uint8_t {
    C_OTHER,    // skipped with a trace
    C_BLANK,    // ' ', '\t'
    C_NEWLINE,  // '\n'
    C_HASH,     // an include line, or skipped
    C_SLASH,    // a comment, or the single '/'
    C_PERCENT,  // "%i", or skipped
    C_NUMBER,   // a digit or '.': always a number
    C_SIGN,     // '+', '-': a number, or the single character
    C_IDENT,    // a keyword or name
    C_SINGLE,   // the other single-character tokens
};

struct CharClasses {
    CharClass of[256] = {};
    constexpr CharClasses()
    {
        for (const char* p = kSingles; *p; ++p)
            of[static_cast<unsigned char>(*p)] = C_SINGLE;
        for (int c = 0; c < 256; ++c) {
            if (is_digit(static_cast<char>(c)))
                of[c] = C_NUMBER;
            else if (is_ident_start(static_cast<char>(c)))
                of[c] = C_IDENT;
        }
        of[static_cast<unsigned char>('.')] = C_NUMBER;
        of[static_cast<unsigned char>('+')] = C_SIGN;
        of[static_cast<unsigned char>('-')] = C_SIGN;
        of[static_cast<unsigned char>(' ')] = C_BLANK;
        of[static_cast<unsigned char>('\t')] = C_BLANK;
        of[static_cast<unsigned char>('\n')] = C_NEWLINE;
        of[static_cast<unsigned char>('#')] = C_HASH;
        of[static_cast<unsigned char>('/')] = C_SLASH;
        of[static_cast<unsigned char>('%')] = C_PERCENT;
    }
};
constexpr CharClasses kCharClasses;

// The single-character token c at the start of rest; pos is already past it.
static int single_token(MomCompiler* cc, std::string_view rest, char c)
{
    cc->token = std::string_view(rest.data(), 1);
    if (mom_tracing(cc))
        mom_trace(cc, "lex: %c\n", c);
    return static_cast<unsigned char>(c);
}

// Every rule, for any position.
__attribute__((noinline)) static int scan(MomValue* value, MomCompiler* cc)
{
    std::memset(value, 0, sizeof *value);
    const std::string_view text = cc->text;
    size_t& pos = cc->pos;
    for (;;) {
        if (pos >= text.size()) {
            mom_trace(cc, "end of file rule \n");
            cc->token = {};
            return 0;
        }
        const std::string_view rest(text.data() + pos, text.size() - pos);
        const char c = rest[0];

        if (cc->in_include) {
            // Tab, newline and double quote are dropped (not counted); a run of
            // anything else is the name, skipped.
            if (c == '\t' || c == '\n' || c == '"') {
                ++pos;
                continue;
            }
            while (pos < text.size() && text[pos] != '\t' && text[pos] != '\n' && text[pos] != '"')
                ++pos;
            cc->in_include = false;
            continue;
        }
        const CharClass kind = kCharClasses.of[static_cast<unsigned char>(c)];
        switch (kind) {
        case C_BLANK:
            // The whole run: nothing applies to a blank's successor that is a
            // blank (indentation is most of a wide text's blanks).
            pos += static_cast<size_t>(
                run_end<kBlankSet>(rest.data() + 1, rest.data() + rest.size(), cc->text_nul_ended) - rest.data());
            continue;
        case C_NEWLINE:
            ++cc->line;
            ++pos;
            continue;
        case C_HASH:
            if (const size_t n = include_length(rest)) {
                pos += n;
                cc->in_include = true;
                continue;
            }
            break;
        case C_SLASH:
            if (rest.size() > 1 && rest[1] == '*') {
                const size_t end = rest.find("*/", 2);
                const size_t stop = end == std::string_view::npos ? rest.size() : end;
                for (size_t i = 2; i < stop; ++i)
                    if (rest[i] == '\n')
                        ++cc->line;
                if (end == std::string_view::npos) {
                    mom_trace(cc, "error: EOF in comment\n");
                    pos = text.size();
                } else {
                    mom_trace(cc, "lex: I skip the comment\n");
                    pos += end + 2;
                }
                continue;
            }
            ++pos;
            return single_token(cc, rest, c);
        case C_PERCENT:
            if (rest.size() > 1 && rest[1] == 'i') {
                pos += 2;
                cc->token = "%i";
                mom_trace(cc, "lex: i      \n");
                return IMAG;
            }
            break;
        case C_NUMBER:
        case C_SIGN: {
            bool is_float = false;
            if (const size_t n = number_length(rest, cc->text_nul_ended, is_float)) {
                cc->token = std::string_view(rest.data(), n);
                pos += n;
                if (is_float) {
                    mom_set_number(*value, std::bit_cast<int>(to_float(cc->token)));
                    if (mom_tracing(cc))
                        mom_trace(cc, "lex: NUM_FLOAT = %.*s ", static_cast<int>(cc->token.size()), cc->token.data());
                    return NUM_FLOAT;
                }
                mom_set_number(*value, to_int(cc->token));
                if (mom_tracing(cc))
                    mom_trace(cc, "lex: NUM_INT = %.*s", static_cast<int>(cc->token.size()), cc->token.data());
                return NUM_INT;
            }
            // A sign with no number after it; a digit or point always has one.
            ++pos;
            return single_token(cc, rest, c);
        }
        case C_IDENT: {
            uint64_t hash = 0;
            const size_t n = static_cast<size_t>(
                name_end(rest.data(), rest.data() + rest.size(), cc->text_nul_ended, hash) - rest.data());
            cc->token = std::string_view(rest.data(), n);
            pos += n;
            const std::string_view word = cc->token;
            if (kKeywordShapes.may_be_keyword(word)) {
                for (const Keyword& k : kKeywords) {
                    if (k.text.size() == word.size() && word == k.text) {
                        if (mom_tracing(cc))
                            mom_trace(cc, "%s", k.trace);
                        return k.token;
                    }
                }
            }
            int token = NAME;
            classify(value, cc, token, hash);
            return token;
        }
        case C_SINGLE:
            ++pos;
            return single_token(cc, rest, c);
        case C_OTHER:
            break;
        }
        ++pos;
        const char skipped[2] = {c, 0};
        mom_trace(cc, "lex: Hurgl: %s ", skipped);
    }
}

// A single-character token right after the one before (most of a text's
// punctuation) needs no blank, include or trace handled: it is taken here,
// without entering the general scanner and all that it saves and restores.
int mom_lex(MomValue* value, MomCompiler* cc)
{
    const size_t pos = cc->pos;
    if (pos < cc->text.size() && !cc->in_include && !mom_tracing(cc)) {
        const char c = cc->text[pos];
        if (kCharClasses.of[static_cast<unsigned char>(c)] == C_SINGLE) {
            std::memset(value, 0, sizeof *value);
            cc->token = std::string_view(cc->text.data() + pos, 1);
            cc->pos = pos + 1;
            return static_cast<unsigned char>(c);
        }
    }
    return scan(value, cc);
}
