/*
 * Presents the engine's parameters to an Audio Unit host as a numbered list and carries changes
 * both ways. Definitions build a new table and publish it, while the host-facing queries read the
 * current one between Acquire and Release and copy out what they need. Host changes go to the
 * synth and then to the open editors through the GUI queue. Editor changes go to the synth and
 * then to the host, bracketed by gesture events. The interface class at the end drains that queue
 * for its editor.
 */
#include "plx/au/plx_parameter_set_au.h"

#include "platform/au_carbon_view.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

PlxParameterSetAu::PlxParameterSetAu(AudioComponentInstance instance) : instance(instance) {}

PlxParameterSetAu::~PlxParameterSetAu()
{
    // Drops the set's own references. Names handed out by CopyHostName carry a separate one.
    for (CFStringRef name : ownedNames)
        CFRelease(name);
}

void PlxParameterSetAu::OnParameterDefined(const ParameterKey& key, const PlxParameterDescription& description)
{
    const PlxParameterDescription* entry = Find(key);
    // Only a parameter the base set knows, with both flags set, is listed for the host.
    if (!entry || !description.flagA || !description.flagB)
        return;
    const HostTable* current = hosts.Current();
    // A repeated definition keeps its first number and name.
    if (current->map.count(key))
        return;
    char name[kNameBytes] = {};
    // The size passed leaves the last byte zero, so the text stays terminated.
    GetParameterName(key, name, kNameBytes - 1);
    CFStringRef text = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    // The conversion fails on bytes that are not valid UTF-8. An empty name then takes the slot,
    // keeping names and keys at the same indices.
    if (!text)
        text = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
    ownedNames.push_back(text);
    // The published table is not edited in place, as a reader may hold it. The addition goes into
    // a copy that is then published whole.
    auto* next = new HostTable(*current);
    HostParameter host;
    // The parameter ID is the key's index to be: with three keys listed, the new one gets ID 3.
    // Host calls index keys by that number, so entries must not be reordered.
    host.record = AuParameterRecord{instance, AudioUnitParameterID(next->keys.size()), kAuScopeGlobal, 0};
    host.entry = entry;
    next->keys.push_back(key);
    next->names.push_back(text);
    next->map[key] = host;
    hosts.Publish(next);
}

UInt32 PlxParameterSetAu::GetHostCount()
{
    const HostTable* t = Acquire();
    const auto n = UInt32(t->keys.size());
    Release();
    return n;
}

CFStringRef PlxParameterSetAu::CopyHostName(UInt32 n)
{
    const HostTable* t = Acquire();
    // Retained while the table is still held. The caller owns this reference and must release it.
    CFStringRef name = n < t->names.size() ? static_cast<CFStringRef>(CFRetain(t->names[n])) : nullptr;
    Release();
    return name;
}

bool PlxParameterSetAu::GetHostEntry(UInt32 n, PlxParameterDescription& out)
{
    const HostTable* t = Acquire();
    const bool inside = n < t->keys.size();
    if (inside)
        out = *t->map.at(t->keys[n]).entry;
    Release();
    return inside;
}

bool PlxParameterSetAu::FindHost(const ParameterKey& key, HostParameter& out)
{
    const HostTable* t = Acquire();
    const auto at = t->map.find(key);
    const bool found = at != t->map.end();
    if (found)
        out = at->second;
    Release();
    return found;
}

OSStatus PlxParameterSetAu::GetInfo(UInt32 n, AuParameterInfo& info)
{
    PlxParameterDescription entry;
    CFStringRef name = CopyHostName(n);
    if (!name || !GetHostEntry(n, entry)) {
        CFRelease(name);
        return kAuErrInvalidParameter;
    }
    info.flags = 0;
    info.cfNameString = name;
    // The release flag passes the reference taken by CopyHostName to the caller, so it is not
    // released here.
    info.flags |= kAuParameterFlagHasCFNameString | kAuParameterFlagCFNameRelease;
    std::memset(info.name, 0, sizeof info.name);
    CFIndex used = 0;
    // Whole characters only: the conversion stops before one that does not fit.
    CFStringGetBytes(name, CFRangeMake(0, CFStringGetLength(name)), kCFStringEncodingUTF8, 0, false,
                     reinterpret_cast<UInt8*>(info.name), CFIndex(sizeof info.name - 1), &used);
    info.unit = kAuParameterUnitGeneric;
    info.minValue = entry.minimum;
    info.maxValue = entry.maximum;
    info.defaultValue = float(entry.defaultValue);
    info.flags |= kAuParameterFlagIsReadable | kAuParameterFlagIsWritable;
    return kAuNoErr;
}

