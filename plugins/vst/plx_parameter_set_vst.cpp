/*
 * Gives the host a numbered, 0..1 view of the synth's parameters and keeps host, synth and
 * interface in step. Host values enter through SetHostValue, which converts them, sets the synth
 * and queues a message for the view. Engine changes enter through Push, which reports them to the
 * host and then queues them. The user's edits enter through PlxParameterSetUIVst and, for a mapped
 * parameter, go out as host notifications between a begin and an end. Two flags keep these paths
 * from feeding back: tWriting, per thread, marks a report in progress, and userEditing, per
 * parameter, marks a control the user holds.
 */
#include "plugins/vst/plx_parameter_set_vst.h"

#include "modular/parameter.h"
#include "synth/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kKindList = 2;
constexpr int32_t kKindSwitch = 3;
constexpr size_t kTextBytes = 24;

// The set whose engine change this thread is reporting: the host's echo of
// it (setParameter from inside audioMasterAutomate) must not reach the synth
// a second time. Per thread, so another thread's automation is never muted;
// initial-exec, as the audio thread reads it inside a dlopen'ed plug-in.
__thread const PlxParameterSetVst* tWriting __attribute__((tls_model("initial-exec"))) = nullptr;

// Cuts the text to 23 bytes plus the terminator; the "%s" keeps a percent sign in a label from
// being read as a format.
void CopyText(char* text, const char* from)
{
    std::snprintf(text, kTextBytes, "%s", from);
}

}  // namespace

// ---- Conversions

int32_t PlxVstValues::Nearest(double y)
{
    // The cast truncates towards zero, so a half is added away from zero first: 2.5 becomes 3 and
    // -2.5 becomes -3.
    return int32_t(y >= 0.0 ? y + 0.5 : y - 0.5);
}

float PlxVstValues::Normalise(const PlxParameterDescription& entry, float v)
{
    switch (entry.kind) {
    case kKindList: {
        const int32_t steps = Nearest(entry.range);
        // With minimum 0 and range 4, option 3 gives 0.75, which Denormalise turns back into 3. A
        // range that rounds to 0 gives 0 instead of a division by zero.
        return steps == 0 ? 0.0f : float(Nearest(double(v) - double(entry.minimum))) / float(steps);
    }
    case kKindSwitch:
        return v != entry.minimum ? 1.0f : 0.0f;
    default:
        // An empty range has one value: 0, never the NaN a division would give.
        return entry.range == 0.0f ? 0.0f : (v - entry.minimum) / entry.range;
    }
}

// A host value names the integer it was made from: y is computed in double,
// and an integer within a few single-precision steps of the range is taken
// as it stands (the host echoes the float Normalise gave). Otherwise the
// continuous rule: y truncated, plus one when its fraction exceeds 0.9999.
int32_t PlxVstValues::Denormalise(const PlxParameterDescription& entry, float x)
{
    // std::clamp would pass a NaN through, and converting one to an integer is undefined, so NaN
    // counts as 0.
    const double clamped = std::isnan(x) ? 0.0 : std::clamp(double(x), 0.0, 1.0);
    const double range = entry.range;
    const double minimum = entry.minimum;
    switch (entry.kind) {
    case kKindList:
        return Nearest(clamped * range + minimum);
    case kKindSwitch:
        // Anything above 0 means on: 0.01 already gives the maximum.
        return int32_t(clamped != 0.0 ? entry.maximum : entry.minimum);
    default: {
        const double y = clamped * range + minimum;
        // The float 0.29 over a range of 100 gives y just below 29; the tolerance of 0.0001 makes
        // that 29, where plain truncation would give 28. Once |range| + |minimum| passes about 419
        // the relative term takes over, as float error grows with the values.
        const double tolerance = std::max(1e-4, (std::fabs(range) + std::fabs(minimum)) * std::ldexp(1.0, -22));
        const int32_t nearest = Nearest(y);
        if (std::fabs(y - double(nearest)) <= tolerance)
            return nearest;
        // Here 50.5 gives 50. Below zero yf - whole is never positive, so the value is just cut
        // towards zero: -3.5 gives -3.
        const float yf = float(clamped) * entry.range + entry.minimum;
        const float whole = std::trunc(yf);
        return int32_t(whole) + (yf - whole > 0.9999f ? 1 : 0);
    }
    }
}

