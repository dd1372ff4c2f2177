// The attributes of one XML element as a name-to-value map, converted from
// UTF-8 to the application encoding as they arrive from the parser.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "framework/kyt_utf8_converter.h"

// Belongs to one thread at a time.
class KytPropertyMap {
public:
    // An empty map bound to converter, which must outlive the map.
    explicit KytPropertyMap(KytUTF8Converter& converter);

    // Replaces the contents with the (name, value) pairs of attributes, a list
    // name, value, name, value, ... ending at the first pair with a null name
    // or value (as expat hands over an element's attributes). A value that is
    // not valid UTF-8 is stored as an empty string; a repeated name keeps the
    // last value. A null list leaves the map empty. The storage of the
    // pairs replaced is kept for the next call: a reader that keeps one map
    // for all its elements makes no allocation per attribute once its
    // largest element has been seen.
    void SetAttributes(const char** attributes);

    // The value under name, or defaultValue.
    std::string GetString(const std::string& name, const std::string& defaultValue) const;
    // True for exactly "true", false for exactly "false", else defaultValue.
    bool GetBool(const std::string& name, bool defaultValue) const;
    // The leading decimal integer of the value (as atoi: leading white space
    // and a sign allowed, 0 when there are no digits, saturating at the int
    // range); defaultValue when the name is absent. C locale.
    int GetInt(const std::string& name, int defaultValue) const;

    size_t Size() const { return values_.size(); }

private:
    KytUTF8Converter& converter_;
    using Values = std::map<std::string, std::string>;
    Values values_;  // names in byte order (char_traits compares as unsigned)
    std::vector<Values::node_type> spare_;  // emptied nodes, their strings' room kept
};