float PlxParameterSetAu::GetHostValue(UInt32 n)
{
    const HostTable* t = Acquire();
    const bool inside = n < t->keys.size();
    const ParameterKey key = inside ? t->keys[n] : ParameterKey{};
    Release();
    return inside ? GetParameterValue(key) : 0.0f;
}

void PlxParameterSetAu::SetHostValue(UInt32 n, float value)
{
    const HostTable* t = Acquire();
    if (n >= t->keys.size() || !t->map.at(t->keys[n]).entry->flagB) {
        Release();
        return;
    }
    const ParameterKey key = t->keys[n];
    // The key is copied first, so the table is let go before the synth is called.
    Release();
    // NaN and values past the integer range have no truncation: nothing moves.
    if (!(std::fabs(value) < 2147483648.0f))
        return;
    // Truncates toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    const auto position = int32_t(value);
    SetSynthParameter(key, position);
    // Push hands the record to the open editors' readers only; with none
    // attached it is dropped at once.
    t_message m{};
    m.kind = message_int;
    m.index = key.parameter;
    m.module = key.module;
    m.value.i = position;
    KytSplitGuiQueueWriter::Push(m);
}

void PlxParameterSetAu::Notify(UInt32 type, const AuParameterRecord& record)
{
    const AuHostFunctions* host = instance ? instance->host : nullptr;
    if (!host || !host->eventListenerNotify)
        return;
    AuEvent event;
    event.type = type;
    event.parameter = record;
    host->eventListenerNotify(host->hostData, nullptr, nullptr, &event);
}

// The synth takes the value first, whether or not the host lists the parameter. An unlisted
// parameter, or one with flagB clear, stops there and the host hears nothing.
void PlxParameterSetAu::SetValueFromUi(const ParameterKey& key, int32_t value)
{
    HostParameter host;
    if (!FindHost(key, host) || !host.entry->flagB) {
        SetSynthParameter(key, value);
        return;
    }
    SetSynthParameter(key, value);
    // A change outside a gesture gets its own begin and end. During a drag, BeginGesture and
    // EndGesture send them, so three changes give one begin, three sets and one end.
    if (!gestureOpen)
        Notify(kAuEventBeginGesture, host.record);
    const AuHostFunctions* functions = instance ? instance->host : nullptr;
    if (functions && functions->parameterSet)
        functions->parameterSet(functions->hostData, nullptr, nullptr, &host.record, float(value), 0);
    if (!gestureOpen)
        Notify(kAuEventEndGesture, host.record);
}

void PlxParameterSetAu::BeginGesture(const ParameterKey& key, AUCarbonViewBase* view)
{
    HostParameter host;
    if (!view || !FindHost(key, host))
        return;
    if (AuViewListener listener = view->GetEventListener())
        listener(view->GetEventListenerUserData(), view, &host.record, kAuCarbonViewEventMouseDownInControl, nullptr);
    Notify(kAuEventBeginGesture, host.record);
    // One flag serves the whole set, not each key: while it is set, changes to other parameters
    // are not bracketed either.
    gestureOpen = true;
}

void PlxParameterSetAu::EndGesture(const ParameterKey& key, AUCarbonViewBase* view)
{
    HostParameter host;
    if (!view || !FindHost(key, host))
        return;
    if (AuViewListener listener = view->GetEventListener())
        listener(view->GetEventListenerUserData(), view, &host.record, kAuCarbonViewEventMouseUpInControl, nullptr);
    Notify(kAuEventEndGesture, host.record);
    gestureOpen = false;
}

// ---- Interface side

namespace {
PlxParameterSetAu* AsAuSet(PlxParameterSet* set)
{
    // A null set also yields null here, so it throws just as a set of another type does.
    auto* au = dynamic_cast<PlxParameterSetAu*>(set);
    if (!au)
        throw std::bad_cast();
    return au;
}
}  // namespace

// The reader is built from auSet, and members initialise in declaration order, so auSet must be
// declared before reader.
PlxParameterSetUIAu::PlxParameterSetUIAu(PlxParameterSet* set, AUCarbonViewBase* view)
    : PlxParameterSetUI(set), auSet(AsAuSet(set)), reader(auSet->GetGuiQueueWriter()), view(view)
{
}

void PlxParameterSetUIAu::ProcessGuiQueue()
{
    t_message m;
    while (reader.Pop(m)) {
        if (owner)
            owner->HandleEngineMessage(m);
        else if (m.kind == message_text_copy)
            std::free(m.value.text);
    }
}
