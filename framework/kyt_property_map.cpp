// Attribute maps of XML elements.
#include "framework/kyt_property_map.h"

#include <charconv>
#include <climits>
#include <cstring>

// Holds one element's attributes and answers typed questions about them. SetAttributes refills the
// map: it moves the old nodes to a spare list, draws new entries from that list first, and passes
// each value through the converter. The getters only read; GetInt builds on GetString, while
// GetBool searches the map itself.
KytPropertyMap::KytPropertyMap(KytUTF8Converter& converter) : converter_(converter) {}

void KytPropertyMap::SetAttributes(const char** attributes)
{
    // Extracting moves whole nodes, so their key and value strings keep their capacity; clear()
    // would free both.
    while (!values_.empty())
        spare_.push_back(values_.extract(values_.begin()));
    if (!attributes)
        return;
    for (const char** pair = attributes; pair[0] && pair[1]; pair += 2) {
        // The value stays empty when it is not valid text.
        const size_t length = std::strlen(pair[1]);
        if (spare_.empty()) {
            std::string& value = values_[pair[0]];
            // A repeated name finds its earlier value here, and the converter appends, so without
            // this "a" then "b" would give "ab".
            value.clear();
            converter_.AppendFromUtf8(pair[1], length, value);
            continue;
        }
        Values::node_type node = std::move(spare_.back());
        spare_.pop_back();
        // A key can be changed only while its node is outside the map.
        node.key() = pair[0];
        node.mapped().clear();
        converter_.AppendFromUtf8(pair[1], length, node.mapped());
        auto placed = values_.insert(std::move(node));
        if (!placed.inserted) {
            // A repeated name: its value is the last one, the node goes back.
            placed.position->second.swap(placed.node.mapped());
            spare_.push_back(std::move(placed.node));
        }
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
    // The default takes the same route as a stored text; the longest int, -2147483648, needs 11
    // characters.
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
        // The limit is 2147483648, one past INT_MAX, so that "-2147483648" comes out exact;
        // without the sign the same digits are cut to 2147483647 below.
        if (value > -(long long)INT_MIN)
            value = -(long long)INT_MIN;  // saturate; stays within long long
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return int(value);
}
