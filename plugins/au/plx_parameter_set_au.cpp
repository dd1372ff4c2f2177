/*
 * Gives parameters marked for the host a dense id as they are defined, then translates between
 * those ids and the synth's keys in both directions. Host reads and writes look the id up in the
 * shared index and go to the synth; a host write is also queued for open editors. Editor edits
 * look the key up instead, set the synth first and then tell the host, wrapped in begin and end
 * events unless a gesture is already open.
 */
#include "plugins/au/plx_parameter_set_au.h"

#include "platform/au_carbon_view.h"

#include <cmath>
#include <cstring>

PlxParameterSetAu::PlxParameterSetAu(AudioComponentInstance instance) : instance(instance) {}

PlxParameterSetAu::~PlxParameterSetAu()
{
    // One reference per name made here; a copy handed out by CopyHostName has its own retain and
    // may outlive the set.
    for (CFStringRef name : ownedNames)
        CFRelease(name);
}

void PlxParameterSetAu::OnParameterDefined(const ParameterKey& key, const PlxParameterDescription& description)
{
    // The entry kept is the set's own, since the pointer must outlive this call; a key already
    // listed is skipped, so it keeps its first id.
    const PlxParameterDescription* entry = Find(key);
    if (!entry || !description.flagA || !description.flagB || hosts.Has(key))
        return;
    char name[kNameBytes] = {};
    GetParameterName(key, name, kNameBytes - 1);
    CFStringRef text = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    // Null comes back for bytes that are not valid UTF-8, and the CFRetain in CopyHostName cannot
    // take null.
    if (!text)
        text = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
    ownedNames.push_back(text);
    HostParameter host;
    // Next is read before Add, so the id in the record is the number the entry is about to take.
    host.record = AuParameterRecord{instance, AudioUnitParameterID(hosts.Next()), kAuScopeGlobal, 0};
    host.entry = entry;
    host.name = text;
    hosts.Add(key, host);
}

UInt32 PlxParameterSetAu::GetHostCount()
{
    return UInt32(hosts.Count());
}

CFStringRef PlxParameterSetAu::CopyHostName(UInt32 n)
{
    CFStringRef name = nullptr;
    hosts.ReadAt(n, [&](const ParameterKey&, const HostParameter& host) {
        // Retained while the entry is being read; the caller owns this reference and must release
        // it.
        name = static_cast<CFStringRef>(CFRetain(host.name));
    });
    return name;
}

bool PlxParameterSetAu::GetHostEntry(UInt32 n, PlxParameterDescription& out)
{
    return hosts.ReadAt(n, [&](const ParameterKey&, const HostParameter& host) { out = *host.entry; });
}

bool PlxParameterSetAu::FindHost(const ParameterKey& key, HostParameter& out)
{
    return hosts.Find(key, out);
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
    // The release flag passes the reference from CopyHostName on to the host, so it must not be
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
    ParameterKey key;
    if (!hosts.ReadAt(n, [&](const ParameterKey& at, const HostParameter&) { key = at; }))
        return 0.0f;
    return GetParameterValue(key);
}

void PlxParameterSetAu::SetHostValue(UInt32 n, float value)
{
    ParameterKey key;
    bool automatable = false;
    hosts.ReadAt(n, [&](const ParameterKey& at, const HostParameter& host) {
        key = at;
        automatable = host.entry->flagB;
    });
    // Still false for an id outside the list, so an unfilled key is never used.
    if (!automatable)
        return;
    // NaN and values past the integer range have no truncation: nothing moves.
    if (!(std::fabs(value) < 2147483648.0f))
        return;
    // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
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

void PlxParameterSetAu::SetValueFromUi(const ParameterKey& key, int32_t value)
{
    HostParameter host;
    if (!FindHost(key, host) || !host.entry->flagB) {
        SetSynthParameter(key, value);
        return;
    }
    SetSynthParameter(key, value);
    // A single edit outside a gesture gets its own begin and end; inside one, BeginGesture has
    // already sent the begin and EndGesture sends the end.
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
    Gesture(key, view, true);
}

void PlxParameterSetAu::EndGesture(const ParameterKey& key, AUCarbonViewBase* view)
{
    Gesture(key, view, false);
}

void PlxParameterSetAu::Gesture(const ParameterKey& key, AUCarbonViewBase* view, bool begin)
{
    HostParameter host;
    // Without a view no begin is sent and gestureOpen stays unchanged, so SetValueFromUi goes on
    // wrapping each value itself.
    if (!view || !FindHost(key, host))
        return;
    if (AuViewListener listener = view->GetEventListener())
        listener(view->GetEventListenerUserData(), view, &host.record,
                 begin ? kAuCarbonViewEventMouseDownInControl : kAuCarbonViewEventMouseUpInControl, nullptr);
    Notify(begin ? kAuEventBeginGesture : kAuEventEndGesture, host.record);
    gestureOpen = begin;
}
