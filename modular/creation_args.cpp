// The creation-text reader.
#include "modular/creation_args.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <locale.h>

namespace {

// t_type_argument's kinds.
constexpr int kIntKind = 0;
constexpr int kFloatKind = 1;

locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Runs the reading in the C locale on this thread only, so a build on
// another thread is not disturbed.
class CLocaleScope {
public:
    CLocaleScope() : c_(c_locale()), previous_(c_ ? uselocale(c_) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope()
    {
        if (c_)
            uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t c_;
    locale_t previous_;
};

// The C locale's white space, as scanf skips it.
bool blank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A field of at most seven digits, then nothing or a point and only zeros
// ("48000", "2000.000000", as the machine writes whole numbers): its value
// below 10^7 < 2^24 is an exact float, so this is what from_chars gives,
// without its general conversion per creation number.
bool whole_number(const char* start, const char* end, float* v)
{
    int n = 0, digits = 0;
    const char* d = start;
    for (; d < end && digit(*d); ++d) {
        if (++digits > 7)
            return false;  // before n could leave int's range
        n = n * 10 + (*d - '0');
    }
    if (digits == 0)
        return false;
    if (d < end && *d++ != '.')
        return false;
    for (; d < end; ++d)
        if (*d != '0')
            return false;
    *v = static_cast<float>(n);
    return true;
}

// The common field, blanks, a sign and digits (at most nine for an int, a
// point among them for a float), read without sscanf (whose set-up per call was a
// tenth of a wide instrument's build), with exactly sscanf's answer: the
// digits convert correctly rounded as strtof's do, the sign is exact.
// False when the field is anything else (an exponent, inf, nan, hex, a
// longer run of digits, a word glued to it): sscanf reads it then.
bool read_plain_number(const char*& p, int kind, float* real, int* whole)
{
    const char* q = p;
    while (blank(*q))
        ++q;
    const bool negative = *q == '-';
    if (*q == '-' || *q == '+')
        ++q;
    const char* start = q;
    int digits = 0;
    bool point = false;
    for (;; ++q) {
        if (digit(*q))
            ++digits;
        else if (*q == '.' && !point && kind == kFloatKind)
            point = true;
        else
            break;
    }
    if (digits == 0 || (kind != kFloatKind && digits > 9))
        return false;
    if (kind == kFloatKind) {
        // A float field ends at a blank or the text's end; anything else
        // (an exponent, a second point, a letter) is sscanf's to read.
        if (*q && !blank(*q))
            return false;
        float v = 0;
        if (!whole_number(start, q, &v)) {
            const auto r = std::from_chars(start, q, v, std::chars_format::fixed);
            if (r.ec != std::errc() || r.ptr != q)
                return false;
        }
        *real = negative ? -v : v;
    } else {
        int v = 0;
        for (const char* d = start; d < q; ++d)
            v = v * 10 + (*d - '0');
        *whole = negative ? -v : v;
    }
    p = q;
    return true;
}

// One conversion as scanf makes it: 1 when the field was read (p moves past
// it), 0 when the text there is not one, -1 when the text ends first.
int read_number(const char*& p, int kind, float* real, int* whole)
{
    if (read_plain_number(p, kind, real, whole))
        return 1;
    int used = 0;
    int n = 0;
    {
        // Only sscanf reads by the locale: the reader's own paths do not,
        // so the C locale is set for its calls alone (two locale switches
        // per module were a cost of every creation text).
        const CLocaleScope c_locale_scope;
        n = kind == kFloatKind ? sscanf(p, "%f%n", real, &used) : sscanf(p, "%d%n", whole, &used);
    }
    if (n == 1)
        p += used;
    return n == 1 ? 1 : n == 0 ? 0 : -1;
}

// The same for a word of at most kInstanceNameMax characters.
int read_word(const char*& p, char (&word)[kInstanceNameMax + 1])
{
    while (blank(*p))
        ++p;
    if (!*p)
        return -1;
    int n = 0;
    while (*p && !blank(*p) && n < kInstanceNameMax)
        word[n++] = *p++;
    word[n] = 0;
    return 1;
}

constexpr const char* kNameField = "instance name";
constexpr const char* kTypeNameField = "type name";

// The instance name, after a type name when names > 1, read from p on.
void read_names(int names, const char* p, t_creation_fields* out)
{
    auto stop = [&](int result, const char* what) {
        if (result == 0 && out->count < 0)
            out->count = 0;
        out->missing = what;
    };
    auto converted = [&] { out->count = out->count < 0 ? 1 : out->count + 1; };
    if (names > 1) {
        const int r = read_word(p, out->type_name);
        if (r != 1)
            return stop(r, kTypeNameField);
        converted();
    }
    const int r = read_word(p, out->name);
    if (r != 1)
        return stop(r, kNameField);
    converted();
}

// One reading of the fields, those marked skip left out. Returns where the
// number fields ended, or null when one of them is missing.
const char* read_once(std::span<const t_type_argument> fields, bool skip_optional, int names, const char* text,
                      t_creation_fields* out)
{
    const char* p = text;
    out->count = -1;
    out->missing = nullptr;
    auto stop = [&](int result, const char* what) {
        if (result == 0 && out->count < 0)
            out->count = 0;
        out->missing = what;
    };
    auto converted = [&] { out->count = out->count < 0 ? 1 : out->count + 1; };
    for (int k = 0; k < out->numbers; ++k) {
        out->given[k] = false;
        if (skip_optional && fields[static_cast<size_t>(k)].optional)
            continue;
        if (out->missing)
            continue;
        const int r = read_number(p, out->kinds[k], &out->reals[k], &out->wholes[k]);
        if (r != 1) {
            stop(r, fields[static_cast<size_t>(k)].name);
            continue;
        }
        out->given[k] = true;
        converted();
    }
    if (out->missing)
        return nullptr;
    read_names(names, p, out);
    return p;
}

thread_local CreationReadScope* t_read_scope = nullptr;

// What the reading of the numbers depends on besides the text: how many
// there are and which are floats (every other kind reads as an integer).
// Never 0 when there are numbers.
uint64_t numbers_shape(const t_creation_fields& out)
{
    uint64_t floats = 0;
    for (int k = 0; k < out.numbers; ++k)
        if (out.kinds[k] == kFloatKind)
            floats |= uint64_t{1} << k;
    return static_cast<uint64_t>(out.numbers) | floats << 8;
}

using t_numbers_seen = CreationReadScope::Kept;

t_numbers_seen& seen_for(CreationReadScope& scope, uint64_t shape)
{
    return scope.kept[(shape * 0x9E3779B97F4A7C15ull) >> (64 - 3)];
}

// The kept numbers for text, written into out with the names read after
// them: false (out untouched) when none are kept for it.
bool read_seen(CreationReadScope& scope, uint64_t shape, int names, const char* text, t_creation_fields* out)
{
    const t_numbers_seen& seen = seen_for(scope, shape);
    if (seen.shape != shape || strncmp(text, seen.text, static_cast<size_t>(seen.length)) != 0)
        return false;
    std::copy(std::begin(seen.given), std::end(seen.given), std::begin(out->given));
    std::copy(std::begin(seen.reals), std::end(seen.reals), std::begin(out->reals));
    std::copy(std::begin(seen.wholes), std::end(seen.wholes), std::begin(out->wholes));
    out->count = out->numbers;
    out->missing = nullptr;
    read_names(names, text + seen.length, out);
    return true;
}

void keep_seen(CreationReadScope& scope, uint64_t shape, const char* text, const char* numbers_end,
               const t_creation_fields& out)
{
    if (!blank(*numbers_end) || numbers_end - text + 1 > CreationReadScope::kTextMax)
        return;
    t_numbers_seen& seen = seen_for(scope, shape);
    seen.shape = shape;
    seen.length = static_cast<int>(numbers_end - text + 1);
    std::copy(text, numbers_end + 1, seen.text);
    std::copy(std::begin(out.given), std::end(out.given), std::begin(seen.given));
    std::copy(std::begin(out.reals), std::end(out.reals), std::begin(seen.reals));
    std::copy(std::begin(out.wholes), std::end(out.wholes), std::begin(seen.wholes));
}

}  // namespace

float t_creation_fields::real(int k, float otherwise) const
{
    if (k < 0 || k >= numbers || !given[k])
        return otherwise;
    return kinds[k] == kFloatKind ? reals[k] : static_cast<float>(wholes[k]);
}

int t_creation_fields::whole(int k, int otherwise) const
{
    if (k < 0 || k >= numbers || !given[k] || kinds[k] != kIntKind)
        return otherwise;
    return wholes[k];
}

std::string t_creation_fields::reason() const
{
    std::string r = "its creation text is incomplete";
    if (missing)
        r += std::string(" (no ") + missing + ")";
    return r;
}

t_creation_fields creation_read_fields(std::span<const t_type_argument> fields, int names, const char* text)
{
    t_creation_fields out;
    out.numbers = static_cast<int>(fields.size() < kCreationNumbersMax ? fields.size() : kCreationNumbersMax);
    bool any_optional = false;
    for (int k = 0; k < out.numbers; ++k) {
        out.kinds[k] = fields[static_cast<size_t>(k)].kind;
        any_optional = any_optional || fields[static_cast<size_t>(k)].optional;
    }
    if (!text) {
        out.missing = out.numbers ? fields[0].name : names > 1 ? kTypeNameField : kNameField;
        return out;
    }
    // More fields than a text is read for: no text completes them.
    if (fields.size() > kCreationNumbersMax) {
        out.missing = fields[kCreationNumbersMax].name;
        return out;
    }
    CreationReadScope* const scope = t_read_scope;
    const uint64_t shape = scope && out.numbers ? numbers_shape(out) : 0;
    if (shape && read_seen(*scope, shape, names, text, &out)) {
        if (out.complete())
            return out;
        // Names missing after kept numbers: read from the start as any other
        // text (the optional fields' second reading may place them).
        t_creation_fields fresh;
        fresh.numbers = out.numbers;
        std::copy(std::begin(out.kinds), std::end(out.kinds), std::begin(fresh.kinds));
        out = fresh;
    }
    const char* numbers_end = read_once(fields, false, names, text, &out);
    if (shape && out.complete())
        keep_seen(*scope, shape, text, numbers_end, out);
    // A text that leaves an optional field out: every field after it in its
    // place. The optional fields the first reading gave are dropped with it.
    if (!out.complete() && any_optional) {
        out.type_name[0] = 0;
        read_once(fields, true, names, text, &out);
    }
    return out;
}

t_creation_fields creation_read(const t_type_record& record, const char* text, std::span<const t_type_argument> more)
{
    constexpr t_type_argument rate = kCreationRateArgument;
    // One more than a text is read for, so a longer list is refused whole.
    t_type_argument fields[kCreationNumbersMax + 1];
    size_t n = 0;
    auto add = [&](const t_type_argument& a) {
        if (n < std::size(fields))
            fields[n++] = a;
    };
    const std::span<const t_type_argument> args = record.arguments;
    auto add_from = [&](size_t first) {
        for (size_t k = first; k < args.size(); ++k)
            add(args[k]);
    };
    switch (record.rule) {
    case t_creation_rule::standard:
    case t_creation_rule::container:
        add(rate);
        add(kBlockSizeArgument);
        add_from(2);
        break;
    case t_creation_rule::no_numbers:
        add(rate);
        add(kBlockSizeArgument);
        break;
    case t_creation_rule::skip_one:
        add(kBlockSizeArgument);
        add_from(1);
        break;
    case t_creation_rule::constant:
        add(args.empty() ? rate : float_argument(args[0].name, 0.0f, 0.0f, 0.0f, false));
        add(kBlockSizeArgument);
        add_from(2);
        break;
    }
    for (const t_type_argument& a : more)
        add(a);
    t_creation_fields out = creation_read_fields(std::span<const t_type_argument>(fields, n),
                                                 record.rule == t_creation_rule::container ? 2 : 1, text);
    if (record.rule != t_creation_rule::skip_one && record.rule != t_creation_rule::constant) {
        out.rate = out.real(kRateField);
        out.block = out.whole(kBlockField);
    }
    return out;
}

CreationReadScope::CreationReadScope() : outer_(t_read_scope)
{
    t_read_scope = this;
}

CreationReadScope::~CreationReadScope()
{
    t_read_scope = outer_;
}

bool creation_word(const char* text, int k, char (&word)[kInstanceNameMax + 1])
{
    word[0] = 0;
    if (!text)
        return false;
    const char* p = text;
    for (int i = 0; i < k; ++i) {
        // A word before it is passed over whole, however long.
        while (blank(*p))
            ++p;
        if (!*p)
            return false;
        while (*p && !blank(*p))
            ++p;
    }
    return read_word(p, word) == 1;
}
