// The parameter set's table, names and synth calls.
#include "app/plx_parameter_set.h"

#include "synth/synth.h"

#include <algorithm>
#include <string_view>
#include <utility>

PlxParameterSet::PlxParameterSet()
{
    // Notify is false because a virtual call made during construction reaches this class's empty
    // OnParameterDefined, not a subclass's override. Count() therefore starts at 1.
    DefineParameter(kUnusedKey.module, kUnusedKey.parameter, 1, true, false, 0.0f, 1.0f, 0, "Unused", false);
}

PlxParameterSet::~PlxParameterSet() = default;

void PlxParameterSet::OnParameterDefined(const ParameterKey&, const PlxParameterDescription&) {}

void PlxParameterSet::DefineParameter(int32_t module, int32_t parameter, int32_t kind, bool flagA, bool flagB,
                                      float minimum, float maximum, int32_t defaultValue, const std::string& name,
                                      bool notify)
{
    PlxParameterDescription d;
    d.kind = kind;
    d.flagA = flagA;
    d.flagB = flagB;
    d.minimum = minimum;
    d.maximum = maximum;
    d.defaultValue = defaultValue;
    d.range = maximum - minimum;
    d.name = name;
    const ParameterKey key{module, parameter};
    // For a repeated key emplace returns the existing entry and d is dropped. Map entries do not
    // move on insertion, so pointers handed out by Find survive later definitions.
    const auto stored = table.emplace(key, std::move(d)).first;
    // A repeated definition with notify calls the hook again for the same key.
    if (notify)
        OnParameterDefined(key, stored->second);
}

const PlxParameterDescription* PlxParameterSet::Find(const ParameterKey& key) const
{
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

void PlxParameterSet::GetParameterName(const ParameterKey& key, char* buffer, size_t length) const
{
    const PlxParameterDescription* d = Find(key);
    if (!d)
        throw ParamNotFoundException();
    const std::string_view name = d->name;
    std::string_view chosen, last;
    bool found = false;
    // With length 4, "Cutoff\nCut\nC" skips "Cutoff" (6) and chooses "Cut" (3).
    for (size_t start = 0;;) {
        // Without a further newline find gives npos; min turns it into the name's size, which ends
        // the loop.
        const size_t end = std::min(name.find('\n', start), name.size());
        last = name.substr(start, end - start);
        // The flag is needed because an empty alternative is a valid choice that chosen alone
        // could not show.
        if (!found && last.size() <= length) {
            chosen = last;
            found = true;
        }
        if (end == name.size())
            break;
        start = end + 1;
    }
    // "Cutoff\nCut" with length 2 gives "Cu".
    if (!found)
        chosen = last.substr(0, length);
    // Tested after the lookup, so an unknown key throws even with a null buffer.
    if (!buffer)
        return;
    std::copy(chosen.begin(), chosen.end(), buffer);
    buffer[chosen.size()] = '\0';
}

void PlxParameterSet::SetSynthParameter(const ParameterKey& key, int32_t value)
{
    if (synth)
        synth->SendPosition(key.module, key.parameter, value);
}

float PlxParameterSet::GetParameterValue(const ParameterKey& key) const
{
    return synth ? synth->GetParameterValue(key.module, key.parameter) : 0.0f;
}

bool PlxParameterSetUI::SendToSynth(const t_message& message)
{
    // Also false when the UI has no set.
    return parameterSet && parameterSet->SynthQueue().Push(message);
}