// ---- Parameter set

PlxParameterSetVst::PlxParameterSetVst(PlxVstParameterHost* effect) : effect(effect) {}

PlxParameterSetVst::~PlxParameterSetVst() = default;

void PlxParameterSetVst::OnParameterDefined(const ParameterKey& key, const PlxParameterDescription& description)
{
    const PlxParameterDescription* entry = Find(key);
    // Both flags are needed for an index. A key defined again keeps its first one, so indices
    // already given out do not move.
    if (!entry || !description.flagA || !description.flagB || hosts.Has(key))
        return;
    HostParameter host;
    host.index = int32_t(hosts.Next());
    // FindHost hands out copies of this record; the shared pointer lets them all see one flag,
    // which the interface sets and SetHostValue reads.
    host.userEditing = std::make_shared<std::atomic<bool>>(false);
    host.entry = entry;
    hosts.Add(key, host);
}

int32_t PlxParameterSetVst::GetHostCount()
{
    return int32_t(hosts.Count());
}

bool PlxParameterSetVst::FindHost(const ParameterKey& key, HostParameter& out)
{
    return hosts.Find(key, out);
}

void PlxParameterSetVst::SetHostValue(int32_t index, float x)
{
    if (tWriting == this)
        return;   // the host's echo of an engine change being reported
    ParameterKey key;
    int32_t value = 0;
    bool automatable = false, editing = false;
    ReadIndex(index, [&](const ParameterKey& at, const HostParameter& host) {
        key = at;
        automatable = host.entry->flagB;
        if (automatable) {
            value = PlxVstValues::Denormalise(*host.entry, x);
            editing = host.userEditing->load();
        }
    });
    // Also the exit for an index outside the list, since automatable then stays false.
    if (!automatable)
        return;
    SetSynthParameter(key, value);
    // A control the user is holding is not moved by the host's value, though the synth still gets
    // it. PushToInterface is used rather than Push, which would report the host's own value back
    // to it.
    if (!editing && effect && effect->HasEditor()) {
        t_message m{};
        m.kind = message_int;
        m.index = key.parameter;
        m.module = key.module;
        m.value.i = value;
        PushToInterface(m);
    }
}

float PlxParameterSetVst::GetHostValue(int32_t index)
{
    float result = 0.0f;
    ReadIndex(index, [&](const ParameterKey& key, const HostParameter& host) {
        if (Synth* synth = GetSynth())
            result = PlxVstValues::Normalise(*host.entry, synth->GetParameterValue(key.module, key.parameter));
    });
    return result;
}

bool PlxParameterSetVst::CanAutomate(int32_t index)
{
    bool result = false;
    ReadIndex(index, [&](const ParameterKey&, const HostParameter& host) {
        result = host.entry->flagA && host.entry->flagB;
    });
    return result;
}

bool PlxParameterSetVst::IsSwitch(int32_t index)
{
    bool result = false;
    ReadIndex(index, [&](const ParameterKey&, const HostParameter& host) {
        const PlxParameterDescription* e = host.entry;
        // A list with exactly two options counts as a switch too.
        result = e->kind == kKindSwitch || (e->kind == kKindList && e->optionLabels.size() == 2);
    });
    return result;
}

void PlxParameterSetVst::GetName(int32_t index, char* text)
{
    ParameterKey key;
    if (ReadIndex(index, [&](const ParameterKey& at, const HostParameter&) { key = at; }))
        GetParameterName(key, text, kTextBytes - 1);
}

