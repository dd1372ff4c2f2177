// Names and identifiers: turning free names into MOM identifiers, the reserved
// words of the MOM language, and the unique prefix that keeps the names of
// module instances apart ('_' and a UUID, "_XXXXXXXX_XXXX_XXXX_XXXX_XXXXXXXXXXXX",
// upper-case hexadecimal, directly followed by the name). All re-entrant; the
// in-place functions change only their argument.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Length of a unique prefix.
constexpr size_t kKytUniquePrefixLength = 37;

// Any thread. Every ' ' becomes '_', in place.
void KytSpacesToUnderscores(std::string& name);
// Any thread. Every '_' becomes ' ', in place.
void KytUnderscoresToSpaces(std::string& name);
// Any thread. ' ' becomes '_' in the first min(strlen(buffer), n) characters.
void KytSpacesToUnderscoresN(char* buffer, size_t n);
// Any thread. 'A'..'Z' become 'a'..'z', in place; other bytes unchanged.
void KytToLowerAscii(std::string& name);
// Any thread. True for a non-empty string of letters a-z A-Z, digits and '_'
// that does not start with a digit.
bool KytIsIdentifier(const std::string& name);
// Any thread. Makes name an identifier in place, keeping its length: each byte
// that is not a letter, digit or '_' (and a leading digit) becomes '_'; an
// empty name becomes "_".
void KytMakeIdentifier(std::string& name);
// Any thread. The reserved words of the MOM language, lower case: its
// keywords and the names it declares ("in", "out", "wire", "enslave",
// "link_module_ctrl").
const std::vector<std::string>& KytReservedWords();
// Any thread. True when name, with 'A'..'Z' lowered and spaces made
// underscores, is a reserved word of the MOM language.
bool KytIsReservedWord(const std::string& name);
// Any thread. A new 37-character unique prefix; empty when no UUID can be made.
std::string KytMakeUniquePrefix();
// Any thread. A new unique prefix followed by name; name alone when no UUID
// can be made.
std::string KytMakeUniqueName(const std::string& name);
// Any thread. True when name is longer than 36 characters with '_' at
// positions 0, 9, 14, 19 and 24 (the digits are not checked).
bool KytHasUniquePrefix(const std::string& name);
// Any thread. name without its unique prefix, or name when it has none.
std::string KytStripUniquePrefix(const std::string& name);
// Any thread. The first 37 characters when name has a unique prefix, else "".
std::string KytGetUniquePrefix(const std::string& name);
