// Argument values: parsing, range checks and text form.
#include "builder/argument_value.h"

#include "builder/meta_type.h"
#include "builder/section_reader.h"
#include "synth/module_type.h"

#include <charconv>
#include <cmath>
#include <ios>

namespace {

// A null descriptor is of neither kind, so the functions below that test the kind return false for
// an unbound value instead of reading through it.
bool is_int(CParameter* p) { return p && p->GetKind() == kParameterKindInt; }
bool is_float(CParameter* p) { return p && p->GetKind() == kParameterKindFloat; }

bool int_in_range(CParameter* p, long long v) { return v >= p->GetIntMin() && v <= p->GetIntMax(); }
// Compared in double: a text just above the maximum is refused even when it
// would round to the maximum in single precision. NaN is in no range.
bool float_in_range(CParameter* p, double v)
{
    return v >= double(p->GetFloatMin()) && !(v > double(p->GetFloatMax()));
}

std::string_view skip_leading_blanks(std::string_view text)
{
    // from_chars skips no white space itself; these six characters are the ones strtol skips in
    // the C locale.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    return text.substr(i);
}

}  // namespace

void InitArgument(ArgumentValue& value, CParameter* parameter)
{
    // Without a descriptor the value becomes integer 0.
    value.parameter = parameter;
    if (is_float(parameter))
        value.value.f = parameter->GetFloatDefault();
    else
        value.value.i = parameter ? parameter->GetIntDefault() : 0;
}

void BuildArgumentList(ArgumentList& list, const _MetaType& type)
{
    list.clear();
    for (int i = 0; i < type.GetParameterCount(); ++i) {
        ArgumentValue value;
        InitArgument(value, type.GetParameter(i));
        list.push_back(value);
    }
}

bool GetIntArgument(const ArgumentValue& value, int& out)
{
    if (!is_int(value.parameter))
        return false;
    out = value.value.i;
    return true;
}

bool GetFloatArgument(const ArgumentValue& value, float& out)
{
    if (!is_float(value.parameter))
        return false;
    out = value.value.f;
    return true;
}

bool SetIntArgument(ArgumentValue& value, int n)
{
    if (!is_int(value.parameter) || !int_in_range(value.parameter, n))
        return false;
    value.value.i = n;
    return true;
}

bool ParseArgument(ArgumentValue& value, std::string_view text) { return ParseArgument(value, text, true); }

bool ParseArgument(ArgumentValue& value, std::string_view text, bool checkFloatRange)
{
    text = skip_leading_blanks(text);
    // "+5" is read from the 5 on. A lone "+" and "+-5" keep their plus, so from_chars finds no
    // number and the text is refused.
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no '+'; strtol and strtod, which the text form grew up with, do.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+')
        ++begin;
    if (is_int(value.parameter)) {
        int n = 0;
        const auto [ptr, error] = std::from_chars(begin, end, n);
        // ptr must have reached the end, so "4x" and "4 " are refused; a number too large for an
        // int comes back as an error, not as a clipped value.
        if (error != std::errc() || ptr != end || !int_in_range(value.parameter, n))
            return false;
        value.value.i = n;
        return true;
    }
    if (is_float(value.parameter)) {
        double v = 0;
        const auto [ptr, error] = std::from_chars(begin, end, v);
        // The finite test is made after narrowing: 1e39 fits a double but becomes infinite as a
        // float, and is refused even when the range is not checked. The texts "inf" and "nan",
        // which from_chars accepts, stop here too.
        if (error != std::errc() || ptr != end || !std::isfinite(float(v)) ||
            (checkFloatRange && !float_in_range(value.parameter, v)))
            return false;
        value.value.f = float(v);
        return true;
    }
    return false;
}

bool ParseArgumentList(ArgumentList& list, std::string_view text) { return ParseArgumentList(list, text, true); }

