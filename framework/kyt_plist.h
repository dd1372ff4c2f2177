// XML property lists: the file form of the preferences. A list is a
// dictionary of keys to strings, integers, reals, booleans and data; values of
// other kinds (arrays, dictionaries, dates) found in a file are kept as they
// were read and written back unchanged, so no hand-made entry is lost.
#pragma once
#include "platform/cf_preferences.h"

#include <cstddef>
#include <string>

// Any thread. out = the XML text of dict. False (out untouched) when a value
// cannot be written: a type other than those above, or a string or key
// holding a control character other than tab, line feed and carriage return
// (XML 1.0 cannot carry it).
bool KytPlistWrite(const CFPreferencesValues& dict, std::string& out);

// Any thread. Parses XML text whose top element is a plist holding one dict;
// dict = its entries (a later duplicate key wins). An integer, real or data
// value that does not parse is kept as an unknown value. False, with a short
// reason in error (may be null), for text that is not such a list: not XML,
// not UTF-8, another top element, a key without a value, more than 16 MiB,
// nesting deeper than 64 levels, or any entity declaration.
bool KytPlistRead(const char* text, size_t size, CFPreferencesValues& dict, std::string* error);

// Largest property-list text read, in bytes.
constexpr size_t kKytPlistMaxBytes = 16u << 20;
