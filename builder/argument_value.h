// The creation-parameter values of a module on the bench: one typed value per
// parameter of its type, parsed, range-checked and written as text ("args=4,0.500000").
// Number text is in the C locale whatever the process locale. UI thread only.
#pragma once
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

class CParameter;
class SectionReader;
class _MetaType;

struct ArgumentValue {
    CParameter* parameter = nullptr;  // not owned
    union {
        int32_t i;  // kind 0
        float f;    // kind 1
    } value = {0};
};

using ArgumentList = std::vector<ArgumentValue>;

// Binds the descriptor and takes its default.
void InitArgument(ArgumentValue& value, CParameter* parameter);
// One default value per parameter of the type, index 0 first.
void BuildArgumentList(ArgumentList& list, const _MetaType& type);
// False when the kind differs; else copies the value.
bool GetIntArgument(const ArgumentValue& value, int& out);
bool GetFloatArgument(const ArgumentValue& value, float& out);
// False, unchanged, unless an integer value and n lies in its range.
bool SetIntArgument(ArgumentValue& value, int n);
// The whole text as a number of the value's kind within its range (leading
// blanks accepted, nothing after the number); floats are stored as the
// nearest single-precision value. False, unchanged, otherwise.
bool ParseArgument(ArgumentValue& value, std::string_view text);
// The same; a finite float outside the range is taken when checkFloatRange is false.
bool ParseArgument(ArgumentValue& value, std::string_view text, bool checkFloatRange);
// Tokens split at runs of blanks, commas and tabs, given to the values in
// order; a bad token leaves its value as it was and the walk goes on. False
// when there is no token or no value.
bool ParseArgumentList(ArgumentList& list, std::string_view text);
bool ParseArgumentList(ArgumentList& list, std::string_view text, bool checkFloatRange);
// False, unchanged, when the kinds differ or the source lies outside the destination's range.
bool CopyArgument(ArgumentValue& destination, const ArgumentValue& source);
// Integers in the stream's base (decimal by default); floats in fixed
// notation with the stream's precision, which leaves the stream fixed.
std::ostream& WriteArgument(std::ostream& out, const ArgumentValue& value);
// "args=" and the values joined by ",", then a newline; nothing for an empty list.
std::ostream& WriteArgumentList(const ArgumentList& list, std::ostream& out);
// False when the section has no "args"; else ParseArgumentList on it and
// true. A stored float outside its range is kept: it is what the MOM text
// plays, and the creators check their own bounds.
bool ReadArgumentList(ArgumentList& list, const SectionReader& section);
// False when the descriptor's kind differs.
bool GetIntMinimum(CParameter* parameter, int& out);
bool GetIntMaximum(CParameter* parameter, int& out);
bool GetFloatMinimum(CParameter* parameter, float& out);
bool GetFloatMaximum(CParameter* parameter, float& out);
