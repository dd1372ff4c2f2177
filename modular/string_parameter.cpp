// The text parameter: its state text is Base64.
#include "modular/parameter.h"

#include "framework/kyt_text_utils.h"

StringParameter::StringParameter(const StringParameter& other) : Parameter(other)
{
    text.reserve(other.text.capacity());
    text = other.text;
}

void StringParameter::Init(int idx, int capacity, const char* initial, const char* nm)
{
    index = idx;
    name = nm ? nm : "";
    if (capacity > 0)
        text.reserve(static_cast<size_t>(capacity));
    text = initial ? initial : "";
}

std::string StringParameter::GetValueText()
{
    std::string out;
    if (text.empty())
        KytBase64Encode(kStringParameterNoValue, sizeof kStringParameterNoValue - 1, out);
    else
        KytBase64EncodeString(text, out);
    return out;
}

void StringParameter::SetValueText(const std::string& value)
{
    std::string decoded;
    if (!KytBase64DecodeString(value, decoded) || decoded == kStringParameterNoValue)
        decoded.clear();
    text = decoded;   // assignment keeps the reserved room
}

Parameter* StringParameter::CloneAs(int idx, const char* nm)
{
    auto* p = new StringParameter(*this);
    p->index = idx;
    p->name = nm ? nm : "";
    return p;
}