bool ParseArgumentList(ArgumentList& list, std::string_view text, bool checkFloatRange)
{
    constexpr std::string_view separators = " ,\t";
    size_t at = text.find_first_not_of(separators);
    // Checked before the walk, so a false return means that no value was touched.
    if (at == std::string_view::npos || list.empty())
        return false;
    for (ArgumentValue& value : list) {
        if (at == std::string_view::npos)
            break;
        // A run of separators counts as one, so a place cannot be left empty: "4,,7" gives 4 to
        // the first value and 7 to the second. With fewer tokens than values, the remaining values
        // stay as they were.
        const size_t end = text.find_first_of(separators, at);
        // The result is dropped on purpose of position: a bad token still uses up its value, so in
        // "4,x,9" the 9 goes to the third value.
        ParseArgument(value, text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at),
                      checkFloatRange);
        at = end == std::string_view::npos ? end : text.find_first_not_of(separators, end);
    }
    return true;
}

bool CopyArgument(ArgumentValue& destination, const ArgumentValue& source)
{
    // The destination keeps its own descriptor, and its range decides; the range of the source
    // plays no part.
    CParameter* to = destination.parameter;
    if (is_int(to) && is_int(source.parameter)) {
        if (!int_in_range(to, source.value.i))
            return false;
        destination.value.i = source.value.i;
        return true;
    }
    if (is_float(to) && is_float(source.parameter)) {
        if (!float_in_range(to, double(source.value.f)))
            return false;
        destination.value.f = source.value.f;
        return true;
    }
    return false;
}

std::ostream& WriteArgument(std::ostream& out, const ArgumentValue& value)
{
    char text[400];  // the widest fixed float: 39 digits, the point and the decimals
    if (is_float(value.parameter)) {
        out.setf(std::ios::fixed, std::ios::floatfield);
        // The cap keeps the text inside the buffer: a sign, 39 digits, the point and 300 decimals
        // make 341 characters. to_chars also ignores the stream's locale, whose decimal comma
        // would be read back as a separator between two values.
        const int precision = int(std::min<std::streamsize>(out.precision(), 300));
        const auto r = std::to_chars(text, text + sizeof text, value.value.f, std::chars_format::fixed, precision);
        return out.write(text, r.ec == std::errc() ? r.ptr - text : 0);
    }
    // With no base flag set the radix is 10. In hexadecimal -1 comes out as ffffffff.
    const std::ios::fmtflags base = out.flags() & std::ios::basefield;
    const int radix = base == std::ios::hex ? 16 : base == std::ios::oct ? 8 : 10;
    // Hexadecimal and octal show the 32 bits, as a stream does with an int.
    const auto r = radix == 10 ? std::to_chars(text, text + sizeof text, value.value.i)
                               : std::to_chars(text, text + sizeof text, uint32_t(value.value.i), radix);
    return out.write(text, r.ptr - text);
}

std::ostream& WriteArgumentList(const ArgumentList& list, std::ostream& out)
{
    if (list.empty())
        return out;
    out << "args=";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i)
            out << ',';
        WriteArgument(out, list[i]);
    }
    return out << '\n';
}

bool ReadArgumentList(ArgumentList& list, const SectionReader& section)
{
    // True reports that the entry exists, not that its tokens were good: after an empty or
    // unreadable text the values are what they were before. The false passed below loosens floats
    // alone; an integer outside its range is still refused.
    const std::string* text = section.Find("args");
    if (!text)
        return false;
    // A stored value outside the settings dialog's range is what the text
    // plays (the creator accepts it): kept, not reset to the default.
    ParseArgumentList(list, *text, false);
    return true;
}

bool GetIntMinimum(CParameter* parameter, int& out)
{
    // On a false return out is left untouched, here and in the three functions below.
    if (!is_int(parameter))
        return false;
    out = parameter->GetIntMin();
    return true;
}

bool GetIntMaximum(CParameter* parameter, int& out)
{
    if (!is_int(parameter))
        return false;
    out = parameter->GetIntMax();
    return true;
}

bool GetFloatMinimum(CParameter* parameter, float& out)
{
    if (!is_float(parameter))
        return false;
    out = parameter->GetFloatMin();
    return true;
}

bool GetFloatMaximum(CParameter* parameter, float& out)
{
    if (!is_float(parameter))
        return false;
    out = parameter->GetFloatMax();
    return true;
}