// Takes the parameter's own text if the synth has the parameter, else builds one from the raw
// value: an option label, On or Off, or the value cut to an integer. A list position without a
// label leaves text untouched, as does an unknown index.
void PlxParameterSetVst::GetDisplayText(int32_t index, char* text)
{
    ParameterKey key;
    const PlxParameterDescription* entry = nullptr;
    if (!ReadIndex(index, [&](const ParameterKey& at, const HostParameter& host) {
            key = at;
            entry = host.entry;
        }))
        return;
    Synth* synth = GetSynth();
    if (synth) {
        if (std::unique_ptr<Parameter> parameter = synth->FindParameter(key.module, key.parameter)) {
            CopyText(text, parameter->GetDisplayText().c_str());
            return;
        }
    }
    const float v = synth ? synth->GetParameterValue(key.module, key.parameter) : 0.0f;
    const auto position = int32_t(v);
    if (entry->kind == kKindList) {
        if (position >= 0 && size_t(position) < entry->optionLabels.size())
            CopyText(text, entry->optionLabels[size_t(position)].c_str());
    } else if (entry->kind == kKindSwitch) {
        CopyText(text, v != 0.0f ? "On" : "Off");
    } else {
        std::snprintf(text, kTextBytes, "%d", position);
    }
}

bool PlxParameterSetVst::Push(const t_message& message)
{
    // The previous marker is put back at the end instead of null, so a Push nested inside another
    // set's report does not end that report's muting.
    const PlxParameterSetVst* outer = tWriting;
    tWriting = this;
    if ((message.kind == message_int || message.kind == message_float) && effect) {
        const float v = message.kind == message_int ? float(message.value.i) : message.value.f;
        int32_t index = 0;
        float normalised = 0.0f;
        // Only the index and value are taken inside the read; the host is called after it has
        // returned. An unmapped key skips the report but is still queued for the interface.
        if (hosts.ReadKey(ParameterKey{message.module, message.index}, [&](const HostParameter& host) {
                index = host.index;
                normalised = PlxVstValues::Normalise(*host.entry, v);
            }))
            effect->NotifyParameterChanged(index, normalised);
    }
    const bool queued = PushToInterface(message);
    tWriting = outer;
    return queued;
}

// ---- Interface side

void PlxParameterSetUIVst::BeginParameterEdit(const ParameterKey& key)
{
    PlxParameterSetVst::HostParameter host;
    if (!pluginSet->FindHost(key, host))
        return;
    if (PlxVstParameterHost* effect = pluginSet->GetEffect())
        effect->BeginHostEdit(host.index);
    // Set only after BeginHostEdit, and cleared before EndHostEdit in EndParameterEdit, so a value
    // the host sends from inside either call still reaches the view.
    host.userEditing->store(true);
}

void PlxParameterSetUIVst::SetParameter(const ParameterKey& key, int32_t value)
{
    PlxParameterSetVst::HostParameter host;
    PlxVstParameterHost* effect = pluginSet->GetEffect();
    // Without a host index or an effect there is nobody to notify, so the synth is set directly.
    if (!pluginSet->FindHost(key, host) || !effect) {
        pluginSet->SetSynthParameter(key, value);
        return;
    }
    const bool editing = host.userEditing->load();
    // A change made without a grab, such as a single click, gets its own begin and end; during a
    // grab BeginParameterEdit has already opened the edit.
    if (!editing)
        effect->BeginHostEdit(host.index);
    // tWriting is not set here, so a SetHostValue call made from inside this notification does
    // reach the synth, unlike one made during Push.
    effect->NotifyParameterChanged(host.index, PlxVstValues::Normalise(*host.entry, float(value)));
    if (!editing)
        effect->EndHostEdit(host.index);
}

void PlxParameterSetUIVst::EndParameterEdit(const ParameterKey& key)
{
    PlxParameterSetVst::HostParameter host;
    if (!pluginSet->FindHost(key, host))
        return;
    host.userEditing->store(false);
    if (PlxVstParameterHost* effect = pluginSet->GetEffect())
        effect->EndHostEdit(host.index);
}
