// The text parameter: its state text is Base64.
#include "modular/parameter.h"

#include "modular/state_words.h"

StringParameter::StringParameter(const StringParameter& other) : Parameter(other)
{
    // A copied string need not keep the capacity of its source, so the room is reserved before the
    // text is assigned.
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
    return state_text_word(text);
}

void StringParameter::SetValueText(const std::string& value)
{
    state_read_text_word(value, text);   // assignment keeps the reserved room
}

Parameter* StringParameter::CloneAs(int idx, const char* nm)
{
    // The copy constructor brings the text and its reserved room; only index and name differ. The
    // caller gets a new object to own.
    auto* p = new StringParameter(*this);
    p->index = idx;
    p->name = nm ? nm : "";
    return p;
}
