// Attribute maps of XML elements.
#include "framework/kyt_property_map.h"

#include <charconv>
#include <climits>

KytPropertyMap::KytPropertyMap(KytUTF8Converter& converter) : converter_(converter) {}

void KytPropertyMap::SetAttributes(const char** attributes)
{
    values_.clear();
    if (!attributes)
        return;
    for (const char** pair = attributes; pair[0] && pair[1]; pair += 2) {
        std::string value;  // stays empty when the value is not valid text
        converter_.FromUtf8(pair[1], value);
        values_[pair[0]] = std::move(value);
    }
}

std::string KytPropertyMap::GetString(const std::string& name, const std::string& defaultValue) const
{
    const auto found = values_.find(name);
    return found == values_.end() ? defaultValue : found->second;
}

bool KytPropertyMap::GetBool(const std::string& name, bool defaultValue) const
{
    const auto found = values_.find(name);
    if (found != values_.end()) {
        if (found->second == "true")
            return true;
        if (found->second == "false")
            return false;
    }
    return defaultValue;
}

int KytPropertyMap::GetInt(const std::string& name, int defaultValue) const
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, defaultValue).ptr;
    const std::string text = GetString(name, std::string(digits, end));

    // atoi, without its undefined overflow: C-locale white space, a sign, digits.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > -(long long)INT_MIN)
            value = -(long long)INT_MIN;  // saturate; stays within long long
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return int(value);
}
